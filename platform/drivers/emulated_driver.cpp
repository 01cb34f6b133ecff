// SPDX-License-Identifier: MIT
// The emulated port's row in the driver table (driver_registry.h):
// emulated[:OPTIONS], the options by commas, each once or more:
//   status=0xHH            the status register (default 0x7f)
//   reply=N                bytes answered per read, 0 to 4096 (default 1)
//   fail=open|read|write|close   that request answers with an error
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/drivers/driver_registry.h"
#include "platform/drivers/emulated_port.h"
#include "platform/drivers/setting_text.h"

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
                           std::unique_ptr<DriverOptions>* options) {
  if (!has_argument) {
    return {};
  }
  auto parsed = std::make_unique<EmulatedDriverOptions>();
  for (std::string_view option : split_commas(argument)) {
    std::string wrong = apply_emulated_option(option, &parsed->port);
    if (!wrong.empty()) {
      return wrong;
    }
  }
  *options = std::move(parsed);
  return {};
}

std::unique_ptr<PortDriver> make_emulated(const DriverOptions* options) {
  const EmulatedDriverOptions defaults;
  // Chosen by default, so it is made on the way to start-up's first
  // request: without an exception when memory is short.
  return std::unique_ptr<PortDriver>(
      new (std::nothrow) EmulatedPort(options_or(options, defaults).port));
}

}  // namespace

constexpr DriverRow kEmulatedDriver{"emulated", "emulated[:OPTIONS]",
                                    parse_emulated, make_emulated, nullptr};
