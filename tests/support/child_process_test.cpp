// SPDX-License-Identifier: MIT
// The start of a child, as the contract suite and the signal sweep use it:
// what the child said and how it ended reach the test, a fault included,
// and a later child of the same test takes the path the test took.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

namespace {

TEST(ChildProcess, StatusAndWhatItSaidReachTheTest) {
  const ChildEnd end = run_in_child([] {
    child_say("one\n");
    child_say("two\n");
  });
  EXPECT_EQ(end.status, std::optional<int>(0));
  EXPECT_EQ(end.said, "one\ntwo\n");
}

// A test program that faults is seen ending without a status, so the row
// that started it fails: no debugger or handler turns the fault into an
// exit.
TEST(ChildProcess, FaultEndsTheChildWithoutAStatus) {
  const ChildEnd end = run_in_child([] { __builtin_trap(); });
  EXPECT_EQ(end.status, std::nullopt);
  EXPECT_NE(end.ended_by, "");
  EXPECT_EQ(end.said, "");
}

// The second child's body is built from what the first said, as the signal
// sweep's are from its clean run.
TEST(ChildProcess, LaterChildSeesWhatTheEarlierOnesSaid) {
  const ChildEnd first = run_in_child([] { child_say("first"); });
  const ChildEnd second =
      run_in_child([&] { child_say(first.said + " then second"); });
  EXPECT_EQ(second.said, "first then second");
  EXPECT_EQ(second.status, std::optional<int>(0));
}

}  // namespace
