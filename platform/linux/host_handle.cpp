// SPDX-License-Identifier: MIT
#include "platform/linux/host_handle.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "platform/linux/device_namespace.h"
#include "platform/linux/host_error.h"
#include "platform/linux/platform_state.h"
#include "platform/linux/standard_handles.h"

HostHandle host_handle(HFILE handle) {
  const PlatformState& state = platform();
  if (handle > INT_MAX ||
      (handle < kStandardHandles && state.standard_closed[handle]) ||
      static_cast<int>(handle) == state.trace_descriptor) {
    return {-1, nullptr};
  }
  const int descriptor = static_cast<int>(handle);
  return {descriptor, driver_of_handle(descriptor)};
}

APIRET host_handle_type(HFILE handle, ULONG* type) {
  *type = HANDTYPE_FILE;
  const HostHandle host = host_handle(handle);
  const int descriptor = host.descriptor;
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  if (host.driver != nullptr) {
    *type = HANDTYPE_DEVICE;
    return NO_ERROR;
  }
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    return os2_error_from_errno(errno);
  }
  if (S_ISCHR(status.st_mode)) {
    *type = HANDTYPE_DEVICE;
  } else if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    *type = HANDTYPE_PIPE;
  }
  // Regular files, and anything else, count as files.
  return NO_ERROR;
}
