// SPDX-License-Identifier: MIT
#include "platform/drivers/device_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace {

// Above any handle a test session or the console would reach.
constexpr int kFirstDeviceDescriptor = 100;

}  // namespace

int keep_clear_of_console(int opened) {
  int moved = fcntl(opened, F_DUPFD_CLOEXEC, kFirstDeviceDescriptor);
  if (moved < 0) {
    // A low descriptor still works; only the numbering is less tidy.
    return opened;
  }
  ::close(opened);
  return moved;
}

void OpenFailureReport::report(const std::string& path, int error,
                               const char* detail) {
  if (error == reported_error_) {
    return;
  }
  reported_error_ = error;
  char prefix[] = "piotest: ";
  char separator[] = ": ";
  char line_end[] = "\n";
  char* reason = std::strerror(error);
  iovec pieces[] = {{prefix, sizeof prefix - 1},
                    {const_cast<char*>(path.data()), path.size()},
                    {separator, sizeof separator - 1},
                    {reason, std::strlen(reason)},
                    {const_cast<char*>(detail), std::strlen(detail)},
                    {line_end, 1}};
  ssize_t ignored = ::writev(STDERR_FILENO, pieces, 6);
  (void)ignored;
}
