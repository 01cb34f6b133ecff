// SPDX-License-Identifier: MIT
// The drivers' deadline: a wait bounded by it never ends before the bound,
// at whatever point of a millisecond it was set.
#include "platform/drivers/deadline.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

std::int64_t monotonic_nanoseconds() {
  timespec clock{};
  clock_gettime(CLOCK_MONOTONIC, &clock);
  return static_cast<std::int64_t>(clock.tv_sec) * 1000000000 + clock.tv_nsec;
}

constexpr int kBound = 2;
constexpr std::int64_t kBoundNanoseconds = kBound * 1000000;

// Each row set at a point of a millisecond of its own: a deadline cut to
// whole milliseconds passes up to one early in nearly all of them.
TEST(Deadline, PassesNoSoonerThanItsBound) {
  for (int row = 0; row < 20; ++row) {
    const std::int64_t set = monotonic_nanoseconds();
    const Deadline deadline(kBound);
    while (!deadline.passed()) {
    }
    EXPECT_GE(monotonic_nanoseconds() - set, kBoundNanoseconds) << row;
  }
}

// A wait of what is left, in whole milliseconds, ends once it has passed:
// what is left is rounded up.
TEST(Deadline, AWaitOfWhatIsLeftEndsPastIt) {
  for (int row = 0; row < 20; ++row) {
    const Deadline deadline(kBound);
    poll(nullptr, 0, deadline.remaining_milliseconds());
    EXPECT_TRUE(deadline.passed()) << row;
    EXPECT_EQ(deadline.remaining_milliseconds(), 0) << row;
  }
}

}  // namespace
