// SPDX-License-Identifier: MIT
// Standard handles that another program left in non-blocking mode behave as
// blocking ones: a read waits for the next line, a write delivers every
// byte to a slow reader, and a signal still abandons a waiting read.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/console_texts.h"
#include "tests/support/scratch_directory.h"
#include "trace_lines.h"

namespace {

Launch nonblocking_pipes() {
  Launch launch;
  launch.input = InputKind::pipe;
  launch.output = OutputKind::pipe;
  launch.nonblocking = true;
  return launch;
}

TEST(NonBlockingStandardHandle, ReadWaitsForTheNextLine) {
  ScratchDirectory scratch;
  Child child;
  ASSERT_TRUE(child_start(nonblocking_pipes(), scratch.path, &child));
  ASSERT_TRUE(child_wait_for_output(&child, "command: "));
  ASSERT_TRUE(child_wait_until_waiting(&child));
  ASSERT_TRUE(child_give(&child, "r\n"));
  ASSERT_TRUE(child_wait_for_output(&child, crlf("echo read: 7f\n\ncommand: ")))
      << child.output_so_far;
  Outcome outcome = child_finish(&child, true);

  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output, session_output({kReadStatus7f, kQuitClosed}));
}

TEST(NonBlockingStandardHandle, WriteDeliversEveryByteToASlowReader) {
  ScratchDirectory scratch;
  std::string commands;
  std::vector<std::string> responses;
  for (int i = 0; i < 4000; ++i) {
    commands += "r\n";
    responses.emplace_back(kReadStatus7f);
  }
  responses.emplace_back(kQuitClosed);
  Launch launch = from_file(commands);
  launch.output = OutputKind::pipe;
  launch.nonblocking = true;
  Child child;
  ASSERT_TRUE(child_start(launch, scratch.path, &child));
  ASSERT_TRUE(child_wait_until_output_blocked(&child));
  Outcome outcome = child_finish(&child, false);

  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_TRUE(outcome.output == session_output(responses))
      << outcome.output.size() << " bytes arrived";
}

TEST(NonBlockingStandardHandle, SignalStillAbandonsTheWaitingRead) {
  ScratchDirectory scratch;
  Child child;
  ASSERT_TRUE(child_start(nonblocking_pipes(), scratch.path, &child));
  ASSERT_TRUE(child_wait_for_output(&child, "command: "));
  ASSERT_TRUE(child_wait_until_waiting(&child));
  child_send_signal(&child, SIGTERM);
  Outcome outcome = child_finish(&child, false);

  EXPECT_TRUE(ended_by_signal(outcome, SIGTERM));
  EXPECT_EQ(requests_on(outcome.trace, 0, {"DosRead"}),
            Trace{"DosRead h=0 n=4096 -> rc=95 actual=0"});
}

}  // namespace
