// SPDX-License-Identifier: MIT
#include "platform/drivers/device_file.h"

#include <fcntl.h>
#include <unistd.h>

int keep_clear_of_console(int opened) {
  int moved = fcntl(opened, F_DUPFD_CLOEXEC, kFirstPlatformDescriptor);
  if (moved < 0) {
    // A low descriptor still works; only the numbering is less tidy.
    return opened;
  }
  ::close(opened);
  return moved;
}
