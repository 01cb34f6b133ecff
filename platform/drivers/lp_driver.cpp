// SPDX-License-Identifier: MIT
#include "platform/drivers/lp_driver.h"

#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "platform/drivers/device_setting.h"
#include "platform/drivers/setting_text.h"

#if defined(__linux__)
#include "platform/drivers/lp_port.h"
#endif

namespace {

std::string take_wait(std::string_view value, void* record) {
  unsigned long number = 0;
  if (!parse_number(value, 10, &number) || number > kMaxLpWaitMilliseconds) {
    return "wait must be a number of milliseconds 0 to " +
           std::to_string(kMaxLpWaitMilliseconds) + ", not " + quoted(value);
  }
  static_cast<LpDriverOptions*>(record)->wait_milliseconds =
      static_cast<ULONG>(number);
  return {};
}

constexpr DeviceOption kLpOptions[] = {{"wait", take_wait}};

// lp:PATH,OPTIONS, where the path may be left out.
std::string parse_lp(std::string_view argument, bool has_argument,
                     std::unique_ptr<DriverOptions>* options) {
  if (!has_argument) {
    return {};
  }
  auto parsed = std::make_unique<LpDriverOptions>();
  std::string wrong =
      parse_device_setting("lp", argument, kLpOptions, std::size(kLpOptions),
                           &parsed->path, parsed.get());
  if (wrong.empty()) {
    *options = std::move(parsed);
  }
  return wrong;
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
