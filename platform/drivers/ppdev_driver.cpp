// SPDX-License-Identifier: MIT
#include "platform/drivers/ppdev_driver.h"

#include <memory>
#include <string>
#include <string_view>

#if defined(__linux__)
#include "platform/drivers/ppdev_port.h"
#endif

namespace {

std::string parse_ppdev(std::string_view argument, bool has_argument,
                        std::unique_ptr<DriverOptions>* options) {
  if (has_argument) {
    if (argument.empty()) {
      return "ppdev needs a device path after the colon";
    }
    auto parsed = std::make_unique<PpdevDriverOptions>();
    parsed->path = std::string(argument);
    *options = std::move(parsed);
  }
  return {};
}

// Elsewhere than on Linux there is no ppdev: the row makes nothing.
std::unique_ptr<PortDriver> make_ppdev(
    [[maybe_unused]] const DriverOptions* options) {
#if defined(__linux__)
  const PpdevDriverOptions defaults;
  return std::make_unique<PpdevPort>(options_or(options, defaults).path);
#else
  return nullptr;
#endif
}

}  // namespace

constexpr DriverRow kPpdevDriver{"ppdev", "ppdev[:PATH]", parse_ppdev,
                                 make_ppdev,
                                 "this host has no ppdev interface"};
