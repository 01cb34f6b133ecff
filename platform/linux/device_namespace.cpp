// SPDX-License-Identifier: MIT
#include "platform/linux/device_namespace.h"

#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/platform_state.h"
#include "platform/linux/service_call.h"

namespace {

// Descriptors that stand for an open device, with the driver serving each.
// A flat list: it holds a handle or two, and every read and write of any
// handle looks it up.
using DeviceHandle = std::pair<int, PortDriver*>;
std::vector<DeviceHandle> device_handles;

// A plain loop: std::find_if's unrolled search costs more on a list this
// short.
std::vector<DeviceHandle>::iterator find_device_handle(int descriptor) {
  auto entry = device_handles.begin();
  while (entry != device_handles.end() && entry->first != descriptor) {
    ++entry;
  }
  return entry;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool names_port_device(PCSZ name) {
  if (name == nullptr || port_device_driver() == nullptr) {
    return false;
  }
  std::string_view text(name);
  constexpr std::string_view kDevicePrefixes[] = {"\\DEV\\", "/DEV/"};
  for (std::string_view prefix : kDevicePrefixes) {
    if (text.size() > prefix.size() &&
        same_letters(text.substr(0, prefix.size()), prefix)) {
      text.remove_prefix(prefix.size());
      break;
    }
  }
  return same_letters(text, "PIOPORT$");
}

PortDriver* port_device_driver() { return platform().driver.get(); }

PortDriver* driver_of_handle(int descriptor) {
  auto found = find_device_handle(descriptor);
  return found == device_handles.end() ? nullptr : found->second;
}

APIRET device_handle_opened(int descriptor, PortDriver* driver) {
  auto found = find_device_handle(descriptor);
  if (found != device_handles.end()) {
    found->second = driver;
    return NO_ERROR;
  }
  return host_work([&] {
    device_handles.emplace_back(descriptor, driver);
    return NO_ERROR;
  });
}

void device_handle_closed(int descriptor) {
  auto found = find_device_handle(descriptor);
  if (found != device_handles.end()) {
    device_handles.erase(found);
  }
}
