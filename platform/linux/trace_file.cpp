// SPDX-License-Identifier: MIT
// The trace file of PIOPORT_TRACE: one line per request, each started with
// its time stamp when PIOPORT_TRACE_TIME=1.
#include "platform/linux/host.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr std::int64_t kNanosecondsPerMicrosecond = 1000;
constexpr int kStampDecimals = 6;

// One writev, so that the stamp, the line and its end arrive together and
// nothing has to be allocated to join them. Only a traced request gets
// here. The clock is read as the line is written, just after its request
// returned; on Linux CLOCK_MONOTONIC is read without a system call.
void write_trace(const char* text, std::size_t size) {
  const PlatformState& state = platform();
  char stamp[kTraceStampSize];
  std::size_t stamp_size = 0;
  if (state.settings.trace_timed) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    stamp_size = trace_stamp(state.started, now, stamp);
  }
  char line_end[] = "\n";
  iovec pieces[] = {
      {stamp, stamp_size}, {const_cast<char*>(text), size}, {line_end, 1}};
  // The trace is a witness, not a request: a failed write changes nothing.
  ssize_t ignored = writev(state.trace_descriptor, pieces, 3);
  (void)ignored;
}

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
  // Written backwards from the space at the end.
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

void trace_line(const std::string& line) {
  write_trace(line.data(), line.size());
}

void trace_line_lost() {
  static constexpr char kLost[] = "(no memory for this request's line)";
  write_trace(kLost, sizeof kLost - 1);
}
