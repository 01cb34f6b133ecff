// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "stream/interrupt_guard.h"
#include "tests/stream/channel_fixture.h"

namespace {

using InterruptGuardTest = ChannelTest;
using recording::Service;

const std::string kUnwind = "DosUnwindException -> rc=0";

std::string raised(ULONG signal) {
  return recording::raised_signal_line(signal);
}
std::string ended(ULONG signal) {
  return recording::ended_by_signal_line(signal);
}

struct Bracketed {
  const char* operation;
  std::function<void(Stream*)> prepare;
  std::function<void(Stream*)> run;
  Lines requests;
};

// Each operation registers its guard for its own duration, and a DosRead
// gets a bracket of its own inside it. Afterwards nothing of either stays
// registered: a signal then ends the process at once.
TEST_F(InterruptGuardTest, EachOperationRegistersItsGuardForItsOwnDuration) {
  const auto nothing = [](Stream*) {};
  const Bracketed cases[] = {
      {"read byte that refills",
       [](Stream*) {
         recording::queue_read(kDeviceHandle, {NO_ERROR, {1}});
       },
       [](Stream* stream) { stream_read_byte(stream); },
       {kGuardOn, kGuardOn, "DosRead h=3 n=4096 -> rc=0 actual=1", kGuardOff,
        kGuardOff}},
      {"read byte from the buffer",
       [](Stream* stream) {
         recording::queue_read(kDeviceHandle, {NO_ERROR, {1, 2}});
         stream_read_byte(stream);
       },
       [](Stream* stream) { stream_read_byte(stream); },
       {kGuardOn, kGuardOff}},
      {"write byte",
       nothing,
       [](Stream* stream) { stream_write_byte(0xFF, stream); },
       {kGuardOn, kGuardOff}},
      {"flush",
       [](Stream* stream) { stream_write_byte(0xFF, stream); },
       [](Stream* stream) { stream_flush(stream); },
       {kGuardOn, "DosWrite h=3 n=1 -> rc=0 actual=1", kGuardOff}},
      {"close",
       nothing,
       [](Stream* stream) { stream_close(stream); },
       {kGuardOn, "DosClose h=3 -> rc=0", kGuardOff}},
  };
  for (const Bracketed& bracketed : cases) {
    SCOPED_TRACE(bracketed.operation);
    start_over();
    Stream* stream = open_device();
    bracketed.prepare(stream);
    recording::forget_requests();

    bracketed.run(stream);
    EXPECT_EQ(recording::requests(), bracketed.requests);
    recording::deliver_signal(XCPT_SIGNAL_INTR);
    EXPECT_EQ(recording::requests().back(), ended(XCPT_SIGNAL_INTR));
  }
}

TEST_F(InterruptGuardTest, SignalDuringAReadAbandonsItAndIsRaisedAfterwards) {
  for (ULONG signal :
       {XCPT_SIGNAL_INTR, XCPT_SIGNAL_BREAK, XCPT_SIGNAL_KILLPROC}) {
    SCOPED_TRACE(signal);
    start_over();
    Stream* stream = open_device();
    recording::queue_read(kDeviceHandle, {NO_ERROR, {0x7F}});
    recording::deliver_signal_during_read(kDeviceHandle, signal);

    EXPECT_EQ(stream_read_byte(stream), -1);
    EXPECT_NE(stream->indicators & kError, 0);
    EXPECT_EQ(
        recording::requests(),
        (Lines{kGuardOn, kGuardOn, "DosRead h=3 n=4096 -> rc=95 actual=0",
               kGuardOff, kUnwind, kGuardOff, raised(signal), ended(signal)}));
  }
}

// Stands for the process's own handler: it sees what reaches the process
// and dismisses it.
struct ProcessHandler {
  EXCEPTIONREGISTRATIONRECORD registration;
  int signals_seen;
  ULONG signal;
  ULONG handler_flags;
  std::string last_request_then;
};

ULONG note_signal(PEXCEPTIONREPORTRECORD report,
                  PEXCEPTIONREGISTRATIONRECORD registration,
                  PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  auto* handler = reinterpret_cast<ProcessHandler*>(registration);
  ++handler->signals_seen;
  handler->signal = report->ExceptionInfo[0];
  handler->handler_flags = report->fHandlerFlags;
  handler->last_request_then = recording::requests().back();
  return XCPT_CONTINUE_EXECUTION;
}

TEST_F(InterruptGuardTest, HeldSignalReachesTheProcessOnceTheGuardIsGone) {
  Stream* stream = open_device();
  ProcessHandler process{{nullptr, note_signal}, 0, 0, 0, ""};
  ASSERT_EQ(DosSetExceptionHandler(&process.registration), NO_ERROR);
  recording::deliver_signal_during_read(kDeviceHandle, XCPT_SIGNAL_BREAK);
  recording::forget_requests();

  EXPECT_EQ(stream_read_byte(stream), -1);
  EXPECT_EQ(process.signals_seen, 1);
  EXPECT_EQ(process.signal, XCPT_SIGNAL_BREAK);
  // The unwind marked the held report; raised again it is a fresh signal,
  // which the process must not take for an unwind.
  EXPECT_EQ(process.handler_flags, 0U);
  // The guard's own unset is the request before the raise.
  EXPECT_EQ(recording::requests().end()[-2], kGuardOff);
  EXPECT_EQ(process.last_request_then, kGuardOff);
  EXPECT_EQ(recording::requests().back(), raised(XCPT_SIGNAL_BREAK));

  EXPECT_EQ(DosUnsetExceptionHandler(&process.registration), NO_ERROR);
}

struct Arrival {
  const char* operation;
  Service service;
  std::function<void()> prepare;
  std::function<bool()> run;  // True when the operation succeeded.
  Lines requests;             // Those of the operation itself.
};

// A request that is not abandoned completes; the signal that came during it
// is held and raised as the operation returns, not dropped.
TEST_F(InterruptGuardTest, SignalDuringAnyGuardedRequestIsRaisedAfterwards) {
  Stream* stream = nullptr;
  const Arrival cases[] = {
      {"open",
       Service::DosOpen,
       [] {},
       [&] {
         stream = stream_open("PIOPORT$", "rb+");
         return stream != nullptr;
       },
       {kGuardOn, kExpandDevice, kOpenDevice, kDeviceType}},
      {"flush",
       Service::DosWrite,
       [&] {
         stream = open_device();
         stream_write_byte(0xFF, stream);
       },
       [&] { return stream_flush(stream) == 0; },
       {kGuardOn, "DosWrite h=3 n=1 -> rc=0 actual=1"}},
      {"write byte of a line feed",
       Service::DosWrite,
       [&] { stream = open_device(); },
       [&] { return stream_write_byte(0x0A, stream) == 0x0A; },
       {kGuardOn, "DosWrite h=3 n=1 -> rc=0 actual=1"}},
      {"close",
       Service::DosClose,
       [&] { stream = open_device(); },
       [&] { return stream_close(stream) == 0; },
       {kGuardOn, "DosClose h=3 -> rc=0"}},
  };
  for (const Arrival& arrival : cases) {
    SCOPED_TRACE(arrival.operation);
    start_over();
    arrival.prepare();
    recording::deliver_signal_during(arrival.service, XCPT_SIGNAL_INTR);
    recording::forget_requests();

    EXPECT_TRUE(arrival.run());
    Lines expected = arrival.requests;
    expected.insert(expected.end(),
                    {kUnwind, kGuardOff, raised(XCPT_SIGNAL_INTR),
                     ended(XCPT_SIGNAL_INTR)});
    EXPECT_EQ(recording::requests(), expected);
  }
}

struct LateArrival {
  const char* registration;
  bool reading;         // A read byte that refills; else a write byte.
  unsigned unset_call;  // The open's own guard made the first unset.
  Lines requests;
};

// A signal that lands as a guard lets go, after the guard looked for a
// held one and before its record is off the chain, is held by the guard
// all the same: it must be raised, not dropped with the guard.
TEST_F(InterruptGuardTest, SignalAsTheGuardLetsGoIsRaised) {
  const std::string read = "DosRead h=3 n=4096 -> rc=0 actual=1";
  const LateArrival cases[] = {
      {"write byte's guard", false, 2, {kGuardOn, kGuardOff}},
      {"read byte's guard",
       true,
       3,
       {kGuardOn, kGuardOn, read, kGuardOff, kGuardOff}},
      {"read byte's bracket",
       true,
       2,
       {kGuardOn, kGuardOn, read, kGuardOff, kUnwind, kGuardOff}},
  };
  for (const LateArrival& row : cases) {
    SCOPED_TRACE(row.registration);
    start_over();
    Stream* stream = open_device();
    recording::queue_read(kDeviceHandle, {NO_ERROR, {0x7F}});
    recording::deliver_signal_before_work(Service::DosUnsetExceptionHandler,
                                          row.unset_call, XCPT_SIGNAL_KILLPROC);
    recording::forget_requests();

    if (row.reading) {
      stream_read_byte(stream);
    } else {
      stream_write_byte(0xFF, stream);
    }
    Lines expected = row.requests;
    expected.insert(expected.end(), {raised(XCPT_SIGNAL_KILLPROC),
                                     ended(XCPT_SIGNAL_KILLPROC)});
    EXPECT_EQ(recording::requests(), expected);
  }
}

// A second signal while the first is held changes nothing: the first is the
// one raised, once, and the second is not raised after it.
TEST_F(InterruptGuardTest, FirstOfTwoSignalsDuringARequestIsTheOneRaised) {
  struct Pair {
    const char* request;
    Service service;
    ULONG first;
    ULONG second;
  };
  const Pair cases[] = {
      {"write, Ctrl+C then a kill request", Service::DosWrite, XCPT_SIGNAL_INTR,
       XCPT_SIGNAL_KILLPROC},
      {"write, a kill request then Ctrl+C", Service::DosWrite,
       XCPT_SIGNAL_KILLPROC, XCPT_SIGNAL_INTR},
      {"read, Ctrl+Break then Ctrl+C", Service::DosRead, XCPT_SIGNAL_BREAK,
       XCPT_SIGNAL_INTR},
  };
  for (const Pair& pair : cases) {
    SCOPED_TRACE(pair.request);
    start_over();
    Stream* stream = open_device();
    const bool writing = pair.service == Service::DosWrite;
    if (writing) {
      stream_write_byte(0xFF, stream);
    } else {
      recording::queue_read(kDeviceHandle, {NO_ERROR, {0x7F}});
    }
    recording::deliver_signal_during(pair.service, pair.first);
    recording::deliver_signal_during(pair.service, pair.second);
    recording::forget_requests();

    if (writing) {
      EXPECT_EQ(stream_flush(stream), 0);
    } else {
      EXPECT_EQ(stream_read_byte(stream), -1);
    }
    const Lines& requests = recording::requests();
    ASSERT_GE(requests.size(), 2U);
    EXPECT_EQ(requests.end()[-2], raised(pair.first));
    EXPECT_EQ(requests.back(), ended(pair.first));
    EXPECT_EQ(std::count(requests.begin(), requests.end(), raised(pair.second)),
              0);
  }
}

// Stands for the process's handler as it treats interrupts: one that comes
// behind a raised one is dismissed, any other passed on to end the process.
struct EndingProcess {
  EXCEPTIONREGISTRATIONRECORD registration;
  std::vector<ULONG> dismissed;
  std::vector<ULONG> passed_on;
};

ULONG pass_on_unless_behind(PEXCEPTIONREPORTRECORD report,
                            PEXCEPTIONREGISTRATIONRECORD registration,
                            PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  auto* process = reinterpret_cast<EndingProcess*>(registration);
  if (interrupt_behind_raised_one(report)) {
    process->dismissed.push_back(report->ExceptionInfo[0]);
    return XCPT_CONTINUE_EXECUTION;
  }
  process->passed_on.push_back(report->ExceptionInfo[0]);
  return XCPT_CONTINUE_SEARCH;
}

struct SecondSignal {
  const char* name;
  bool nested;  // The read runs inside an outer guard of its own.
  ULONG first;  // Arrives during the read, and is held.
  ULONG second;
  Service arrives_in;
  unsigned after_work_of_call;  // 0: during the request, before its work.
  Lines requests;
  bool outer_guard_dismisses;  // Else the process's handler dismisses it.
};

// Between a guard's unset and its raise of the held signal nothing holds
// signals back any more; a second one that lands there must not end the
// process in place of the first. An outer guard holds the first, not the
// second.
TEST_F(InterruptGuardTest, SecondSignalAsTheGuardLetsGoLeavesTheFirstToEnd) {
  const std::string abandoned = "DosRead h=3 n=4096 -> rc=95 actual=0";
  const Lines read_held{kGuardOn,  kGuardOn, abandoned,
                        kGuardOff, kUnwind,  kGuardOff};
  const auto then = [](Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  // The open's own guard made the first unset, the read's bracket the
  // second: the third is the read's guard, the fourth an outer guard's.
  const SecondSignal cases[] = {
      {"kill request after the guard's unset", false, XCPT_SIGNAL_INTR,
       XCPT_SIGNAL_KILLPROC, Service::DosUnsetExceptionHandler, 3,
       then(read_held, {raised(XCPT_SIGNAL_INTR), ended(XCPT_SIGNAL_INTR)}),
       false},
      {"Ctrl+C after the guard's unset", false, XCPT_SIGNAL_KILLPROC,
       XCPT_SIGNAL_INTR, Service::DosUnsetExceptionHandler, 3,
       then(read_held,
            {raised(XCPT_SIGNAL_KILLPROC), ended(XCPT_SIGNAL_KILLPROC)}),
       false},
      {"Ctrl+Break as the raise begins", false, XCPT_SIGNAL_INTR,
       XCPT_SIGNAL_BREAK, Service::DosRaiseException, 0,
       then(read_held, {raised(XCPT_SIGNAL_INTR), ended(XCPT_SIGNAL_INTR)}),
       false},
      {"nested, kill request after the inner guard's unset", true,
       XCPT_SIGNAL_INTR, XCPT_SIGNAL_KILLPROC,
       Service::DosUnsetExceptionHandler, 3,
       then(then({kGuardOn}, read_held),
            {raised(XCPT_SIGNAL_INTR), kUnwind, kGuardOff,
             raised(XCPT_SIGNAL_INTR), ended(XCPT_SIGNAL_INTR)}),
       true},
      {"nested, kill request after the outer guard's unset", true,
       XCPT_SIGNAL_INTR, XCPT_SIGNAL_KILLPROC,
       Service::DosUnsetExceptionHandler, 4,
       then(then({kGuardOn}, read_held),
            {raised(XCPT_SIGNAL_INTR), kUnwind, kGuardOff,
             raised(XCPT_SIGNAL_INTR), ended(XCPT_SIGNAL_INTR)}),
       false},
  };
  for (const SecondSignal& row : cases) {
    SCOPED_TRACE(row.name);
    start_over();
    Stream* stream = open_device();
    EndingProcess process{{nullptr, pass_on_unless_behind}, {}, {}};
    ASSERT_EQ(DosSetExceptionHandler(&process.registration), NO_ERROR);
    recording::queue_read(kDeviceHandle, {NO_ERROR, {0x7F}});
    recording::deliver_signal_during_read(kDeviceHandle, row.first);
    if (row.after_work_of_call != 0) {
      recording::deliver_signal_after_work(row.arrives_in,
                                           row.after_work_of_call, row.second);
    } else {
      recording::deliver_signal_during(row.arrives_in, row.second);
    }
    recording::forget_requests();

    if (row.nested) {
      EXPECT_EQ(guarded([&] { return stream_read_byte(stream); }), -1);
    } else {
      EXPECT_EQ(stream_read_byte(stream), -1);
    }
    EXPECT_EQ(recording::requests(), row.requests);
    EXPECT_EQ(process.dismissed, row.outer_guard_dismisses
                                     ? std::vector<ULONG>{}
                                     : std::vector<ULONG>{row.second});
    EXPECT_EQ(process.passed_on, std::vector<ULONG>{row.first});
    // Once the raise is over, a signal is no longer one behind it.
    recording::deliver_signal(row.second);
    EXPECT_EQ(recording::requests().back(), ended(row.second));
    EXPECT_EQ(DosUnsetExceptionHandler(&process.registration), NO_ERROR);
  }
}

// Once the process has begun closing its remaining streams at exit, a
// signal is not held: it ends the process where it arrives. Holding cannot
// be switched back on, so this runs in a child process.
int read_after_holding_stopped(Stream* stream) {
  interrupt_guards_stop_holding();
  recording::deliver_signal_during_read(kDeviceHandle, XCPT_SIGNAL_INTR);
  stream_read_byte(stream);
  const Lines expected{kGuardOn,
                       kGuardOn,
                       ended(XCPT_SIGNAL_INTR),
                       "DosRead h=3 n=4096 -> rc=95 actual=0",
                       kGuardOff,
                       kGuardOff};
  for (const std::string& line : recording::requests()) {
    std::cerr << line << '\n';
  }
  return recording::requests() == expected ? 0 : 1;
}

TEST_F(InterruptGuardTest, AfterHoldingStopsASignalPassesStraightThrough) {
  Stream* stream = open_device();
  EXPECT_EXIT(std::exit(read_after_holding_stopped(stream)),
              testing::ExitedWithCode(0), "");
}

}  // namespace

struct StuckUnset {
  const char* registration;
  unsigned unset_call;  // which DosUnsetExceptionHandler since the reset
  bool signal_during_read;
  Lines requests;
  ULONG second_as_the_raise_begins = 0;  // 0: none
};

// Once a registration is stuck no guard holds signals back for the rest of
// the process, so each row runs in a child process.
int read_with_stuck_unset(Stream* stream, const StuckUnset& row) {
  recording::queue_read(kDeviceHandle, {NO_ERROR, {0x7F}});
  if (row.signal_during_read) {
    recording::deliver_signal_during_read(kDeviceHandle, XCPT_SIGNAL_INTR);
  }
  if (row.second_as_the_raise_begins != 0) {
    recording::deliver_signal_during(Service::DosRaiseException,
                                     row.second_as_the_raise_begins);
  }
  recording::fail_call(Service::DosUnsetExceptionHandler, row.unset_call,
                       ERROR_ACCESS_DENIED);
  EndingProcess process{{nullptr, pass_on_unless_behind}, {}, {}};
  if (DosSetExceptionHandler(&process.registration) != NO_ERROR) {
    return 1;
  }
  recording::forget_requests();
  const std::optional<ULONG> status =
      recording::run_process([&] { stream_read_byte(stream); });
  for (const std::string& line : recording::requests()) {
    std::cerr << line << '\n';
  }
  const std::vector<ULONG> dismissed =
      row.second_as_the_raise_begins != 0
          ? std::vector<ULONG>{row.second_as_the_raise_begins}
          : std::vector<ULONG>{};
  return status == std::optional<ULONG>(kRegistrationStuckStatus) &&
                 recording::requests() == row.requests &&
                 process.dismissed == dismissed
             ? 0
             : 1;
}

// A registration the platform will not take off the chain lives in a frame
// that must then never return: the process ends there, by the signal the
// guard held or else by exit with its own status.
TEST_F(InterruptGuardTest, UnsetThatFailsEndsTheProcessInsteadOfReturning) {
  const std::string stuck = "DosUnsetExceptionHandler -> rc=5";
  const std::string exit_stuck =
      "DosExit action=1 result=" + std::to_string(kRegistrationStuckStatus);
  const std::string read = "DosRead h=3 n=4096 -> rc=0 actual=1";
  const std::string abandoned = "DosRead h=3 n=4096 -> rc=95 actual=0";
  // The open's own guard made the first unset.
  const StuckUnset cases[] = {
      {"read bracket", 2, false, {kGuardOn, kGuardOn, read, stuck, exit_stuck}},
      {"guard",
       3,
       false,
       {kGuardOn, kGuardOn, read, kGuardOff, stuck, exit_stuck}},
      {"guard holding a signal",
       3,
       true,
       {kGuardOn, kGuardOn, abandoned, kGuardOff, kUnwind, stuck,
        raised(XCPT_SIGNAL_INTR), ended(XCPT_SIGNAL_INTR), exit_stuck}},
      // Nothing holds signals back once a registration is stuck; the one
      // held still ends the process, not one that lands before its raise.
      {"guard holding a signal, a second as the raise begins",
       3,
       true,
       {kGuardOn, kGuardOn, abandoned, kGuardOff, kUnwind, stuck,
        raised(XCPT_SIGNAL_INTR), ended(XCPT_SIGNAL_INTR), exit_stuck},
       XCPT_SIGNAL_KILLPROC},
      {"read bracket, guard holding a signal, a second as the raise begins",
       2,
       true,
       {kGuardOn, kGuardOn, abandoned, stuck, raised(XCPT_SIGNAL_INTR),
        ended(XCPT_SIGNAL_INTR), exit_stuck},
       XCPT_SIGNAL_KILLPROC},
  };
  for (const StuckUnset& row : cases) {
    SCOPED_TRACE(row.registration);
    start_over();
    Stream* stream = open_device();
    EXPECT_EXIT(std::exit(read_with_stuck_unset(stream, row)),
                testing::ExitedWithCode(0), "");
  }
}

// A guard whose registration the platform refused has nothing to remove;
// the operation still does its work.
TEST_F(InterruptGuardTest, RefusedRegistrationIsNotUnset) {
  Stream* stream = open_device();
  // The open's own guard made the first set.
  recording::fail_call(Service::DosSetExceptionHandler, 2,
                       ERROR_INVALID_PARAMETER);
  recording::forget_requests();

  EXPECT_EQ(stream_write_byte(0xFF, stream), 0xFF);
  EXPECT_EQ(stream_flush(stream), 0);
  EXPECT_EQ(recording::requests(),
            (Lines{"DosSetExceptionHandler -> rc=87", kGuardOn,
                   "DosWrite h=3 n=1 -> rc=0 actual=1", kGuardOff}));
}
