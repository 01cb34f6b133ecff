// SPDX-License-Identifier: MIT
#include "platform/drivers/device_setting.h"

#include <vector>

#include "platform/drivers/setting_text.h"

namespace {

std::string take_option(std::string_view name, std::string_view option,
                        const DeviceOption* known, std::size_t known_count,
                        void* record) {
  const std::string of = " of " + std::string(name);
  if (option.empty()) {
    return "empty option" + of;
  }
  std::size_t equals = option.find('=');
  if (equals == std::string_view::npos) {
    return "option " + quoted(option) + of +
           " needs a value (only the first may be a device path)";
  }
  std::string_view key = option.substr(0, equals);
  for (std::size_t i = 0; i < known_count; ++i) {
    if (key == known[i].key) {
      return known[i].take(option.substr(equals + 1), record);
    }
  }
  return "unknown option " + quoted(key) + of;
}

}  // namespace

std::string parse_device_setting(std::string_view name,
                                 std::string_view argument,
                                 const DeviceOption* known,
                                 std::size_t known_count, std::string* path,
                                 void* record) {
  if (argument.empty()) {
    return std::string(name) + " needs a device path" +
           (known_count > 0 ? " or options" : "") + " after the colon";
  }
  std::vector<std::string_view> parts = split_commas(argument);
  std::size_t first_option = 0;
  if (parts[0].empty()) {
    return "empty device path of " + std::string(name);
  }
  if (parts[0].find('=') == std::string_view::npos) {
    *path = std::string(parts[0]);
    first_option = 1;
  }
  for (std::size_t i = first_option; i < parts.size(); ++i) {
    std::string wrong = take_option(name, parts[i], known, known_count, record);
    if (!wrong.empty()) {
      return wrong;
    }
  }
  return {};
}
