// SPDX-License-Identifier: MIT
// DosRead: one host read, or the driver's answer on the port device. A
// read that a signal interrupts ends with ERROR_INTERRUPT, since the
// platform's signal handlers do not restart it.
#include <unistd.h>

#include <cerrno>

#include "platform/linux/device_namespace.h"
#include "platform/linux/host_error.h"
#include "platform/linux/host_handle.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/request_text.h"

namespace {

APIRET read_handle(HFILE handle, PVOID buffer, ULONG size, ULONG* actual) {
  int descriptor = descriptor_of(handle);
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  if (PortDriver* driver = driver_of_handle(descriptor)) {
    return driver->read(buffer, size, actual);
  }
  ssize_t got = read(descriptor, buffer, size);
  if (got < 0) {
    return os2_transfer_error(errno, descriptor, HostRequest::read);
  }
  *actual = static_cast<ULONG>(got);
  return NO_ERROR;
}

}  // namespace

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
  ULONG actual = 0;
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosRead, &rc)) {
    rc = read_handle(hFile, pBuffer, cbRead, &actual);
  }
  if (pcbActual != nullptr) {
    *pcbActual = actual;
  }
  trace_request([=] { return request_text::read(hFile, cbRead, rc, actual); });
  return rc;
}
