// SPDX-License-Identifier: MIT
// The printer-class devices' row in the driver table (driver_registry.h):
// lp[:PATH][,wait=MS], through /dev/lpN or /dev/usb/lpN (lp_port.h). A path
// is told from an option by having no '='.
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "platform/drivers/device_setting.h"
#include "platform/drivers/driver_registry.h"
#include "platform/drivers/lp_port.h"
#include "platform/drivers/setting_text.h"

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
  return parse_device_options<LpDriverOptions>(
      "lp", argument, has_argument, kLpOptions, std::size(kLpOptions), options);
}

}  // namespace

constexpr DriverRow kLpDriver{"lp", "lp[:PATH][,wait=MS]", parse_lp,
                              make_lp_port,
                              "this host has no lp or usblp driver"};
