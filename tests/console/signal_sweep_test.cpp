// SPDX-License-Identifier: MIT
// A signal at every request boundary of a whole session, just before each
// request's work and just after it: wherever it lands, the process ends by
// it, writes nothing after that, and the exit routine's line is the last
// once the routine is registered; once DosExit has begun the end, the
// signal changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/process.h"
#include "platform/shared/service_list.h"
#include "tests/recorder/recording_platform.h"
#include "tests/support/child_process.h"
#include "tests/support/row_name.h"

namespace {

using Lines = std::vector<std::string>;
using recording::Service;

const std::string kExitRoutineDone = "DosExitList code=0x3 -> rc=0";

struct SweptSession {
  const char* name;
  bool device_opens;
  ULONG signal;
  bool after_work;

  friend void PrintTo(const SweptSession& row, std::ostream* out) {
    *out << row.name;
  }
};

struct SweptRun {
  Lines requests;
  std::optional<ULONG> status;    // DosExit's
  std::optional<ULONG> ended_by;  // the signal that ended it
};

// The service a request line names: its first word.
std::string first_word(const std::string& line) {
  return line.substr(0, line.find(' '));
}

// The commands on a pipe that then ends: read, write 0xFF, write 0x00, quit.
// How the run ended: "status N" (DosExit's), or "ended N" by a signal.
std::string session(const SweptSession& row, std::optional<Service> service,
                    unsigned call) {
  recording::reset();
  recording::let_signals_end_the_process();
  recording::set_handle_type(0, HANDTYPE_PIPE);
  if (row.device_opens) {
    recording::register_device("PIOPORT$");
  }
  const std::string input = "r\n1\n0\nq\n";
  recording::queue_read(0, {NO_ERROR, {input.begin(), input.end()}});
  if (service) {
    if (row.after_work) {
      recording::deliver_signal_after_work(*service, call, row.signal);
    } else {
      recording::deliver_signal_before_work(*service, call, row.signal);
    }
  }
  char program[] = "piotest";
  char* arguments[] = {program, nullptr};
  try {
    const std::optional<ULONG> status = recording::run_process([&] {
      DosExit(EXIT_PROCESS, static_cast<ULONG>(process_run(1, arguments)));
    });
    return "status " + std::to_string(status.value_or(0));
  } catch (const recording::ProcessSignalled& signalled) {
    return "ended " + std::to_string(signalled.signal);
  }
}

// The process keeps what a signal and the end leave (a stream's guards stop
// holding at the end for good), so each run is a child process of its own.
SweptRun swept_run(const SweptSession& row, std::optional<Service> service,
                   unsigned call) {
  const ChildEnd child = run_in_child([&] {
    const std::string outcome = session(row, service, call);
    for (const std::string& line : recording::requests()) {
      child_say(line + "\n");
    }
    child_say(outcome + "\n");
  });
  EXPECT_EQ(child.status, std::optional<int>(0))
      << "the child ended by " << child.ended_by;
  const std::string& text = child.said;
  SweptRun run;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    run.requests.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (run.requests.empty()) {
    return run;
  }
  const std::string outcome = run.requests.back();
  run.requests.pop_back();
  const auto number =
      static_cast<ULONG>(std::stoul(outcome.substr(outcome.find(' ') + 1)));
  if (outcome.starts_with("ended ")) {
    run.ended_by = number;
  } else {
    run.status = number;
  }
  return run;
}

class SignalSweep : public testing::TestWithParam<SweptSession> {};

TEST_P(SignalSweep, EveryBoundaryEndsByTheSignalOrChangesNothingAtTheEnd) {
  const SweptSession& row = GetParam();
  const SweptRun clean = swept_run(row, std::nullopt, 0);
  ASSERT_TRUE(clean.status.has_value());
  ASSERT_FALSE(clean.ended_by.has_value());
  const auto exit_at = std::find_if(
      clean.requests.begin(), clean.requests.end(),
      [](const std::string& line) { return line.starts_with("DosExit "); });
  ASSERT_NE(exit_at, clean.requests.end());
  const auto registered_at =
      std::find_if(clean.requests.begin(), clean.requests.end(),
                   [](const std::string& line) {
                     return line.starts_with("DosExitList code=0xff01 ");
                   });

  std::map<std::string, unsigned> calls;
  for (auto at = clean.requests.begin(); at != clean.requests.end(); ++at) {
    const std::optional<Service> service = service_named(first_word(*at));
    if (!service) {
      continue;  // DosExit, which no signal can come during.
    }
    const unsigned call = ++calls[first_word(*at)];
    SCOPED_TRACE(*at + " (call " + std::to_string(call) + ")");
    const SweptRun run = swept_run(row, service, call);
    if (at > exit_at) {
      EXPECT_EQ(run.requests, clean.requests);
      EXPECT_EQ(run.status, clean.status);
      EXPECT_FALSE(run.ended_by.has_value());
      continue;
    }
    EXPECT_EQ(run.ended_by, std::optional<ULONG>(row.signal));
    const auto ended = std::find(run.requests.begin(), run.requests.end(),
                                 recording::ended_by_signal_line(row.signal));
    if (ended == run.requests.end()) {
      ADD_FAILURE() << "not ended by the signal";
      continue;
    }
    const Lines after(ended + 1, run.requests.end());
    const bool registered =
        registered_at < at || (registered_at == at && row.after_work);
    EXPECT_EQ(after, registered ? Lines{kExitRoutineDone} : Lines{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalSweep,
    testing::Values(
        SweptSession{"SessionCtrlCBeforeWork", true, XCPT_SIGNAL_INTR, false},
        SweptSession{"SessionKillAfterWork", true, XCPT_SIGNAL_KILLPROC, true},
        SweptSession{"SessionKillBeforeWork", true, XCPT_SIGNAL_KILLPROC,
                     false},
        SweptSession{"SessionCtrlCAfterWork", true, XCPT_SIGNAL_INTR, true},
        SweptSession{"FailedOpenKillBeforeWork", false, XCPT_SIGNAL_KILLPROC,
                     false},
        SweptSession{"FailedOpenCtrlCAfterWork", false, XCPT_SIGNAL_INTR,
                     true}),
    RowName{});

}  // namespace
