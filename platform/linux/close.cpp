// SPDX-License-Identifier: MIT
// DosClose: the driver first on a device handle, then the descriptor. A
// device whose driver refuses the close stays open, so it can be tried
// again.
#include <unistd.h>

#include <cerrno>

#include "platform/linux/device_namespace.h"
#include "platform/linux/host_error.h"
#include "platform/linux/host_handle.h"
#include "platform/linux/platform_state.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/shared/request_text.h"

namespace {

APIRET close_handle(HFILE handle) {
  const HostHandle host = host_handle(handle);
  const int descriptor = host.descriptor;
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  if (PortDriver* driver = host.driver) {
    APIRET rc = driver->close();
    if (rc != NO_ERROR) {
      return rc;
    }
    device_handle_closed(descriptor);
  }
  if (descriptor < kStandardHandles) {
    return standard_handle_close(descriptor, platform().standard_closed);
  }
  // The descriptor is gone even when close reports an error, except EBADF.
  return close(descriptor) == 0 ? NO_ERROR : os2_error_from_errno(errno);
}

}  // namespace

APIRET DosClose(HFILE hFile) {
  return serve(
      Service::DosClose, [&] { return close_handle(hFile); },
      [&](APIRET rc) { return request_text::close(hFile, rc); });
}
