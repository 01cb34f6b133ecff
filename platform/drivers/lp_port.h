// SPDX-License-Identifier: MIT
// A printer-class device behind "PIOPORT$" on Linux: /dev/lpN of the lp
// driver, or /dev/usb/lpN of a USB printer or USB-to-parallel adapter. A
// read answers the printer's status byte, a write hands the byte to the
// printer; every wait for the printer, the open's included, ends after the
// bound that the settings give.
#pragma once

#include <string>

#include "platform/drivers/device_file.h"
#include "platform/drivers/open_failure_report.h"
#include "platform/drivers/port_driver.h"
#include "platform/os2.h"

class LpPort : public PortDriver {
 public:
  // An empty path means /dev/lp0 if it exists, otherwise the first
  // /dev/usb/lpN, looked up at each open.
  LpPort(std::string path, ULONG wait_milliseconds);
  ~LpPort() override;

  // On failure also writes one line on standard error naming the device and
  // the host's reason, since the console only says that the open failed;
  // an open tried again that fails the same way adds no second line. A
  // path that is no character device is refused before any open.
  APIRET open() override;
  // Answers one byte, the status byte, to any request of 1 byte or more.
  APIRET read(void* buffer, ULONG size, ULONG* actual) override;
  // Each byte counts as written only once the printer has taken it.
  APIRET write(const void* bytes, ULONG size, ULONG* actual) override;
  APIRET close() override;

 private:
  std::string path_;
  int wait_milliseconds_;
  DeviceDescriptor descriptor_;
  OpenFailureReport open_failure_;
};
