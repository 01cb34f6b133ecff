// SPDX-License-Identifier: MIT
// Runs short of memory: each host allocation of a session made to fail in
// turn (alone, and together with every later one), and the whole process
// under an address-space limit just too small for it. Whatever fails, the
// run ends by exit with status 0, 1 or 8, never by a signal, and standard
// output is a prefix of a transcript the console writes; when the platform
// itself cannot start, exactly 8 with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/console_texts.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr char kSanitizedReason[] =
    "AddressSanitizer's allocator cannot be replaced by a preloaded one, and "
    "it reserves more address space than any limit here leaves";

constexpr char kCommands[] = "r\nq\n";

long line_count(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

std::string whole_session() {
  return session_output({kReadStatus7f, kQuitClosed});
}

testing::AssertionResult ended_within_the_rules(const Outcome& outcome) {
  if (!outcome.finished || !outcome.exited) {
    return testing::AssertionFailure()
           << "ended by signal " << outcome.signal << ": " << outcome.error;
  }
  const int status = outcome.exit_status;
  if (status != 0 && status != 1 && status != 8) {
    return testing::AssertionFailure()
           << "exit status " << status << ": " << outcome.error;
  }
  if (!whole_session().starts_with(outcome.output) &&
      !open_failed_output().starts_with(outcome.output)) {
    return testing::AssertionFailure()
           << "output beyond the transcripts: " << outcome.output;
  }
  if (status == 8 &&
      (!outcome.output.empty() || line_count(outcome.error) > 1)) {
    return testing::AssertionFailure()
           << "start-up failed after output or with more than one line: "
           << outcome.output << outcome.error;
  }
  return testing::AssertionSuccess();
}

struct FailureMode {
  const char* name;
  // The failing allocator's setting that takes the allocation's number.
  const char* variable;
};

void PrintTo(const FailureMode& mode, std::ostream* out) { *out << mode.name; }

class EachHostAllocation : public testing::TestWithParam<FailureMode> {};

TEST_P(EachHostAllocation, FailingEndsTheRunWithinTheRules) {
  if (kSanitized) {
    GTEST_SKIP() << kSanitizedReason;
  }
  // Far more than a session allocates: reaching it means the failing
  // allocator never stopped failing.
  constexpr unsigned kTooMany = 5000;
  unsigned platform_not_started = 0;
  unsigned allocation = 1;
  for (; allocation < kTooMany; ++allocation) {
    ScratchDirectory scratch;
    const std::filesystem::path marker = scratch.path / "allocation-failed";
    Outcome outcome = run_program(
        from_file(kCommands, {{"LD_PRELOAD", PIOTEST_FAILING_ALLOCATOR},
                              {GetParam().variable, std::to_string(allocation)},
                              {"PIOTEST_ALLOCATION_FAILED", marker.string()}}),
        scratch.path);
    ASSERT_TRUE(ended_within_the_rules(outcome))
        << "allocation " << allocation << " failed";
    // Every started platform traces start-up's heap first; without a line
    // the platform could not start, and every request answered "not enough
    // memory": status 8 and not a byte anywhere.
    if (outcome.trace.empty()) {
      ++platform_not_started;
      EXPECT_TRUE(exited_with(outcome, 8))
          << "allocation " << allocation << " failed";
      EXPECT_EQ(outcome.output, "") << "allocation " << allocation;
      EXPECT_EQ(outcome.error, "") << "allocation " << allocation;
    }
    // A line the trace had no memory for is still there, as a stand-in.
    for (const std::string& line : outcome.trace) {
      EXPECT_TRUE(line.starts_with("Dos") ||
                  line == "(no memory for this request's line)")
          << line;
    }
    if (!std::filesystem::exists(marker)) {
      // Past the session's last allocation: nothing failed.
      EXPECT_TRUE(exited_with(outcome, 0));
      EXPECT_EQ(outcome.output, whole_session());
      break;
    }
  }
  EXPECT_GT(allocation, 1u) << "the session allocated nothing";
  EXPECT_LT(allocation, kTooMany);
  EXPECT_GT(platform_not_started, 0u)
      << "no allocation failed while the platform started";
}

INSTANTIATE_TEST_SUITE_P(
    , EachHostAllocation,
    testing::Values(FailureMode{"Alone", "PIOTEST_FAIL_ALLOCATION"},
                    FailureMode{"WithEveryLaterOne",
                                "PIOTEST_FAIL_ALLOCATIONS_FROM"}),
    RowName());

constexpr unsigned long kPage = 4096;

// The program could not even be loaded (the loader, or the launcher when
// exec itself failed, exits with 127): not piotest's to answer for.
bool not_loaded(const Outcome& outcome) {
  return outcome.exited && outcome.exit_status == 127 && outcome.output.empty();
}

// Limits from the smallest at which the session runs to its end downwards,
// a page at a time, until the program cannot be loaded: each ends within
// the rules, and among them is start-up that found its heap but not the
// rest of its memory, with status 8 and one line.
TEST(AddressSpaceLimit, JustTooSmallEndsStartUpWithEightAndOneLine) {
  if (kSanitized) {
    GTEST_SKIP() << kSanitizedReason;
  }
  // No trace: the platform's settings and trace text are left out of what
  // must fit.
  Launch launch = from_file(kCommands);
  launch.trace = false;
  auto run_under = [&launch](unsigned long pages) {
    launch.address_space_limit = pages * kPage;
    return run_program(launch);
  };
  unsigned long too_small = 256;  // 1 MB
  unsigned long enough = 262144;  // 1 GB
  ASSERT_TRUE(not_loaded(run_under(too_small)));
  ASSERT_TRUE(exited_with(run_under(enough), 0));
  while (enough - too_small > 1) {
    const unsigned long middle = too_small + (enough - too_small) / 2;
    Outcome outcome = run_under(middle);
    (outcome.exited && outcome.exit_status == 0 ? enough : too_small) = middle;
  }
  bool startup_failure_told = false;
  constexpr unsigned long kMostPages = 256;
  for (unsigned long pages = enough - 1; pages + kMostPages > enough; --pages) {
    Outcome outcome = run_under(pages);
    if (not_loaded(outcome)) {
      break;
    }
    EXPECT_TRUE(ended_within_the_rules(outcome)) << pages << " pages";
    if (outcome.exited && outcome.exit_status == 8 &&
        line_count(outcome.error) == 1) {
      startup_failure_told = true;
    }
  }
  EXPECT_TRUE(startup_failure_told);
}

}  // namespace
