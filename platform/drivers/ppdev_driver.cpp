// SPDX-License-Identifier: MIT
#include "platform/drivers/ppdev_driver.h"

#include <memory>
#include <string>
#include <string_view>

#include "platform/drivers/device_setting.h"

#if defined(__linux__)
#include "platform/drivers/ppdev_port.h"
#endif

namespace {

// ppdev:PATH, by the rules of every driver on a device file; it knows no
// option.
std::string parse_ppdev(std::string_view argument, bool has_argument,
                        std::unique_ptr<DriverOptions>* options) {
  if (!has_argument) {
    return {};
  }
  auto parsed = std::make_unique<PpdevDriverOptions>();
  std::string wrong = parse_device_setting("ppdev", argument, nullptr, 0,
                                           &parsed->path, parsed.get());
  if (wrong.empty()) {
    *options = std::move(parsed);
  }
  return wrong;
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
