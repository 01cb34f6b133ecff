// SPDX-License-Identifier: MIT
// The real printer port behind "PIOPORT$" on Linux, through the ppdev device
// file (usually /dev/parport0). Open claims the port until close; a port
// that another program holds makes the open fail at once. Its row in the
// driver table is ppdev_driver.cpp.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/drivers/device_file_port.h"
#include "platform/drivers/driver_registry.h"
#include "platform/drivers/looked_up_file.h"
#include "platform/drivers/open_failure_report.h"
#include "platform/os2.h"

inline constexpr const char* kDefaultPpdevPath = "/dev/parport0";

// ppdev[:PATH], as the row's parser leaves it.
struct PpdevDriverOptions final : DriverOptions {
  std::string path = kDefaultPpdevPath;
};

// What the ppdev port does of its own (device_file_port.h).
class PpdevDevice {
 public:
  static constexpr PortDevice kDevice = PortDevice::parallel;

  explicit PpdevDevice(std::string path) : path_(std::move(path)) {}

  std::string path() const { return path_; }
  DeviceOpening open(const LookedUpFile& file, const std::string& path) const;
  int read_status(int descriptor, BYTE* status) const;
  // The byte passes through the data register; the last one stays.
  int write_data(int descriptor, BYTE data) const;
  // Gives up the claim that open made.
  int release(int descriptor) const;

 private:
  std::string path_;
};

using PpdevPort = DeviceFilePort<PpdevDevice>;

// The port with the options that the row's parser left (null: the
// defaults); null on a host without ppdev.
std::unique_ptr<PortDriver> make_ppdev_port(const DriverOptions* options);
