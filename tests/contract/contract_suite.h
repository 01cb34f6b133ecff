// SPDX-License-Identifier: MIT
// What every implementation of platform/os2.h must do alike, the host and
// the test platforms: one typed suite, instantiated once per platform in a
// program that links only that platform. A platform type P offers:
//
//   static void start(const std::vector<FaultRule>& faults);
//       In a fresh process, before its first request: the faults to inject.
//   static std::vector<std::string> requests();
//       Every request so far, one line each, in the trace's form.
//   static HFILE readable(HandleKind kind, const std::string& bytes);
//   static HFILE writable(HandleKind kind);
//   static std::string taken(HFILE handle, HandleKind kind);
//       A file or a pipe to read the bytes from, one to write to, and what
//       the writes left in it.
//   static void standard_handle(HFILE handle, ULONG type);
//       Makes standard handle 0, 1 or 2 a disk file, a character device or
//       a pipe.
//   [[noreturn]] static void end_process(void (*body)());
//       Runs body, which ends by DosExit, and ends the process with the
//       status that DosExit gave.
//   static void deliver_interrupt();
//       Where signals reach the platform at all: Ctrl+C arrives now and
//       goes through the chain before this returns.
//
// Each test runs in a child process of its own (tests/support/
// child_process.h), which starts the platform afresh and reports its
// failures to the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/shared/fault_rules.h"
#include "tests/support/child_process.h"

enum class HandleKind { file, pipe };

namespace contract {

inline void say(const std::string& text) { child_say(text + "\n"); }

// A failed expectation: the test fails with it.
inline void note(const std::string& finding) { say("!" + finding); }

template <typename Value>
void expect_equal(const Value& actual, const Value& expected,
                  const std::string& what) {
  if (!(actual == expected)) {
    note(what + ": " + testing::PrintToString(actual) + ", expected " +
         testing::PrintToString(expected));
  }
}

struct ChildLines {
  int status = -1;                // exit status, or -1 after a signal
  std::vector<std::string> said;  // what it said, failures left out
};

// Runs child in a process of its own; each failure it noted fails the test.
inline ChildLines in_child(const std::function<void()>& child) {
  const ChildEnd run = run_in_child(child);
  ChildLines end;
  std::size_t start = 0;
  for (std::size_t stop;
       (stop = run.said.find('\n', start)) != std::string::npos;
       start = stop + 1) {
    const std::string line = run.said.substr(start, stop - start);
    if (line.starts_with("!")) {
      ADD_FAILURE() << line.substr(1);
    } else {
      end.said.push_back(line);
    }
  }
  if (run.status) {
    end.status = *run.status;
  } else {
    ADD_FAILURE() << "the child ended by " << run.ended_by;
  }
  return end;
}

// The requests made since `mark` lines.
template <typename P>
std::vector<std::string> requests_since(std::size_t mark) {
  const std::vector<std::string> all = P::requests();
  return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
}

// ---- Handlers that record what they saw, for the chain's rows.

struct Seen {
  char name;
  ULONG number;
  ULONG flags;
};
inline std::vector<Seen> seen;

struct Handler {
  EXCEPTIONREGISTRATIONRECORD registration;
  char name;
  ULONG answer;
  bool unset_itself;
};

inline ULONG note_report(PEXCEPTIONREPORTRECORD report,
                         PEXCEPTIONREGISTRATIONRECORD registration,
                         PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  auto* handler = reinterpret_cast<Handler*>(registration);
  seen.push_back({handler->name, report->ExceptionNum, report->fHandlerFlags});
  if (handler->unset_itself) {
    DosUnsetExceptionHandler(registration);
  }
  return handler->answer;
}

inline Handler handler(char name, ULONG answer, bool unset_itself = false) {
  return {{nullptr, note_report}, name, answer, unset_itself};
}

inline std::string names_seen() {
  std::string names;
  for (const Seen& each : seen) {
    names += each.name;
  }
  return names;
}

// An exception that no test platform ends the process for: someone on the
// chain dismisses it in every row.
inline constexpr ULONG kTestException = 0xE0000001;

inline EXCEPTIONREPORTRECORD test_report() {
  EXCEPTIONREPORTRECORD report{};
  report.ExceptionNum = kTestException;
  return report;
}

// ---- Exit routines that say when they run.

inline void routine_a(ULONG code) { say("a tc=" + std::to_string(code)); }
// Hands control back at once: nothing after EXLST_EXIT runs.
inline void routine_b(ULONG code) {
  say("b tc=" + std::to_string(code));
  DosExitList(EXLST_EXIT, nullptr);
  say("b went on after EXLST_EXIT");
}
// Ends the process again, with another status.
inline void routine_c(ULONG code) {
  say("c tc=" + std::to_string(code));
  DosExit(EXIT_PROCESS, 9);
}
inline void routine_removed(ULONG /*code*/) { say("removed ran"); }
// Cut short by a failure of its own, after the process said success.
inline void routine_fails(ULONG code) {
  say("fails tc=" + std::to_string(code));
  DosExit(EXIT_PROCESS, 1);
}
// Meets a signal, where the platform has any, and goes on.
template <typename P>
void routine_meets_a_signal(ULONG code) {
  if constexpr (requires { P::deliver_interrupt(); }) {
    P::deliver_interrupt();
  }
  say("signalled tc=" + std::to_string(code));
}

}  // namespace contract

template <typename P>
class PlatformContract : public testing::Test {};

TYPED_TEST_SUITE_P(PlatformContract);

using contract::expect_equal;
using contract::handler;

TYPED_TEST_P(PlatformContract, ChainDispatchesNewestFirstUntilDismissed) {
  contract::in_child([] {
    TypeParam::start({});
    auto older = handler('a', XCPT_CONTINUE_EXECUTION);
    auto newer = handler('b', XCPT_CONTINUE_SEARCH);
    expect_equal(DosSetExceptionHandler(&older.registration), NO_ERROR,
                 "set a");
    expect_equal(DosSetExceptionHandler(&newer.registration), NO_ERROR,
                 "set b");
    EXCEPTIONREPORTRECORD report = contract::test_report();
    expect_equal(DosRaiseException(&report), NO_ERROR, "raise");
    expect_equal(contract::names_seen(), std::string("ba"), "seen");
    // Either may go first; the other then still gets every report.
    expect_equal(DosUnsetExceptionHandler(&older.registration), NO_ERROR,
                 "unset a below b");
    newer.answer = XCPT_CONTINUE_EXECUTION;
    contract::seen.clear();
    expect_equal(DosRaiseException(&report), NO_ERROR, "raise again");
    expect_equal(contract::names_seen(), std::string("b"), "seen again");
    expect_equal(DosUnsetExceptionHandler(&newer.registration), NO_ERROR,
                 "unset b");
  });
}

// The line of a raise names the report's number and its first parameter,
// which a signal report holds the signal in, and the same for any report.
TYPED_TEST_P(PlatformContract, RaiseLineNamesTheNumberAndFirstParameter) {
  contract::in_child([] {
    TypeParam::start({});
    auto dismissing = handler('a', XCPT_CONTINUE_EXECUTION);
    expect_equal(DosSetExceptionHandler(&dismissing.registration), NO_ERROR,
                 "set");
    EXCEPTIONREPORTRECORD signal{};
    signal.ExceptionNum = XCPT_SIGNAL;
    signal.cParameters = 1;
    signal.ExceptionInfo[0] = XCPT_SIGNAL_INTR;
    EXCEPTIONREPORTRECORD other = contract::test_report();
    other.cParameters = 1;
    other.ExceptionInfo[0] = 7;
    const std::size_t mark = TypeParam::requests().size();
    DosRaiseException(&signal);
    DosRaiseException(&other);
    DosRaiseException(nullptr);
    expect_equal(contract::requests_since<TypeParam>(mark),
                 (std::vector<std::string>{
                     "DosRaiseException num=0xc0010003 signal=1 -> rc=0",
                     "DosRaiseException num=0xe0000001 signal=7 -> rc=0",
                     "DosRaiseException num=0x0 signal=0 -> rc=87"}),
                 "trace");
    expect_equal(DosUnsetExceptionHandler(&dismissing.registration), NO_ERROR,
                 "unset");
  });
}

// A handler may take itself off the chain while it handles a report: the
// ones below it still get the report.
TYPED_TEST_P(PlatformContract, HandlerThatUnsetsItselfPassesTheReportOn) {
  contract::in_child([] {
    TypeParam::start({});
    auto below = handler('a', XCPT_CONTINUE_EXECUTION);
    auto leaving = handler('b', XCPT_CONTINUE_SEARCH, true);
    DosSetExceptionHandler(&below.registration);
    DosSetExceptionHandler(&leaving.registration);
    EXCEPTIONREPORTRECORD report = contract::test_report();
    DosRaiseException(&report);
    expect_equal(contract::names_seen(), std::string("ba"), "seen");
    expect_equal(DosUnsetExceptionHandler(&leaving.registration),
                 ERROR_INVALID_PARAMETER, "b is gone already");
    expect_equal(DosUnsetExceptionHandler(&below.registration), NO_ERROR,
                 "unset a");
  });
}

// A registration must have a handler, since dispatch calls each one; one
// already on the chain, or none at all, is refused too.
TYPED_TEST_P(PlatformContract, ChainRefusesWhatItCannotDispatchTo) {
  contract::in_child([] {
    TypeParam::start({});
    EXCEPTIONREGISTRATIONRECORD no_handler{nullptr, nullptr};
    expect_equal(DosSetExceptionHandler(&no_handler), ERROR_INVALID_PARAMETER,
                 "null handler");
    expect_equal(DosSetExceptionHandler(nullptr), ERROR_INVALID_PARAMETER,
                 "null record");
    expect_equal(DosUnsetExceptionHandler(nullptr), ERROR_INVALID_PARAMETER,
                 "unset of a null record");
    auto once = handler('a', XCPT_CONTINUE_EXECUTION);
    expect_equal(DosSetExceptionHandler(&once.registration), NO_ERROR, "set");
    expect_equal(DosSetExceptionHandler(&once.registration),
                 ERROR_INVALID_PARAMETER, "set twice");
    expect_equal(DosUnsetExceptionHandler(&once.registration), NO_ERROR,
                 "unset");
    expect_equal(DosUnsetExceptionHandler(&once.registration),
                 ERROR_INVALID_PARAMETER, "unset twice");
  });
}

// Unwinding calls the handlers above the target with the caller's own
// report, marked as unwinding, and takes them off; the target stays.
TYPED_TEST_P(PlatformContract, UnwindMarksTheCallersReportAndRemovesAbove) {
  contract::in_child([] {
    TypeParam::start({});
    auto target = handler('a', XCPT_CONTINUE_EXECUTION);
    auto middle = handler('b', XCPT_CONTINUE_SEARCH);
    auto top = handler('c', XCPT_CONTINUE_SEARCH);
    DosSetExceptionHandler(&target.registration);
    DosSetExceptionHandler(&middle.registration);
    DosSetExceptionHandler(&top.registration);
    EXCEPTIONREPORTRECORD report = contract::test_report();
    int somewhere = 0;
    expect_equal(DosUnwindException(&target.registration, &somewhere, &report),
                 ERROR_INVALID_PARAMETER, "a target address");
    expect_equal(contract::names_seen(), std::string(), "nothing unwound");
    expect_equal(DosUnwindException(&target.registration, nullptr, &report),
                 NO_ERROR, "unwind");
    expect_equal(contract::names_seen(), std::string("cb"), "unwound");
    expect_equal(report.fHandlerFlags & EH_UNWINDING, EH_UNWINDING,
                 "the caller's report is marked");
    expect_equal(contract::seen.front().flags & EH_UNWINDING, EH_UNWINDING,
                 "the handlers saw the mark");
    expect_equal(DosUnsetExceptionHandler(&middle.registration),
                 ERROR_INVALID_PARAMETER, "b is off the chain");
    expect_equal(DosUnwindException(&top.registration, nullptr, &report),
                 ERROR_INVALID_PARAMETER, "target not on the chain");
    contract::seen.clear();
    EXCEPTIONREPORTRECORD fresh = contract::test_report();
    DosRaiseException(&fresh);
    expect_equal(contract::names_seen(), std::string("a"), "a stays");
    DosUnsetExceptionHandler(&target.registration);
  });
}

// A signal that a handler dismissed after the newest registration, as one
// that lands just before a read begins to wait, keeps every read from
// reading until the next registration: the read answers ERROR_INTERRUPT at
// once and its input stays for later.
TYPED_TEST_P(PlatformContract, DismissedSignalKeepsReadsFromWaiting) {
  if constexpr (!requires { TypeParam::deliver_interrupt(); }) {
    GTEST_SKIP() << "no signal reaches this platform";
  } else {
    contract::in_child([] {
      TypeParam::start({});
      const HFILE in = TypeParam::readable(HandleKind::pipe, "abc");
      auto dismissing = handler('a', XCPT_CONTINUE_EXECUTION);
      DosSetExceptionHandler(&dismissing.registration);
      TypeParam::deliver_interrupt();
      expect_equal(contract::names_seen(), std::string("a"), "seen");
      const std::size_t mark = TypeParam::requests().size();
      char bytes[16] = {};
      ULONG count = 77;
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), ERROR_INTERRUPT,
                   "read after the signal");
      expect_equal(count, 0U, "count");
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), ERROR_INTERRUPT,
                   "read again");
      auto next = handler('b', XCPT_CONTINUE_EXECUTION);
      DosSetExceptionHandler(&next.registration);
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), NO_ERROR,
                   "read after a registration");
      expect_equal(std::string(bytes, count), std::string("abc"), "bytes");
      const std::string h = std::to_string(in);
      expect_equal(contract::requests_since<TypeParam>(mark),
                   (std::vector<std::string>{
                       "DosRead h=" + h + " n=16 -> rc=95 actual=0",
                       "DosRead h=" + h + " n=16 -> rc=95 actual=0",
                       "DosSetExceptionHandler -> rc=0",
                       "DosRead h=" + h + " n=16 -> rc=0 actual=3"}),
                   "trace");
      DosUnsetExceptionHandler(&next.registration);
      DosUnsetExceptionHandler(&dismissing.registration);
    });
  }
}

// A file's read never waits, so a dismissed signal leaves it to read: it
// brings the file's bytes as before the signal.
TYPED_TEST_P(PlatformContract, DismissedSignalLeavesAFileReadToRead) {
  if constexpr (!requires { TypeParam::deliver_interrupt(); }) {
    GTEST_SKIP() << "no signal reaches this platform";
  } else {
    contract::in_child([] {
      TypeParam::start({});
      const HFILE in = TypeParam::readable(HandleKind::file, "abc");
      auto dismissing = handler('a', XCPT_CONTINUE_EXECUTION);
      DosSetExceptionHandler(&dismissing.registration);
      TypeParam::deliver_interrupt();
      char bytes[16] = {};
      ULONG count = 0;
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), NO_ERROR,
                   "read after the signal");
      expect_equal(std::string(bytes, count), std::string("abc"), "bytes");
      DosUnsetExceptionHandler(&dismissing.registration);
    });
  }
}

// Routines run in ascending invocation order (equal orders as added), with
// TC_EXIT; each runs once, control never comes back after EXLST_EXIT, and
// the process ends with the status DosExit first gave.
TYPED_TEST_P(PlatformContract, ExitListRunsInOrderOnceAndKeepsTheFirstStatus) {
  const contract::ChildLines end = contract::in_child([] {
    TypeParam::start({});
    TypeParam::end_process([] {
      expect_equal(DosExitList(EXLST_EXIT, nullptr), ERROR_INVALID_FUNCTION,
                   "EXLST_EXIT outside the exit list");
      DosExitList((0x20U << 8) | EXLST_ADD, contract::routine_c);
      DosExitList((0x10U << 8) | EXLST_ADD, contract::routine_b);
      DosExitList((0x30U << 8) | EXLST_ADD, contract::routine_removed);
      DosExitList((0x10U << 8) | EXLST_ADD, contract::routine_a);
      expect_equal(DosExitList((0x10U << 8) | EXLST_ADD, contract::routine_a),
                   ERROR_INVALID_PARAMETER, "added twice");
      expect_equal(DosExitList(EXLST_REMOVE, contract::routine_removed),
                   NO_ERROR, "remove");
      DosExit(EXIT_PROCESS, 3);
    });
  });
  EXPECT_EQ(end.status, 3);
  EXPECT_EQ(end.said, (std::vector<std::string>{"b tc=0", "a tc=0", "c tc=0"}));
}

// Once DosExit has begun the end, a signal cuts no routine short, and a
// routine that ends the process again with a failure of its own makes the
// end report that failure, where the process had said success.
TYPED_TEST_P(PlatformContract, EndRunsWholeAndReportsARoutinesFailure) {
  const contract::ChildLines end = contract::in_child([] {
    TypeParam::start({});
    TypeParam::end_process([] {
      DosExitList((0x10U << 8) | EXLST_ADD,
                  contract::routine_meets_a_signal<TypeParam>);
      DosExitList((0x20U << 8) | EXLST_ADD, contract::routine_fails);
      DosExitList((0x30U << 8) | EXLST_ADD, contract::routine_a);
      DosExit(EXIT_PROCESS, 0);
    });
  });
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.said, (std::vector<std::string>{"signalled tc=0", "fails tc=0",
                                                "a tc=0"}));
}

TYPED_TEST_P(PlatformContract, StandardHandlesReportTheirType) {
  contract::in_child([] {
    TypeParam::start({});
    const ULONG types[] = {HANDTYPE_FILE, HANDTYPE_PIPE, HANDTYPE_DEVICE};
    for (HFILE handle = 0; handle < 3; ++handle) {
      TypeParam::standard_handle(handle, types[handle]);
    }
    const std::size_t mark = TypeParam::requests().size();
    for (HFILE handle = 0; handle < 3; ++handle) {
      ULONG type = 0xFF;
      ULONG attribute = 0xFF;
      expect_equal(DosQueryHType(handle, &type, &attribute), NO_ERROR,
                   "query " + std::to_string(handle));
      expect_equal(type & 0xFF, types[handle],
                   "type of " + std::to_string(handle));
    }
    expect_equal(contract::requests_since<TypeParam>(mark),
                 (std::vector<std::string>{
                     "DosQueryHType h=0 -> rc=0 type=0x0 attr=0x0",
                     "DosQueryHType h=1 -> rc=0 type=0x2 attr=0x0",
                     "DosQueryHType h=2 -> rc=0 type=0x1 attr=0x0"}),
                 "trace");
  });
}

// A standard handle once closed stays closed: every request on it, and a
// second close, finds no handle.
TYPED_TEST_P(PlatformContract, ClosedStandardHandleAnswersInvalidHandle) {
  contract::in_child([] {
    TypeParam::start({});
    TypeParam::standard_handle(2, HANDTYPE_PIPE);
    const std::size_t mark = TypeParam::requests().size();
    expect_equal(DosClose(2), NO_ERROR, "close");
    ULONG count = 77;
    expect_equal(DosWrite(2, "x", 1, &count), ERROR_INVALID_HANDLE, "write");
    expect_equal(count, 0U, "count");
    ULONG type = 77;
    ULONG attribute = 77;
    expect_equal(DosQueryHType(2, &type, &attribute), ERROR_INVALID_HANDLE,
                 "query");
    expect_equal(DosClose(2), ERROR_INVALID_HANDLE, "close again");
    expect_equal(
        contract::requests_since<TypeParam>(mark),
        (std::vector<std::string>{
            "DosClose h=2 -> rc=0", "DosWrite h=2 n=1 -> rc=6 actual=0",
            "DosQueryHType h=2 -> rc=6", "DosClose h=2 -> rc=6"}),
        "trace");
  });
}

// Reading brings what is there and then the end of data; writing takes
// every byte; a closed handle is no handle.
TYPED_TEST_P(PlatformContract, ReadWriteAndCloseOnAFileAndAPipe) {
  for (HandleKind kind : {HandleKind::file, HandleKind::pipe}) {
    SCOPED_TRACE(kind == HandleKind::file ? "file" : "pipe");
    contract::in_child([kind] {
      TypeParam::start({});
      const HFILE in = TypeParam::readable(kind, "abc");
      const HFILE out = TypeParam::writable(kind);
      const std::size_t mark = TypeParam::requests().size();
      char bytes[16] = {};
      ULONG count = 77;
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), NO_ERROR, "read");
      expect_equal(std::string(bytes, count), std::string("abc"), "bytes");
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), NO_ERROR,
                   "read at the end");
      expect_equal(count, 0U, "bytes at the end");
      expect_equal(DosWrite(out, "xyz", 3, &count), NO_ERROR, "write");
      expect_equal(count, 3U, "bytes written");
      expect_equal(TypeParam::taken(out, kind), std::string("xyz"), "taken");
      expect_equal(DosClose(in), NO_ERROR, "close");
      expect_equal(DosRead(in, bytes, sizeof bytes, &count),
                   ERROR_INVALID_HANDLE, "read after close");
      expect_equal(DosClose(in), ERROR_INVALID_HANDLE, "close twice");
      const std::string h = std::to_string(in);
      const std::string o = std::to_string(out);
      expect_equal(
          contract::requests_since<TypeParam>(mark),
          (std::vector<std::string>{"DosRead h=" + h + " n=16 -> rc=0 actual=3",
                                    "DosRead h=" + h + " n=16 -> rc=0 actual=0",
                                    "DosWrite h=" + o + " n=3 -> rc=0 actual=3",
                                    "DosClose h=" + h + " -> rc=0",
                                    "DosRead h=" + h + " n=16 -> rc=6 actual=0",
                                    "DosClose h=" + h + " -> rc=6"}),
          "trace");
    });
  }
}

// An injected failure answers the call it names, with its return code and
// zero outputs, does nothing else, and shows in the trace as the call's
// own line; a rule without a call number answers every call.
TYPED_TEST_P(PlatformContract, InjectedFailureAnswersTheCallItNames) {
  contract::in_child([] {
    TypeParam::start({{Service::DosRead, 2, ERROR_ACCESS_DENIED},
                      {Service::DosSetFilePtr, 0, ERROR_SEEK_ON_DEVICE}});
    const HFILE in = TypeParam::readable(HandleKind::file, "ab");
    const std::size_t mark = TypeParam::requests().size();
    char byte = 0;
    ULONG count = 77;
    DosRead(in, &byte, 1, &count);
    expect_equal(byte, 'a', "first read");
    expect_equal(DosRead(in, &byte, 1, &count), ERROR_ACCESS_DENIED,
                 "second read");
    expect_equal(count, 0U, "count of the failed read");
    DosRead(in, &byte, 1, &count);
    expect_equal(byte, 'b', "the failed read took nothing");
    ULONG position = 77;
    expect_equal(DosSetFilePtr(in, 0, FILE_BEGIN, &position),
                 ERROR_SEEK_ON_DEVICE, "every call");
    const std::string h = std::to_string(in);
    expect_equal(contract::requests_since<TypeParam>(mark),
                 (std::vector<std::string>{
                     "DosRead h=" + h + " n=1 -> rc=0 actual=1",
                     "DosRead h=" + h + " n=1 -> rc=5 actual=0",
                     "DosRead h=" + h + " n=1 -> rc=0 actual=1",
                     "DosSetFilePtr h=" + h + " offset=0 method=0 -> rc=132"}),
                 "trace");
  });
}

// Each DosSetSignalExceptionFocus with SIG_SETFOCUS counts the focus up,
// each with SIG_UNSETFOCUS down, and times tells the count.
TYPED_TEST_P(PlatformContract, SignalFocusCountsEachSetAndUnset) {
  contract::in_child([] {
    TypeParam::start({});
    const std::size_t mark = TypeParam::requests().size();
    ULONG times = 77;
    expect_equal(DosSetSignalExceptionFocus(SIG_SETFOCUS, &times), NO_ERROR,
                 "set");
    expect_equal(times, 1U, "times after one set");
    DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
    expect_equal(times, 2U, "times after two");
    expect_equal(DosSetSignalExceptionFocus(SIG_UNSETFOCUS, &times), NO_ERROR,
                 "unset");
    expect_equal(times, 1U, "times after an unset");
    expect_equal(contract::requests_since<TypeParam>(mark),
                 (std::vector<std::string>{
                     "DosSetSignalExceptionFocus flag=1 -> rc=0 times=1",
                     "DosSetSignalExceptionFocus flag=1 -> rc=0 times=2",
                     "DosSetSignalExceptionFocus flag=0 -> rc=0 times=1"}),
                 "trace");
  });
}

// The handle limit moves by the requested change, down as well as up, and
// the new limit is the answer.
TYPED_TEST_P(PlatformContract, HandleLimitMovesByTheRequestedChange) {
  contract::in_child([] {
    TypeParam::start({});
    const std::size_t mark = TypeParam::requests().size();
    LONG change = 0;
    ULONG start = 0;
    expect_equal(DosSetRelMaxFH(&change, &start), NO_ERROR, "no change");
    change = -1;
    ULONG lowered = 0;
    expect_equal(DosSetRelMaxFH(&change, &lowered), NO_ERROR, "lower");
    expect_equal(lowered, start - 1, "lowered by one");
    change = 1;
    ULONG raised = 0;
    expect_equal(DosSetRelMaxFH(&change, &raised), NO_ERROR, "raise");
    expect_equal(raised, start, "raised by one");
    const std::string m = std::to_string(start);
    const std::string l = std::to_string(start - 1);
    expect_equal(
        contract::requests_since<TypeParam>(mark),
        (std::vector<std::string>{"DosSetRelMaxFH change=0 -> rc=0 max=" + m,
                                  "DosSetRelMaxFH change=-1 -> rc=0 max=" + l,
                                  "DosSetRelMaxFH change=1 -> rc=0 max=" + m}),
        "trace");
  });
}

// Lowering the limit never takes it below what the open handles need: the
// device's handle stays inside it however far the change asks.
TYPED_TEST_P(PlatformContract, HandleLimitStaysAboveTheOpenHandles) {
  contract::in_child([] {
    TypeParam::start({});
    HFILE handle = 0;
    ULONG action = 0;
    expect_equal(DosOpen("\\DEV\\PIOPORT$", &handle, &action, 0, FILE_NORMAL,
                         OPEN_ACTION_OPEN_IF_EXISTS,
                         OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NOINHERIT |
                             OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READWRITE,
                         nullptr),
                 NO_ERROR, "open");
    LONG change = -1000000;
    ULONG lowered = 0;
    expect_equal(DosSetRelMaxFH(&change, &lowered), NO_ERROR, "lower");
    expect_equal(lowered > handle, true, "the device's handle inside");
    expect_equal(DosClose(handle), NO_ERROR, "close");
  });
}

// Memory asked for with an access is usable and freed once; a request
// without read or write access (execute alone is none), or for no bytes,
// is refused.
TYPED_TEST_P(PlatformContract, MemoryWithAnAccessIsUsableAndFreedOnce) {
  contract::in_child([] {
    TypeParam::start({});
    const std::size_t mark = TypeParam::requests().size();
    PVOID memory = nullptr;
    expect_equal(DosAllocMem(&memory, 4096, PAG_READ | PAG_WRITE | PAG_COMMIT),
                 NO_ERROR, "allocate");
    if (memory != nullptr) {
      std::memset(memory, 0x5A, 4096);
    }
    expect_equal(DosFreeMem(memory), NO_ERROR, "free");
    expect_equal(DosFreeMem(memory), ERROR_INVALID_ADDRESS, "free twice");
    PVOID none = &memory;
    expect_equal(DosAllocMem(&none, 4096, PAG_COMMIT), ERROR_INVALID_PARAMETER,
                 "no access");
    expect_equal(none, PVOID{nullptr}, "no memory without an access");
    expect_equal(DosAllocMem(&none, 4096, PAG_EXECUTE | PAG_COMMIT),
                 ERROR_INVALID_PARAMETER, "execute alone");
    expect_equal(DosAllocMem(&none, 0, PAG_READ | PAG_WRITE),
                 ERROR_INVALID_PARAMETER, "no bytes");
    expect_equal(
        contract::requests_since<TypeParam>(mark),
        (std::vector<std::string>{"DosAllocMem n=4096 flags=0x13 -> rc=0",
                                  "DosFreeMem -> rc=0", "DosFreeMem -> rc=487",
                                  "DosAllocMem n=4096 flags=0x10 -> rc=87",
                                  "DosAllocMem n=4096 flags=0x14 -> rc=87",
                                  "DosAllocMem n=0 flags=0x3 -> rc=87"}),
        "trace");
  });
}

// The port device's name expands to its full name, which opens it as a
// device that existed; a level other than the full name, or a buffer too
// small for it, is refused.
TYPED_TEST_P(PlatformContract, DeviceNameExpandsAndOpens) {
  contract::in_child([] {
    TypeParam::start({});
    const std::size_t mark = TypeParam::requests().size();
    char full[CCHMAXPATH] = {};
    expect_equal(
        DosQueryPathInfo("PIOPORT$", FIL_QUERYFULLNAME, full, sizeof full),
        NO_ERROR, "expand");
    expect_equal(std::string(full), std::string("\\DEV\\PIOPORT$"), "full");
    char small[4] = {};
    expect_equal(
        DosQueryPathInfo("PIOPORT$", FIL_QUERYFULLNAME, small, sizeof small),
        ERROR_BUFFER_OVERFLOW, "small buffer");
    char other[CCHMAXPATH] = {};
    expect_equal(DosQueryPathInfo("PIOPORT$", 1, other, sizeof other),
                 ERROR_INVALID_LEVEL, "other level");
    HFILE handle = 0;
    ULONG action = 0;
    expect_equal(DosOpen(full, &handle, &action, 0, FILE_NORMAL,
                         OPEN_ACTION_OPEN_IF_EXISTS,
                         OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NOINHERIT |
                             OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READWRITE,
                         nullptr),
                 NO_ERROR, "open");
    expect_equal(action, FILE_EXISTED, "action");
    ULONG type = 0;
    ULONG attribute = 0;
    DosQueryHType(handle, &type, &attribute);
    expect_equal(type & 0xFF, HANDTYPE_DEVICE, "type");
    expect_equal(DosClose(handle), NO_ERROR, "close");
    const std::string h = std::to_string(handle);
    expect_equal(contract::requests_since<TypeParam>(mark),
                 (std::vector<std::string>{
                     "DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 "
                     "full=\\DEV\\PIOPORT$",
                     "DosQueryPathInfo name=PIOPORT$ level=5 n=4 -> rc=111",
                     "DosQueryPathInfo name=PIOPORT$ level=1 n=260 -> rc=124",
                     "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x1 "
                     "mode=0x20a2 -> rc=0 h=" +
                         h + " action=1",
                     "DosQueryHType h=" + h + " -> rc=0 type=0x1 attr=0x0",
                     "DosClose h=" + h + " -> rc=0"}),
                 "trace");
  });
}

// A rule for one call answers that call even when a rule for every call of
// the same service comes first.
TYPED_TEST_P(PlatformContract, NumberedRuleWinsOverAnEveryCallRuleBeforeIt) {
  contract::in_child([] {
    TypeParam::start({{Service::DosRead, 0, ERROR_ACCESS_DENIED},
                      {Service::DosRead, 1, ERROR_READ_FAULT}});
    const HFILE in = TypeParam::readable(HandleKind::file, "ab");
    char byte = 0;
    ULONG count = 0;
    expect_equal(DosRead(in, &byte, 1, &count), ERROR_READ_FAULT,
                 "the numbered call");
    expect_equal(DosRead(in, &byte, 1, &count), ERROR_ACCESS_DENIED,
                 "every other call");
  });
}

// Unwinding to no target takes the whole chain off, and each handler sees
// the report marked as an unwind of the whole chain.
TYPED_TEST_P(PlatformContract, WholeChainUnwindMarksExitUnwind) {
  contract::in_child([] {
    TypeParam::start({});
    auto older = handler('a', XCPT_CONTINUE_SEARCH);
    auto newer = handler('b', XCPT_CONTINUE_SEARCH);
    DosSetExceptionHandler(&older.registration);
    DosSetExceptionHandler(&newer.registration);
    EXCEPTIONREPORTRECORD report = contract::test_report();
    expect_equal(DosUnwindException(nullptr, nullptr, &report), NO_ERROR,
                 "unwind");
    expect_equal(contract::names_seen(), std::string("ba"), "unwound");
    constexpr ULONG kMarks = EH_UNWINDING | EH_EXIT_UNWIND;
    for (const contract::Seen& each : contract::seen) {
      expect_equal(each.flags & kMarks, kMarks,
                   std::string("marks ") + each.name + " saw");
    }
    expect_equal(DosUnsetExceptionHandler(&older.registration),
                 ERROR_INVALID_PARAMETER, "the chain is empty");
  });
}

// The file pointer moves by the offset from where it is and answers the
// new place; a place before the start is refused.
TYPED_TEST_P(PlatformContract, FilePointerMovesBackButNotBeforeTheStart) {
  contract::in_child([] {
    TypeParam::start({});
    const HFILE in = TypeParam::readable(HandleKind::file, "abc");
    const std::size_t mark = TypeParam::requests().size();
    ULONG position = 77;
    expect_equal(DosSetFilePtr(in, -1, FILE_CURRENT, &position),
                 ERROR_NEGATIVE_SEEK, "before the start");
    char bytes[2] = {};
    ULONG count = 0;
    DosRead(in, bytes, sizeof bytes, &count);
    expect_equal(count, 2U, "read");
    expect_equal(DosSetFilePtr(in, -1, FILE_CURRENT, &position), NO_ERROR,
                 "one back");
    expect_equal(position, 1U, "the new place");
    const std::string h = std::to_string(in);
    expect_equal(
        contract::requests_since<TypeParam>(mark),
        (std::vector<std::string>{
            "DosSetFilePtr h=" + h + " offset=-1 method=1 -> rc=131",
            "DosRead h=" + h + " n=2 -> rc=0 actual=2",
            "DosSetFilePtr h=" + h + " offset=-1 method=1 -> rc=0 pos=1"}),
        "trace");
  });
}

// The thread's block is the one whose chain the handlers go on, the same
// at every call; the process's block has a command line and an
// environment.
TYPED_TEST_P(PlatformContract, InfoBlocksHoldTheChainAndTheProcess) {
  contract::in_child([] {
    TypeParam::start({});
    const std::size_t mark = TypeParam::requests().size();
    PTIB tib = nullptr;
    PPIB pib = nullptr;
    expect_equal(DosGetInfoBlocks(&tib, &pib), NO_ERROR, "blocks");
    if (tib == nullptr || pib == nullptr) {
      contract::note("a block is missing");
      return;
    }
    expect_equal(pib->pib_pchcmd != nullptr && pib->pib_pchenv != nullptr, true,
                 "command line and environment");
    auto registered = handler('a', XCPT_CONTINUE_SEARCH);
    DosSetExceptionHandler(&registered.registration);
    expect_equal(tib->tib_pexchain, PVOID{&registered.registration},
                 "the chain's head");
    PTIB again = nullptr;
    PPIB pib_again = nullptr;
    DosGetInfoBlocks(&again, &pib_again);
    expect_equal(again, tib, "the same thread block");
    DosUnsetExceptionHandler(&registered.registration);
    expect_equal(tib->tib_pexchain, PVOID{nullptr},
                 "the chain's head once unset");
    expect_equal(
        contract::requests_since<TypeParam>(mark),
        (std::vector<std::string>{
            "DosGetInfoBlocks -> rc=0", "DosSetExceptionHandler -> rc=0",
            "DosGetInfoBlocks -> rc=0", "DosUnsetExceptionHandler -> rc=0"}),
        "trace");
  });
}

REGISTER_TYPED_TEST_SUITE_P(
    PlatformContract, ChainDispatchesNewestFirstUntilDismissed,
    RaiseLineNamesTheNumberAndFirstParameter,
    HandlerThatUnsetsItselfPassesTheReportOn,
    ChainRefusesWhatItCannotDispatchTo,
    UnwindMarksTheCallersReportAndRemovesAbove,
    DismissedSignalKeepsReadsFromWaiting, DismissedSignalLeavesAFileReadToRead,
    ExitListRunsInOrderOnceAndKeepsTheFirstStatus,
    EndRunsWholeAndReportsARoutinesFailure, StandardHandlesReportTheirType,
    ClosedStandardHandleAnswersInvalidHandle, ReadWriteAndCloseOnAFileAndAPipe,
    InjectedFailureAnswersTheCallItNames, SignalFocusCountsEachSetAndUnset,
    HandleLimitMovesByTheRequestedChange, HandleLimitStaysAboveTheOpenHandles,
    MemoryWithAnAccessIsUsableAndFreedOnce, DeviceNameExpandsAndOpens,
    NumberedRuleWinsOverAnEveryCallRuleBeforeIt,
    WholeChainUnwindMarksExitUnwind, FilePointerMovesBackButNotBeforeTheStart,
    InfoBlocksHoldTheChainAndTheProcess);
