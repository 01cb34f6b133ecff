// SPDX-License-Identifier: MIT
// The handle table: what each of the program's handles is on the host.
#include "platform/linux/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Descriptors that stand for an open device, with the driver serving each.
// A flat list: it holds a handle or two, and every read and write of any
// handle looks it up.
using DeviceHandle = std::pair<int, PortDriver*>;
std::vector<DeviceHandle> device_handles;

std::vector<DeviceHandle>::iterator find_device_handle(int descriptor) {
  return std::find_if(
      device_handles.begin(), device_handles.end(),
      [&](const DeviceHandle& entry) { return entry.first == descriptor; });
}

// The driver behind an open device handle, or null for any other handle.
PortDriver* driver_of_handle(int descriptor) {
  for (const DeviceHandle& device : device_handles) {
    if (device.first == descriptor) {
      return device.second;
    }
  }
  return nullptr;
}

}  // namespace

// The device list first, so that a device request, the frequent kind
// here, pays for nothing else: a descriptor on the list is one the
// platform opened for the device, never one of its own.
HostHandle host_handle_beyond_standard(HFILE handle) {
  if (handle > INT_MAX) {
    return {-1, nullptr};
  }
  const int descriptor = static_cast<int>(handle);
  if (PortDriver* driver = driver_of_handle(descriptor)) {
    return {descriptor, driver};
  }
  const PlatformState& state = platform();
  if (descriptor == state.trace_descriptor) {
    return {-1, nullptr};
  }
  for (const auto& direction : state.private_descriptions) {
    if (std::find(std::begin(direction), std::end(direction), descriptor) !=
        std::end(direction)) {
      return {-1, nullptr};
    }
  }
  if (signal_wake_descriptor(descriptor)) {
    return {-1, nullptr};
  }
  return {descriptor, nullptr};
}

APIRET host_handle_type(HFILE handle, ULONG* type) {
  *type = HANDTYPE_FILE;
  const HostHandle host = host_handle(handle);
  const int descriptor = host.descriptor;
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  if (host.driver != nullptr) {
    *type = HANDTYPE_DEVICE;
    return NO_ERROR;
  }
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    return os2_error_from_errno(errno);
  }
  if (S_ISCHR(status.st_mode)) {
    *type = HANDTYPE_DEVICE;
  } else if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    *type = HANDTYPE_PIPE;
  }
  // Regular files, and anything else, count as files.
  return NO_ERROR;
}

PortDriver* port_device_driver() { return platform().driver.get(); }

// A descriptor is never in the table twice: its entry goes before the
// descriptor is closed, so no later open can be given its number first.
APIRET device_handle_opened(int descriptor, PortDriver* driver) {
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

namespace {

// A path-only descriptor on the root directory: it exists on every host
// and cannot carry a byte in either direction.
bool put_placeholder(int descriptor) {
  int placeholder = open("/", O_PATH | O_CLOEXEC);
  if (placeholder < 0) {
    return false;
  }
  if (placeholder == descriptor) {
    return true;
  }
  bool moved = dup3(placeholder, descriptor, O_CLOEXEC) == descriptor;
  close(placeholder);
  return moved;
}

}  // namespace

void standard_handles_reserve(bool closed[kStandardHandles]) {
  for (int descriptor = 0; descriptor < kStandardHandles; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) {
      // Even without a placeholder the handle counts as closed.
      put_placeholder(descriptor);
      closed[descriptor] = true;
    }
  }
}

APIRET standard_handle_close(int descriptor, bool closed[kStandardHandles]) {
  if (closed[descriptor]) {
    return ERROR_INVALID_HANDLE;
  }
  if (!put_placeholder(descriptor)) {
    close(descriptor);
  }
  closed[descriptor] = true;
  return NO_ERROR;
}
