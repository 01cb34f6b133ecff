// SPDX-License-Identifier: MIT
// The real printer port's row in the driver table (driver_registry.h):
// ppdev[:PATH], through the ppdev device file (ppdev_port.h).
#pragma once

#include <string>

#include "platform/drivers/driver_registry.h"

inline constexpr const char* kDefaultPpdevPath = "/dev/parport0";

struct PpdevDriverOptions final : DriverOptions {
  std::string path = kDefaultPpdevPath;
};

extern const DriverRow kPpdevDriver;
