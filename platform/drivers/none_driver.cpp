// SPDX-License-Identifier: MIT
#include "platform/drivers/none_driver.h"

#include <memory>
#include <string>
#include <string_view>

namespace {

std::string parse_none(std::string_view /*argument*/, bool has_argument,
                       std::unique_ptr<DriverOptions>* /*options*/) {
  return has_argument ? "the driver none takes no options" : std::string();
}

}  // namespace

constexpr DriverRow kNoneDriver{"none", "none", parse_none, nullptr, nullptr};
