// SPDX-License-Identifier: MIT
// A point in time some milliseconds ahead, on the monotonic clock, for the
// drivers' bounded waits.
#pragma once

#include <cstdint>
#include <ctime>

class Deadline {
 public:
  explicit Deadline(int milliseconds) : end_(now() + milliseconds) {}

  // What is left, 0 once the deadline has passed; for poll(2).
  int remaining_milliseconds() const {
    std::int64_t left = end_ - now();
    return left > 0 ? static_cast<int>(left) : 0;
  }
  bool passed() const { return now() >= end_; }

 private:
  static std::int64_t now() {
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    return static_cast<std::int64_t>(clock.tv_sec) * 1000 +
           clock.tv_nsec / 1000000;
  }

  std::int64_t end_;
};
