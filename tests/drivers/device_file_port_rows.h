// SPDX-License-Identifier: MIT
// The rows that every driver on a device file meets alike on a host
// without its device (device_file_port.h): a failed open names the path
// and the host's reason once, a retried open that fails the same way says
// nothing new, a path that is no character device is refused before any
// open, a character device of another kind fails at the driver's first
// request of its own, and requests without an open device are refused.
// Each driver's test file instantiates them with its own row.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/drivers/port_driver.h"

struct DeviceFileDriver {
  // The row's name, the start of each path-kind row's too.
  const char* name;
  // The driver on `path`.
  std::unique_ptr<PortDriver> (*make)(const std::string& path);
  // A missing node by the name of this driver's devices, whose line names
  // the kernel modules that make it.
  const char* named_node;
  const char* named_node_reason;
  // The reason on /dev/null, a character device that is none of this
  // driver's.
  const char* other_device_reason;
};

// Printed by name, not as a dump of its bytes.
inline void PrintTo(const DeviceFileDriver& driver, std::ostream* out) {
  *out << driver.name;
}

class DeviceFilePortOpen : public testing::TestWithParam<DeviceFileDriver> {};

// What a path is when it is no character device.
struct PathKind {
  const char* name;
  // Makes the path; false when it cannot.
  bool (*make)(const std::string& path);
  const char* what;
};

inline void PrintTo(const PathKind& kind, std::ostream* out) {
  *out << kind.name;
}

class DeviceFilePortPathKind
    : public testing::TestWithParam<std::tuple<DeviceFileDriver, PathKind>> {};

// Every kind of path that is no character device.
std::vector<PathKind> path_kinds();

// Names a row of DeviceFilePortPathKind after its driver and its kind of
// path.
struct PathKindName {
  std::string operator()(
      const testing::TestParamInfo<std::tuple<DeviceFileDriver, PathKind>>& row)
      const {
    return std::string(std::get<0>(row.param).name) +
           std::get<1>(row.param).name;
  }
};
