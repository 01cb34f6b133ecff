// SPDX-License-Identifier: MIT
#include "platform/drivers/lp_driver.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drivers/setting_text.h"

#if defined(__linux__)
#include "platform/drivers/lp_port.h"
#endif

namespace {

// One option of the lp driver; an empty result means it was taken.
std::string apply_lp_option(std::string_view option, LpDriverOptions* options) {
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
    options->wait_milliseconds = static_cast<ULONG>(number);
    return {};
  }
  return "unknown option " + quoted(key) + " of lp";
}

// lp:PATH,OPTIONS, where the path may be left out.
std::string parse_lp(std::string_view argument, bool has_argument,
                     std::unique_ptr<DriverOptions>* options) {
  if (!has_argument) {
    return {};
  }
  if (argument.empty()) {
    return "lp needs a device path or options after the colon";
  }
  auto parsed = std::make_unique<LpDriverOptions>();
  std::vector<std::string_view> parts = split_commas(argument);
  std::size_t first_option = 0;
  if (parts[0].find('=') == std::string_view::npos && !parts[0].empty()) {
    parsed->path = std::string(parts[0]);
    first_option = 1;
  }
  for (std::size_t i = first_option; i < parts.size(); ++i) {
    std::string wrong = apply_lp_option(parts[i], parsed.get());
    if (!wrong.empty()) {
      return wrong;
    }
  }
  *options = std::move(parsed);
  return {};
}

// Elsewhere than on Linux there is no lp or usblp: the row makes nothing.
std::unique_ptr<PortDriver> make_lp(
    [[maybe_unused]] const DriverOptions* options) {
#if defined(__linux__)
  const LpDriverOptions defaults;
  const LpDriverOptions& lp = options_or(options, defaults);
  return std::make_unique<LpPort>(lp.path, lp.wait_milliseconds);
#else
  return nullptr;
#endif
}

}  // namespace

constexpr DriverRow kLpDriver{"lp", "lp[:PATH][,wait=MS]", parse_lp, make_lp,
                              "this host has no lp or usblp driver"};
