// SPDX-License-Identifier: MIT
// The in-process devices: "PIOPORT$" served by the driver that the settings
// chose. Each open handle on it is a real descriptor (on /dev/null, so that
// its number is unique among the process's handles) that this table ties to
// the driver.
#pragma once

#include "platform/drivers/port_driver.h"
#include "platform/os2.h"

inline constexpr const char* kPortDeviceFullName = "\\DEV\\PIOPORT$";

// True for "PIOPORT$", bare or after "\DEV\", in any case, while a driver
// is loaded.
bool names_port_device(PCSZ name);

// The driver for the loaded device (null when none is loaded).
PortDriver* port_device_driver();

// The driver behind an open device handle, or null for any other handle.
PortDriver* driver_of_handle(int descriptor);
// NO_ERROR, or ERROR_NOT_ENOUGH_MEMORY when the table cannot grow.
APIRET device_handle_opened(int descriptor, PortDriver* driver);
void device_handle_closed(int descriptor);
