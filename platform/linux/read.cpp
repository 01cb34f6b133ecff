// SPDX-License-Identifier: MIT
// DosRead: one host read, or the driver's answer on the port device. A
// read that a signal interrupts ends with ERROR_INTERRUPT, since the
// platform's signal handlers do not restart it.
#include <unistd.h>

#include <cerrno>

#include "platform/linux/device_namespace.h"
#include "platform/linux/handle_wait.h"
#include "platform/linux/host_error.h"
#include "platform/linux/host_handle.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/shared/request_text.h"

namespace {

APIRET read_handle(HFILE handle, PVOID buffer, ULONG size, ULONG* actual) {
  const HostHandle host = host_handle(handle);
  const int descriptor = host.descriptor;
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  if (PortDriver* driver = host.driver) {
    return driver->read(buffer, size, actual);
  }
  ssize_t got = read(descriptor, buffer, size);
  while (got < 0 && errno != EINTR &&
         waited_until_ready(descriptor, errno, true)) {
    got = read(descriptor, buffer, size);
  }
  if (got < 0) {
    return os2_transfer_error(errno, descriptor, HostRequest::read);
  }
  *actual = static_cast<ULONG>(got);
  return NO_ERROR;
}

}  // namespace

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
  ULONG actual = 0;
  const APIRET rc = serve(
      Service::DosRead,
      [&] { return read_handle(hFile, pBuffer, cbRead, &actual); },
      [&](APIRET code) {
        return request_text::read(hFile, cbRead, code, actual);
      });
  if (pcbActual != nullptr) {
    *pcbActual = actual;
  }
  return rc;
}
