// SPDX-License-Identifier: MIT
#include "platform/drivers/device_file.h"

#include <fcntl.h>
#include <unistd.h>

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
