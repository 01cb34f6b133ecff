// SPDX-License-Identifier: MIT
// Which driver answers to "PIOPORT$", as the host settings choose it.
#pragma once

#include <memory>
#include <string>

#include "platform/drivers/emulated_port.h"
#include "platform/drivers/port_driver.h"

enum class DriverKind { emulated, none, ppdev, lp };

inline constexpr const char* kDefaultPpdevPath = "/dev/parport0";
// How long the lp driver waits for the printer, by default and at most.
inline constexpr ULONG kDefaultLpWaitMilliseconds = 2000;
inline constexpr ULONG kMaxLpWaitMilliseconds = 60000;

struct DriverChoice {
  DriverKind kind = DriverKind::emulated;
  EmulatedPortOptions emulated;
  std::string ppdev_path = kDefaultPpdevPath;
  // Empty: the first printer-class device that the host offers.
  std::string lp_path;
  ULONG lp_wait_milliseconds = kDefaultLpWaitMilliseconds;
};

// Null for DriverKind::none, for ppdev or lp where the host has no such
// interface, and for the emulated port when there is no memory for it.
std::unique_ptr<PortDriver> make_port_driver(const DriverChoice& choice);
