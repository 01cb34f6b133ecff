// SPDX-License-Identifier: MIT
// Ctrl+C at a random moment around the read of a command line, on inputs
// that stay quiet afterwards: whenever it lands (while the command runs,
// just before the read begins to wait, or during the wait), the process
// ends by it. A signal that the read missed would leave it waiting for
// ever, until the time limit.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <random>
#include <string>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr std::size_t kRuns = 300;

struct QuietInput {
  InputKind kind;
  bool nonblocking;
};

constexpr QuietInput kInputs[] = {{InputKind::pipe, false},
                                  {InputKind::pipe, true},
                                  {InputKind::terminal, false},
                                  {InputKind::terminal, true}};

// Whether the signal came after the command had ended: the next read had
// begun, since a line read writes out the prompt first.
bool landed_at_the_next_read(const std::string& output) {
  return output.find("command: ") != output.rfind("command: ");
}

// Sleeping would miss by the timer's slack; the delays are microseconds.
void spin_for(std::chrono::nanoseconds delay) {
  const auto until = std::chrono::steady_clock::now() + delay;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// The runs gather where the command ends and the next read begins, where a
// signal can come between the read's last look and its wait: each input
// keeps a delay that moves later after a signal that landed too early and
// earlier after one that landed in the read, and every run adds a random
// offset to it. Without a trace, whose writes would spread the moments.
TEST(SignalAtARandomMoment, AroundTheReadAlwaysEndsTheProcess) {
  const bool terminals = terminals_available();
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> offset(-10000, 10000);  // nanoseconds
  std::chrono::nanoseconds delay[std::size(kInputs)];
  std::fill(std::begin(delay), std::end(delay), std::chrono::microseconds(50));
  constexpr std::chrono::nanoseconds kStep = std::chrono::microseconds(2);
  ScratchDirectory scratch;
  for (std::size_t run = 0; run < kRuns; ++run) {
    const std::size_t which = run % std::size(kInputs);
    const QuietInput& input = kInputs[which];
    if (input.kind == InputKind::terminal && !terminals) {
      continue;
    }
    Launch launch;
    launch.input = input.kind;
    launch.nonblocking = input.nonblocking;
    launch.output = OutputKind::pipe;
    launch.end_input = false;
    launch.trace = false;
    Child child;
    ASSERT_TRUE(child_start(launch, scratch.path, &child));
    ASSERT_TRUE(child_wait_for_output(&child, "command: "))
        << child.output_so_far;
    const std::chrono::nanoseconds wait =
        std::max(std::chrono::nanoseconds(0),
                 delay[which] + std::chrono::nanoseconds(offset(random)));
    // Handed over without waiting for the read, so that the signal may
    // come before, during or after it.
    ASSERT_EQ(write(child.input, "r\n", 2), 2);
    spin_for(wait);
    child_send_signal(&child, SIGINT);
    const Outcome outcome = child_finish(&child, false);

    SCOPED_TRACE("run " + std::to_string(run) + ", signal after " +
                 std::to_string(wait.count()) + " ns");
    ASSERT_TRUE(outcome.finished) << "still waiting";
    ASSERT_TRUE(ended_by_signal(outcome, SIGINT));
    delay[which] += landed_at_the_next_read(outcome.output) ? -kStep : kStep;
  }
}

}  // namespace
