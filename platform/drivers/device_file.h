// SPDX-License-Identifier: MIT
// What every driver on a host device file does alike: keep the descriptor
// clear of the console's own handles, tell the user once why the device
// did not open (open_failure_report.h), and refuse requests while it is
// not open.
#pragma once

#include <string>
#include <string_view>

#include "platform/drivers/looked_up_file.h"
#include "platform/drivers/open_failure_report.h"
#include "platform/os2.h"

// Above any handle a test session or the console would reach: the
// platform's own descriptors (a device file, the trace) start here, so
// that the console's handle numbers are the same whatever the platform
// holds.
inline constexpr int kFirstPlatformDescriptor = 100;

// Moves `opened` to a descriptor number at or above the ones that the
// console's own handles take, as an emulated port leaves them, and returns
// it; `opened` itself where no such number is free.
int keep_clear_of_console(int opened);

// NO_ERROR when the lookup of `path` found a character device; otherwise
// the failure's code, its line told through `report` with the advice for
// `device`.
APIRET refuse_unless_character_device(const LookedUpFile& file,
                                      std::string_view path, PortDevice device,
                                      OpenFailureReport* report);

// The descriptor of a device file, -1 while it is not open.
struct DeviceDescriptor {
  int number = -1;

  bool is_open() const { return number >= 0; }
  // The answer to a read or write while the device is not open.
  static APIRET not_open(ULONG* actual) {
    *actual = 0;
    return ERROR_INVALID_HANDLE;
  }
};
