// SPDX-License-Identifier: MIT
// DosWrite: host writes until every byte is taken or the host refuses, or
// the driver's answer on the port device. Bytes taken before a refusal
// count, with NO_ERROR, as OS/2 reports a short write.
#include <unistd.h>

#include <cerrno>

#include "platform/linux/device_namespace.h"
#include "platform/linux/host_error.h"
#include "platform/linux/host_handle.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/request_text.h"

namespace {

APIRET write_handle(HFILE handle, const VOID* bytes, ULONG size,
                    ULONG* actual) {
  int descriptor = descriptor_of(handle);
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  if (PortDriver* driver = driver_of_handle(descriptor)) {
    return driver->write(bytes, size, actual);
  }
  const char* next = static_cast<const char*>(bytes);
  ULONG written = 0;
  do {
    ssize_t taken = write(descriptor, next + written, size - written);
    if (taken < 0) {
      if (written > 0) {
        break;
      }
      return os2_transfer_error(errno, descriptor, HostRequest::write);
    }
    if (taken == 0) {
      break;
    }
    written += static_cast<ULONG>(taken);
  } while (written < size);
  *actual = written;
  return NO_ERROR;
}

}  // namespace

APIRET DosWrite(HFILE hFile, const VOID* pBuffer, ULONG cbWrite,
                PULONG pcbActual) {
  ULONG actual = 0;
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosWrite, &rc)) {
    rc = write_handle(hFile, pBuffer, cbWrite, &actual);
  }
  if (pcbActual != nullptr) {
    *pcbActual = actual;
  }
  trace_request(
      [=] { return request_text::write(hFile, cbWrite, rc, actual); });
  return rc;
}
