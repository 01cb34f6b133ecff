// SPDX-License-Identifier: MIT
// The emulated port's row in the driver table (driver_registry.h):
// emulated[:OPTIONS], the options by commas, each once or more:
//   status=0xHH            the status register (default 0x7f)
//   reply=N                bytes answered per read, 0 to 4096 (default 1)
//   fail=open|read|write|close   that request answers with an error
#pragma once

#include "platform/drivers/driver_registry.h"
#include "platform/drivers/emulated_port.h"

struct EmulatedDriverOptions final : DriverOptions {
  EmulatedPortOptions port;
};

extern const DriverRow kEmulatedDriver;
