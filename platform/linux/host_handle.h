// SPDX-License-Identifier: MIT
// The one table from a program's handle to what it is on the host: OS/2
// handles are host descriptors, used as they are, and a descriptor open on
// "PIOPORT$" is served by the port driver. Every service looks its handle
// up here once.
#pragma once

#include "platform/drivers/port_driver.h"
#include "platform/os2.h"

struct HostHandle {
  // -1 when the handle is not the program's: no descriptor can have that
  // number, a standard handle is closed (its number is held by a
  // placeholder), or the descriptor is the platform's own trace.
  int descriptor;
  // The driver when the handle is open on the port device, else null.
  PortDriver* driver;
};

HostHandle host_handle(HFILE handle);

// The one question the host answers about what a handle is: HANDTYPE_FILE,
// HANDTYPE_DEVICE or HANDTYPE_PIPE, with NO_ERROR; or ERROR_INVALID_HANDLE.
APIRET host_handle_type(HFILE handle, ULONG* type);
