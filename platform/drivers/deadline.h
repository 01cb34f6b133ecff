// SPDX-License-Identifier: MIT
// A point in time some milliseconds ahead, on the monotonic clock, for the
// drivers' bounded waits. It keeps the clock's nanoseconds: a wait told
// what is left never ends before the point, as one cut to whole
// milliseconds could by up to one.
#pragma once

#include <cstdint>
#include <ctime>

class Deadline {
 public:
  explicit Deadline(int milliseconds)
      : end_(now() +
             static_cast<std::int64_t>(milliseconds) * kPerMillisecond) {}

  // What is left, 0 once the deadline has passed; rounded up, so that a
  // wait of this long ends at the deadline or after it.
  int remaining_milliseconds() const {
    const std::int64_t left = remaining_nanoseconds();
    return static_cast<int>((left + kPerMillisecond - 1) / kPerMillisecond);
  }
  // What is left in nanoseconds, 0 once the deadline has passed.
  std::int64_t remaining_nanoseconds() const {
    const std::int64_t left = end_ - now();
    return left > 0 ? left : 0;
  }
  bool passed() const { return now() >= end_; }

 private:
  static constexpr std::int64_t kPerMillisecond = 1000000;
  static constexpr std::int64_t kPerSecond = 1000000000;

  static std::int64_t now() {
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    return static_cast<std::int64_t>(clock.tv_sec) * kPerSecond + clock.tv_nsec;
  }

  std::int64_t end_;
};
