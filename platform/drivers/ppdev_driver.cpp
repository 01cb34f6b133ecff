// SPDX-License-Identifier: MIT
// The real printer port's row in the driver table (driver_registry.h):
// ppdev[:PATH], through the ppdev device file (ppdev_port.h).
#include <memory>
#include <string>
#include <string_view>

#include "platform/drivers/device_setting.h"
#include "platform/drivers/driver_registry.h"
#include "platform/drivers/ppdev_port.h"

namespace {

// ppdev:PATH, by the rules of every driver on a device file; it knows no
// option.
std::string parse_ppdev(std::string_view argument, bool has_argument,
                        std::unique_ptr<DriverOptions>* options) {
  return parse_device_options<PpdevDriverOptions>(
      "ppdev", argument, has_argument, nullptr, 0, options);
}

}  // namespace

constexpr DriverRow kPpdevDriver{"ppdev", "ppdev[:PATH]", parse_ppdev,
                                 make_ppdev_port,
                                 "this host has no ppdev interface"};
