// SPDX-License-Identifier: MIT
// The one translation of host errors (errno values) into OS/2 return codes,
// shared by every service of the Linux host and by the drivers.
#pragma once

#include "platform/os2.h"

// Some errors read differently depending on the request that met them.
enum class HostRequest {
  other,
  read,
  write,
  // DosOpen of a file that must already exist.
  open_existing,
};

APIRET os2_error_from_errno(int error,
                            HostRequest request = HostRequest::other);

// A read or write that failed on `descriptor`. The host also says EBADF for
// an open handle used against its access, which OS/2 calls access denied.
APIRET os2_transfer_error(int error, int descriptor, HostRequest request);
