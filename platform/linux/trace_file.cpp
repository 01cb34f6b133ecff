// SPDX-License-Identifier: MIT
// The trace file of PIOPORT_TRACE: opened at start-up out of the program's
// way, then one line per request, each started with its time stamp when
// PIOPORT_TRACE_TIME=1.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <csignal>

#include "platform/drivers/device_file.h"
#include "platform/linux/host.h"
#include "platform/shared/request_text.h"

// From kFirstPlatformDescriptor down, the first number at or above which
// one is free. Under a limit so low that none is free above it, it stays
// where it was opened; only its number is then in the program's way.
int move_platform_descriptor_high(int opened) {
  rlimit handles{};
  int top = kFirstPlatformDescriptor;
  if (getrlimit(RLIMIT_NOFILE, &handles) == 0 &&
      handles.rlim_cur < static_cast<rlim_t>(kFirstPlatformDescriptor) + 1) {
    top = static_cast<int>(handles.rlim_cur) - 1;
  }
  for (int lowest = top; lowest > opened; --lowest) {
    const int moved = fcntl(opened, F_DUPFD_CLOEXEC, lowest);
    if (moved >= 0) {
      close(opened);
      return moved;
    }
  }
  return opened;
}

// Appending, so that each line lands at the end even when another process
// writes to the same file.
int open_trace(const std::string& path) {
  const int opened = open(
      path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (opened < 0) {
    return -1;
  }
  return move_platform_descriptor_high(opened);
}

namespace {

// One writev, so that the stamp, the line and its end arrive together and
// nothing has to be allocated to join them. Only a traced request gets
// here. The clock is read as the line is written, just after its request
// returned; on Linux CLOCK_MONOTONIC is read without a system call.
void write_trace(const char* text, std::size_t size) {
  const PlatformState& state = platform();
  char stamp[kTraceStampSize];
  std::size_t stamp_size = 0;
  if (state.trace_timed) {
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

void trace_line(const std::string& line) {
  write_trace(line.data(), line.size());
}

void trace_line_lost() {
  static constexpr char kLost[] = "(no memory for this request's line)";
  write_trace(kLost, sizeof kLost - 1);
}

template <typename MakeLine>
void trace_made_line(MakeLine make_line) noexcept {
  sigset_t before;
  hold_focus_signals(&before);
  try {
    trace_line(make_line());
  } catch (...) {
    trace_line_lost();
  }
  release_focus_signals(&before);
}

}  // namespace

void trace_request(const RequestRecord& request) noexcept {
  trace_made_line([&] { return request_line(request); });
}

void trace_exit(ULONG action, ULONG result) noexcept {
  trace_made_line([=] { return request_text::exit(action, result); });
}
