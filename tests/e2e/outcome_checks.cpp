// SPDX-License-Identifier: MIT
#include "outcome_checks.h"

#include <string.h>

namespace {

std::string how_it_ended(const Outcome& outcome) {
  if (!outcome.finished) {
    return "still running at the time limit";
  }
  if (outcome.exited) {
    return "exit status " + std::to_string(outcome.exit_status);
  }
  return "signal " + std::to_string(outcome.signal) + " (" +
         strsignal(outcome.signal) + ")";
}

}  // namespace

testing::AssertionResult exited_with(const Outcome& outcome, int status) {
  if (outcome.finished && outcome.exited && outcome.exit_status == status) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "expected exit status " << status << ", got "
         << how_it_ended(outcome) << "; standard error: " << outcome.error;
}

testing::AssertionResult ended_by_signal(const Outcome& outcome, int signal) {
  if (outcome.finished && !outcome.exited && outcome.signal == signal) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "expected the end by signal " << signal << " (" << strsignal(signal)
         << "), got " << how_it_ended(outcome);
}
