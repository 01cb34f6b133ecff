// SPDX-License-Identifier: MIT
// A program started without standard input or standard output still owns
// handles 0 and 1: the device opens on a handle of its own, nothing meant
// for the console reaches the driver, and a closed input ends the session
// as its end would.
#include <gtest/gtest.h>

#include <string>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/console_texts.h"
#include "trace_lines.h"

namespace {

// The device's requests of a session of r, 1 and q, and nothing else.
const std::vector<std::string> kDeviceRequests = {
    "DosQueryHType h={dev} -> rc=0 type=0x1 attr=0x0",
    "DosRead h={dev} n=4096 -> rc=0 actual=1",
    "DosWrite h={dev} n=1 -> rc=0 actual=1",
    "DosClose h={dev} -> rc=0",
};

TEST(ClosedStandardHandle, ClosedOutputKeepsTheConsoleTextAwayFromTheDevice) {
  Launch launch;
  launch.input = InputKind::pipe;
  launch.input_pieces = {"r\n1\nq\n"};
  launch.output = OutputKind::closed;
  Outcome outcome = run_program(launch);

  EXPECT_TRUE(exited_with(outcome, 0));
  const long device = device_handle(outcome.trace);
  EXPECT_GT(device, 2);
  EXPECT_TRUE(lines_match(
      kDeviceRequests,
      requests_on(without_exception_handling(outcome.trace), device), device));
  // Every write of the console text was refused.
  for (const std::string& line : requests_on(outcome.trace, 1, {"DosWrite"})) {
    EXPECT_NE(return_code_of(line), 0) << line;
  }
}

TEST(ClosedStandardHandle, ClosedInputEndsTheSessionAtTheFirstPrompt) {
  Launch launch;
  launch.input = InputKind::closed;
  Outcome outcome = run_program(launch);

  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output, session_output({kQuitClosed}));
  const long device = device_handle(outcome.trace);
  EXPECT_GT(device, 2);
  Trace reads = requests_on(outcome.trace, 0, {"DosRead"});
  ASSERT_EQ(reads.size(), 1U);
  EXPECT_NE(return_code_of(reads.front()), 0);
  EXPECT_TRUE(requests_on(outcome.trace, device, {"DosRead"}).empty());
}

}  // namespace
