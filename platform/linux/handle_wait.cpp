// SPDX-License-Identifier: MIT
#include "platform/linux/handle_wait.h"

#include <poll.h>

#include <cerrno>

#include "platform/linux/standard_handles.h"

bool waited_until_ready(int descriptor, int error, bool for_reading) {
  if ((error != EAGAIN && error != EWOULDBLOCK) || descriptor < 0 ||
      descriptor >= kStandardHandles) {
    return false;
  }
  pollfd watched{descriptor, static_cast<short>(for_reading ? POLLIN : POLLOUT),
                 0};
  // Readiness, a hang-up or an error all end the wait: the request that
  // follows reports which.
  for (;;) {
    if (poll(&watched, 1, -1) >= 0 || errno != EINTR) {
      return true;
    }
    if (for_reading) {
      return false;
    }
  }
}
