// SPDX-License-Identifier: MIT
// The printer-class devices' row in the driver table (driver_registry.h):
// lp[:PATH][,wait=MS], through /dev/lpN or /dev/usb/lpN (lp_port.h). A path
// is told from an option by having no '='.
#pragma once

#include <string>

#include "platform/drivers/driver_registry.h"
#include "platform/os2.h"

// How long the lp driver waits for the printer, by default and at most.
inline constexpr ULONG kDefaultLpWaitMilliseconds = 2000;
inline constexpr ULONG kMaxLpWaitMilliseconds = 60000;

struct LpDriverOptions final : DriverOptions {
  // Empty: the first printer-class device that the host offers.
  std::string path;
  ULONG wait_milliseconds = kDefaultLpWaitMilliseconds;
};

extern const DriverRow kLpDriver;
