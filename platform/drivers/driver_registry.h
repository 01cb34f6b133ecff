// SPDX-License-Identifier: MIT
// The drivers that can answer to "PIOPORT$", one row each: the settings,
// --help and the refusal of a driver this host lacks are all made from
// this table. A new driver is a row here and a file of its own.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/drivers/emulated_port.h"
#include "platform/drivers/port_driver.h"

enum class DriverKind { emulated, none, ppdev, lp };

inline constexpr const char* kDefaultPpdevPath = "/dev/parport0";
// How long the lp driver waits for the printer, by default and at most.
inline constexpr ULONG kDefaultLpWaitMilliseconds = 2000;
inline constexpr ULONG kMaxLpWaitMilliseconds = 60000;

// What the settings chose: the driver, and the options of each.
struct DriverChoice {
  DriverKind kind = DriverKind::emulated;
  EmulatedPortOptions emulated;
  std::string ppdev_path = kDefaultPpdevPath;
  // Empty: the first printer-class device that the host offers.
  std::string lp_path;
  ULONG lp_wait_milliseconds = kDefaultLpWaitMilliseconds;
};

struct DriverRow {
  DriverKind kind;
  // As PIOPORT_DRIVER names it.
  const char* name;
  // Its forms, as --help and an unknown driver's refusal show them.
  const char* usage;
  // Takes what follows "NAME:" into *choice; has_argument is false without
  // the colon. Empty when taken, else what is wrong, in one line.
  std::string (*parse)(std::string_view argument, bool has_argument,
                       DriverChoice* choice);
  // The driver; null for "none", where the host lacks the interface, and
  // for the emulated port when memory is short.
  std::unique_ptr<PortDriver> (*make)(const DriverChoice& choice);
  // Why this host has no such driver, when make answers null for that
  // reason; null for a driver that every host has.
  const char* unavailable;
};

// The first row is the default.
std::span<const DriverRow> driver_table();

// The row of `name` or `kind`; null for a name no row has.
const DriverRow* driver_named(std::string_view name);
const DriverRow& driver_row(DriverKind kind);

std::unique_ptr<PortDriver> make_port_driver(const DriverChoice& choice);
