// SPDX-License-Identifier: MIT
#include "platform/linux/standard_handles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A path-only descriptor on the root directory: it exists on every host
// and cannot carry a byte in either direction.
bool put_placeholder(int descriptor) {
  int placeholder = open("/", O_PATH | O_CLOEXEC);
  if (placeholder < 0) {
    return false;
  }
  if (placeholder == descriptor) {
    return true;
  }
  bool moved = dup3(placeholder, descriptor, O_CLOEXEC) == descriptor;
  close(placeholder);
  return moved;
}

}  // namespace

void standard_handles_reserve(bool closed[kStandardHandles]) {
  for (int descriptor = 0; descriptor < kStandardHandles; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) {
      // Even without a placeholder the handle counts as closed.
      put_placeholder(descriptor);
      closed[descriptor] = true;
    }
  }
}

APIRET standard_handle_close(int descriptor, bool closed[kStandardHandles]) {
  if (closed[descriptor]) {
    return ERROR_INVALID_HANDLE;
  }
  if (!put_placeholder(descriptor)) {
    close(descriptor);
  }
  closed[descriptor] = true;
  return NO_ERROR;
}
