// SPDX-License-Identifier: MIT
// The process's own handler with the guards of the stream operations: a
// second signal that lands while a guard lets go of the first one it held
// does not end the process in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "console/process.h"
#include "stream/stream_internal.h"
#include "tests/recorder/recording_platform.h"

namespace {

using recording::Service;

const std::string kUnset = "DosUnsetExceptionHandler -> rc=0";

std::string raised(ULONG signal) {
  return recording::raised_signal_line(signal);
}
std::string ended(ULONG signal) {
  return recording::ended_by_signal_line(signal);
}

class ProcessSignals : public testing::Test {
 protected:
  void TearDown() override {
    streams_release_all();
    process_release_environment();
  }

  // A session on a terminal whose first command line never comes: the
  // first signal arrives while standard input waits; the second, when
  // given, once the unset_call-th DosUnsetExceptionHandler has done its
  // work. The requests of the session.
  static std::vector<std::string> session(ULONG first,
                                          std::optional<ULONG> second,
                                          unsigned unset_call) {
    recording::reset();
    recording::set_handle_type(0, HANDTYPE_DEVICE);
    recording::register_device("PIOPORT$");
    recording::deliver_signal_during_read(0, first);
    if (second) {
      recording::deliver_signal_after_work(Service::DosUnsetExceptionHandler,
                                           unset_call, *second);
    }
    char program[] = "piotest";
    char* arguments[] = {program, nullptr};
    recording::run_process([&] { process_run(1, arguments); });
    std::vector<std::string> requests = recording::requests();
    streams_release_all();
    process_release_environment();
    return requests;
  }
};

TEST_F(ProcessSignals, SecondSignalAfterTheGuardsUnsetLeavesTheFirstToEnd) {
  struct Pair {
    const char* name;
    ULONG first;
    ULONG second;
  };
  const Pair cases[] = {
      {"Ctrl+C, then a kill request", XCPT_SIGNAL_INTR, XCPT_SIGNAL_KILLPROC},
      {"a kill request, then Ctrl+Break", XCPT_SIGNAL_KILLPROC,
       XCPT_SIGNAL_BREAK},
  };
  for (const Pair& pair : cases) {
    SCOPED_TRACE(pair.name);
    // Without a second signal: the line read's guard makes the last unset
    // before the raise of the held signal.
    const std::vector<std::string> alone = session(pair.first, std::nullopt, 0);
    const auto raise =
        std::find(alone.begin(), alone.end(), raised(pair.first));
    ASSERT_NE(raise, alone.end());
    ASSERT_EQ(raise[-1], kUnset);
    ASSERT_EQ(raise[1], ended(pair.first));
    const auto guard_unset =
        static_cast<unsigned>(std::count(alone.begin(), raise, kUnset));

    const std::vector<std::string> requests =
        session(pair.first, pair.second, guard_unset);
    // The process's handler dismissed the second: it ends nothing, and the
    // session is the same as without it.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), ended(pair.second)),
              0);
    EXPECT_EQ(requests, alone);
  }
}

}  // namespace
