// SPDX-License-Identifier: MIT
// DosSetFilePtr on a host descriptor. Devices and pipes cannot be moved.
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/linux/device_namespace.h"
#include "platform/linux/host_error.h"
#include "platform/linux/host_handle.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/request_text.h"

namespace {

APIRET move_file_pointer(HFILE handle, LONG offset, ULONG method,
                         ULONG* position) {
  int descriptor = descriptor_of(handle);
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  int whence = SEEK_SET;
  switch (method) {
    case FILE_BEGIN:
      whence = SEEK_SET;
      break;
    case FILE_CURRENT:
      whence = SEEK_CUR;
      break;
    case FILE_END:
      whence = SEEK_END;
      break;
    default:
      return ERROR_INVALID_FUNCTION;
  }
  if (driver_of_handle(descriptor) != nullptr) {
    return ERROR_SEEK_ON_DEVICE;
  }
  off_t moved = lseek(descriptor, offset, whence);
  if (moved < 0) {
    // With a valid origin the host refuses only a place before the start.
    return errno == EINVAL ? ERROR_NEGATIVE_SEEK : os2_error_from_errno(errno);
  }
  if (moved > static_cast<off_t>(UINT32_MAX)) {
    return ERROR_INVALID_PARAMETER;
  }
  *position = static_cast<ULONG>(moved);
  return NO_ERROR;
}

}  // namespace

APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual) {
  ULONG position = 0;
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosSetFilePtr, &rc)) {
    rc = move_file_pointer(hFile, ib, method, &position);
  }
  if (ibActual != nullptr) {
    *ibActual = position;
  }
  trace_request([=] {
    return request_text::set_file_ptr(hFile, ib, method, rc, position);
  });
  return rc;
}
