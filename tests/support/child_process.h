// SPDX-License-Identifier: MIT
// A part of a test that runs in a process of its own: one that ends the
// process, or leaves in it what no later part may meet (a platform started
// afresh, an exit list run, a stream's guards stopped for good). The child
// writes what it found with child_say; the test reads all of it, and how
// the child ended, once it has ended.
//
// On Linux the child is a fork of the test. On Windows it is the test
// program started again for this one test (--gtest_filter), with
// --piotest-child=N naming which of the test's children it is: the test
// runs again from its start, the children before the Nth run as before,
// and the Nth runs its body in place of starting a process. So a test
// takes the same path each time it runs, and a body depends only on what
// the test did before it in its own process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct ChildEnd {
  std::optional<int> status;  // the exit status; none after a signal or fault
  std::string ended_by;       // then which, as "signal 11" or "exception 0x..."
  std::string said;           // everything child_say wrote
};

// Runs body in a child, which ends with status 0 when body returns.
ChildEnd run_in_child(const std::function<void()>& body);

// In a child: text for the test to read.
void child_say(std::string_view text);
