// SPDX-License-Identifier: MIT
#include "platform/drivers/driver_registry.h"

#include <array>
#include <new>
#include <vector>

#include "platform/drivers/setting_text.h"

#if defined(__linux__)
#include "platform/drivers/lp_port.h"
#include "platform/drivers/ppdev_port.h"
#endif

namespace {

// One emulated-port option; an empty result means it was taken.
std::string apply_emulated_option(std::string_view option,
                                  EmulatedPortOptions* options) {
  if (option.empty()) {
    return "empty option of the emulated port";
  }
  std::size_t equals = option.find('=');
  if (equals == std::string_view::npos) {
    return "option " + quoted(option) + " of the emulated port needs a value";
  }
  std::string_view key = option.substr(0, equals);
  std::string_view value = option.substr(equals + 1);
  unsigned long number = 0;
  if (key == "status") {
    bool hex_prefix = value.starts_with("0x") || value.starts_with("0X");
    std::string_view digits = value.substr(hex_prefix ? 2 : 0);
    if (!hex_prefix || digits.size() > 2 ||
        !parse_number(digits, 16, &number)) {
      return "status must be a hex byte 0x00 to 0xff, not " + quoted(value);
    }
    options->status = static_cast<BYTE>(number);
    return {};
  }
  if (key == "reply") {
    if (!parse_number(value, 10, &number) || number > kEmulatedPortMaxReply) {
      return "reply must be a number 0 to " +
             std::to_string(kEmulatedPortMaxReply) + ", not " + quoted(value);
    }
    options->reply = static_cast<ULONG>(number);
    return {};
  }
  if (key == "fail") {
    if (value == "open") {
      options->fail_open = true;
    } else if (value == "read") {
      options->fail_read = true;
    } else if (value == "write") {
      options->fail_write = true;
    } else if (value == "close") {
      options->fail_close = true;
    } else {
      return "fail takes open, read, write or close, not " + quoted(value);
    }
    return {};
  }
  return "unknown option " + quoted(key) + " of the emulated port";
}

std::string parse_emulated(std::string_view argument, bool has_argument,
                           DriverChoice* choice) {
  if (!has_argument) {
    return {};
  }
  for (std::string_view option : split_commas(argument)) {
    std::string wrong = apply_emulated_option(option, &choice->emulated);
    if (!wrong.empty()) {
      return wrong;
    }
  }
  return {};
}

std::unique_ptr<PortDriver> make_emulated(const DriverChoice& choice) {
  // Chosen by default, so it is made on the way to start-up's first
  // request: without an exception when memory is short.
  return std::unique_ptr<PortDriver>(new (std::nothrow)
                                         EmulatedPort(choice.emulated));
}

std::string parse_none(std::string_view /*argument*/, bool has_argument,
                       DriverChoice* /*choice*/) {
  return has_argument ? "the driver none takes no options" : std::string();
}

std::string parse_ppdev(std::string_view argument, bool has_argument,
                        DriverChoice* choice) {
  if (has_argument) {
    if (argument.empty()) {
      return "ppdev needs a device path after the colon";
    }
    choice->ppdev_path = std::string(argument);
  }
  return {};
}

std::unique_ptr<PortDriver> make_ppdev(
    [[maybe_unused]] const DriverChoice& choice) {
#if defined(__linux__)
  return std::make_unique<PpdevPort>(choice.ppdev_path);
#else
  return nullptr;
#endif
}

// One option of the lp driver; an empty result means it was taken.
std::string apply_lp_option(std::string_view option, DriverChoice* choice) {
  if (option.empty()) {
    return "empty option of lp";
  }
  std::size_t equals = option.find('=');
  if (equals == std::string_view::npos) {
    return "option " + quoted(option) +
           " of lp needs a value (only the first may be a device path)";
  }
  std::string_view key = option.substr(0, equals);
  std::string_view value = option.substr(equals + 1);
  if (key == "wait") {
    unsigned long number = 0;
    if (!parse_number(value, 10, &number) || number > kMaxLpWaitMilliseconds) {
      return "wait must be a number of milliseconds 0 to " +
             std::to_string(kMaxLpWaitMilliseconds) + ", not " + quoted(value);
    }
    choice->lp_wait_milliseconds = static_cast<ULONG>(number);
    return {};
  }
  return "unknown option " + quoted(key) + " of lp";
}

// lp:PATH,OPTIONS, where the path may be left out; a path is told from an
// option by having no '='.
std::string parse_lp(std::string_view argument, bool has_argument,
                     DriverChoice* choice) {
  if (!has_argument) {
    return {};
  }
  if (argument.empty()) {
    return "lp needs a device path or options after the colon";
  }
  std::vector<std::string_view> parts = split_commas(argument);
  std::size_t first_option = 0;
  if (parts[0].find('=') == std::string_view::npos && !parts[0].empty()) {
    choice->lp_path = std::string(parts[0]);
    first_option = 1;
  }
  for (std::size_t i = first_option; i < parts.size(); ++i) {
    std::string wrong = apply_lp_option(parts[i], choice);
    if (!wrong.empty()) {
      return wrong;
    }
  }
  return {};
}

std::unique_ptr<PortDriver> make_lp(
    [[maybe_unused]] const DriverChoice& choice) {
#if defined(__linux__)
  return std::make_unique<LpPort>(choice.lp_path, choice.lp_wait_milliseconds);
#else
  return nullptr;
#endif
}

constexpr std::array kDrivers = {
    DriverRow{DriverKind::emulated, "emulated", "emulated[:OPTIONS]",
              parse_emulated, make_emulated, nullptr},
    DriverRow{DriverKind::none, "none", "none", parse_none, nullptr, nullptr},
    DriverRow{DriverKind::ppdev, "ppdev", "ppdev[:PATH]", parse_ppdev,
              make_ppdev, "this host has no ppdev interface"},
    DriverRow{DriverKind::lp, "lp", "lp[:PATH][,wait=MS]", parse_lp, make_lp,
              "this host has no lp or usblp driver"},
};

}  // namespace

std::span<const DriverRow> driver_table() { return kDrivers; }

const DriverRow* driver_named(std::string_view name) {
  for (const DriverRow& row : kDrivers) {
    if (name == row.name) {
      return &row;
    }
  }
  return nullptr;
}

const DriverRow& driver_row(DriverKind kind) {
  for (const DriverRow& row : kDrivers) {
    if (row.kind == kind) {
      return row;
    }
  }
  return kDrivers[0];
}

std::unique_ptr<PortDriver> make_port_driver(const DriverChoice& choice) {
  const DriverRow& row = driver_row(choice.kind);
  return row.make != nullptr ? row.make(choice) : nullptr;
}
