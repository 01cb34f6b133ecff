// SPDX-License-Identifier: MIT
// The real printer port behind "PIOPORT$" on Linux, through the ppdev device
// file (usually /dev/parport0). Open claims the port until close; a port
// that another program holds makes the open fail at once.
#pragma once

#include <string>

#include "platform/drivers/device_file.h"
#include "platform/drivers/open_failure_report.h"
#include "platform/drivers/port_driver.h"
#include "platform/os2.h"

class PpdevPort : public PortDriver {
 public:
  explicit PpdevPort(std::string path);
  ~PpdevPort() override;

  // On failure also writes one line on standard error naming the path and
  // the host's reason, since the console only says that the open failed.
  // An open tried again (as after raising the handle limit) that fails for
  // the same reason adds no second line.
  APIRET open() override;
  // Answers one byte, the status register, to any request of 1 byte or more.
  APIRET read(void* buffer, ULONG size, ULONG* actual) override;
  APIRET write(const void* bytes, ULONG size, ULONG* actual) override;
  APIRET close() override;

 private:
  std::string path_;
  DeviceDescriptor descriptor_;
  OpenFailureReport open_failure_;
};
