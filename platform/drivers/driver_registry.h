// SPDX-License-Identifier: MIT
// Which driver answers to "PIOPORT$", as the host settings choose it.
#pragma once

#include <memory>
#include <string>

#include "platform/drivers/emulated_port.h"
#include "platform/drivers/port_driver.h"

enum class DriverKind { emulated, none, ppdev };

inline constexpr const char* kDefaultPpdevPath = "/dev/parport0";

struct DriverChoice {
  DriverKind kind = DriverKind::emulated;
  EmulatedPortOptions emulated;
  std::string ppdev_path = kDefaultPpdevPath;
};

// Null for DriverKind::none, for ppdev where the host has no such
// interface, and for the emulated port when there is no memory for it.
std::unique_ptr<PortDriver> make_port_driver(const DriverChoice& choice);
