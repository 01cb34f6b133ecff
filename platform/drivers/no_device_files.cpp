// SPDX-License-Identifier: MIT
// A host without Linux's ppdev, lp and usblp drivers, where CMake builds
// this file instead of their ports: their rows make nothing, so that
// choosing one says why (driver_registry.h).
#include <memory>

#include "platform/drivers/driver_registry.h"
#include "platform/drivers/lp_port.h"
#include "platform/drivers/ppdev_port.h"

std::unique_ptr<PortDriver> make_ppdev_port(const DriverOptions* /*options*/) {
  return nullptr;
}

std::unique_ptr<PortDriver> make_lp_port(const DriverOptions* /*options*/) {
  return nullptr;
}
