// SPDX-License-Identifier: MIT
// The row "none" in the driver table (driver_registry.h): no driver is
// loaded, so nothing answers to "PIOPORT$" and it is an ordinary name.
#pragma once

#include "platform/drivers/driver_registry.h"

extern const DriverRow kNoneDriver;
