// SPDX-License-Identifier: MIT
// What follows the colon of a driver on a device file, by the same rules
// for every such driver: PATH[,KEY=VALUE...], where the path may be left
// out and is told from an option by having no '='. Each driver names the
// options it knows; any other is refused.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/drivers/driver_registry.h"

// Takes one known option into the driver's record: empty when taken, else
// what is wrong with the value; null for a key the driver does not know.
struct DeviceOption {
  const char* key;
  std::string (*take)(std::string_view value, void* record);
};

// Parses `argument` for the driver `name`, leaving the path (empty when
// left out) in *path and each option in `record` through its row of
// `known` (`known_count` rows). Empty when taken, else what is wrong, in
// one line.
std::string parse_device_setting(std::string_view name,
                                 std::string_view argument,
                                 const DeviceOption* known,
                                 std::size_t known_count, std::string* path,
                                 void* record);

// A device-file driver's whole parse, for its row: without the colon its
// defaults (nothing in *options), else its `Options` record, whose `path`
// takes the path, left in *options once taken.
template <typename Options>
std::string parse_device_options(std::string_view name,
                                 std::string_view argument, bool has_argument,
                                 const DeviceOption* known,
                                 std::size_t known_count,
                                 std::unique_ptr<DriverOptions>* options) {
  if (!has_argument) {
    return {};
  }
  auto parsed = std::make_unique<Options>();
  std::string wrong = parse_device_setting(name, argument, known, known_count,
                                           &parsed->path, parsed.get());
  if (wrong.empty()) {
    *options = std::move(parsed);
  }
  return wrong;
}
