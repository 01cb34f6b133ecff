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
#include "platform/request_text.h"

namespace {

APIRET close_handle(HFILE handle) {
  int descriptor = descriptor_of(handle);
  // The trace's descriptor belongs to the platform, not to the program.
  if (descriptor < 0 || descriptor == platform().trace_descriptor) {
    return ERROR_INVALID_HANDLE;
  }
  if (PortDriver* driver = driver_of_handle(descriptor)) {
    APIRET rc = driver->close();
    if (rc != NO_ERROR) {
      return rc;
    }
    device_handle_closed(descriptor);
  }
  // The descriptor is gone even when close reports an error, except EBADF.
  return close(descriptor) == 0 ? NO_ERROR : os2_error_from_errno(errno);
}

}  // namespace

APIRET DosClose(HFILE hFile) {
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosClose, &rc)) {
    rc = close_handle(hFile);
  }
  trace_request([=] { return request_text::close(hFile, rc); });
  return rc;
}
