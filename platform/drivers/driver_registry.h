// SPDX-License-Identifier: MIT
// The drivers that can answer to "PIOPORT$", one row each: the settings,
// --help and the refusal of a driver this host lacks are all made from
// this table. Each driver keeps its row and its parser in a file named for
// the row (emulated_driver.cpp, lp_driver.cpp, ...), and its port, with the
// options record that the parser leaves, in NAME_port.{h,cpp}: a new driver
// is those files, its line in the table (driver_registry.cpp) and its
// row's declaration at the end of this file.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/drivers/port_driver.h"

// A driver's parsed options, as the registry holds them without knowing
// them: each driver derives its own record from this one, which copies
// and moves as a plain record and is deleted through this base.
struct DriverOptions {
  DriverOptions() = default;
  DriverOptions(const DriverOptions&) = default;
  DriverOptions& operator=(const DriverOptions&) = default;
  DriverOptions(DriverOptions&&) = default;
  DriverOptions& operator=(DriverOptions&&) = default;
  virtual ~DriverOptions() = default;
};

// In a driver's own make: the record that its parse left, or `defaults`
// when it left none.
template <typename Options>
const Options& options_or(const DriverOptions* options,
                          const Options& defaults) {
  return options != nullptr ? static_cast<const Options&>(*options) : defaults;
}

struct DriverRow {
  // As PIOPORT_DRIVER names it.
  const char* name;
  // Its forms, as --help and an unknown driver's refusal show them.
  const char* usage;
  // Takes what follows "NAME:"; has_argument is false without the colon.
  // Leaves in *options the driver's own record, or null for its defaults.
  // Empty when taken, else what is wrong, in one line.
  std::string (*parse)(std::string_view argument, bool has_argument,
                       std::unique_ptr<DriverOptions>* options);
  // The driver, with the options that parse left (null: its defaults);
  // itself null for "none", and answering null where the host lacks the
  // interface, or for the emulated port when memory is short.
  std::unique_ptr<PortDriver> (*make)(const DriverOptions* options);
  // Why this host has no such driver, when make answers null for that
  // reason; null for a driver that every host has.
  const char* unavailable;
};

// What the settings chose: a row of the table and the options its parser
// left. The default, chosen without a setting, is the first row with its
// defaults; it is made on the way to start-up's first requests, so nothing
// here allocates until a setting names a driver.
struct DriverChoice {
  // The row's place in driver_table().
  std::size_t row = 0;
  // Null: the driver's defaults.
  std::unique_ptr<DriverOptions> options;
};

// Every row, the default first.
std::span<const DriverRow* const> driver_table();

const DriverRow& chosen_driver(const DriverChoice& choice);

// Takes PIOPORT_DRIVER's NAME[:OPTIONS] into *choice, the named row's parser
// reading what follows the colon. Empty when taken, else what is wrong, in
// one line.
std::string choose_driver(std::string_view text, DriverChoice* choice);

// The chosen driver, or null: see DriverRow::make.
std::unique_ptr<PortDriver> make_port_driver(const DriverChoice& choice);

// The rows, each defined in the file named for it.
extern const DriverRow kEmulatedDriver;
extern const DriverRow kNoneDriver;
extern const DriverRow kPpdevDriver;
extern const DriverRow kLpDriver;
