// SPDX-License-Identifier: MIT
// The row "none" in the driver table (driver_registry.h): no driver is
// loaded, so nothing answers to "PIOPORT$" and it is an ordinary name.
#include <memory>
#include <string>
#include <string_view>

#include "platform/drivers/driver_registry.h"

namespace {

std::string parse_none(std::string_view /*argument*/, bool has_argument,
                       std::unique_ptr<DriverOptions>* /*options*/) {
  return has_argument ? "the driver none takes no options" : std::string();
}

}  // namespace

constexpr DriverRow kNoneDriver{"none", "none", parse_none, nullptr, nullptr};
