// SPDX-License-Identifier: MIT
// The time stamp of a timed trace's line (PIOPORT_TRACE_TIME=1), written
// by hand: the line is written with the focus signals held, where nothing
// should take a lock or allocate.
#include "platform/host/trace_stamp.h"

#include <cstdint>
#include <ctime>

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr std::int64_t kNanosecondsPerMicrosecond = 1000;
constexpr int kStampDecimals = 6;

}  // namespace

std::size_t trace_stamp(const timespec& started, const timespec& now,
                        char (&stamp)[kTraceStampSize]) {
  std::int64_t elapsed =
      (static_cast<std::int64_t>(now.tv_sec) - started.tv_sec) *
          kNanosecondsPerSecond +
      (now.tv_nsec - started.tv_nsec);
  if (elapsed < 0) {
    elapsed = 0;
  }
  auto seconds = static_cast<std::uint64_t>(elapsed / kNanosecondsPerSecond);
  auto micros = static_cast<std::uint64_t>((elapsed % kNanosecondsPerSecond) /
                                           kNanosecondsPerMicrosecond);
  // Written backwards from the space at the end, then moved to the front.
  std::size_t at = kTraceStampSize;
  stamp[--at] = ' ';
  for (int i = 0; i < kStampDecimals; ++i, micros /= 10) {
    stamp[--at] = static_cast<char>('0' + micros % 10);
  }
  stamp[--at] = '.';
  do {
    stamp[--at] = static_cast<char>('0' + seconds % 10);
    seconds /= 10;
  } while (seconds != 0);
  const std::size_t size = kTraceStampSize - at;
  for (std::size_t i = 0; i < size; ++i) {
    stamp[i] = stamp[at + i];
  }
  return size;
}
