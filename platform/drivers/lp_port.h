// SPDX-License-Identifier: MIT
// A printer-class device behind "PIOPORT$" on Linux: /dev/lpN of the lp
// driver, or /dev/usb/lpN of a USB printer or USB-to-parallel adapter. A
// read answers the printer's status byte, a write hands the byte to the
// printer; every wait for the printer, the open's included, ends after the
// bound that the settings give. Its row in the driver table is lp_driver.cpp.
#pragma once

#include <memory>
#include <string>

#include "platform/drivers/device_file_port.h"
#include "platform/drivers/driver_registry.h"
#include "platform/drivers/looked_up_file.h"
#include "platform/drivers/open_failure_report.h"
#include "platform/os2.h"

// How long the lp driver waits for the printer, by default and at most.
inline constexpr ULONG kDefaultLpWaitMilliseconds = 2000;
inline constexpr ULONG kMaxLpWaitMilliseconds = 60000;

// lp[:PATH][,wait=MS], as the row's parser leaves it.
struct LpDriverOptions final : DriverOptions {
  // Empty: the first printer-class device that the host offers.
  std::string path;
  ULONG wait_milliseconds = kDefaultLpWaitMilliseconds;
};

// What the lp port does of its own (device_file_port.h).
class LpDevice {
 public:
  static constexpr PortDevice kDevice = PortDevice::printer;

  // An empty path means /dev/lp0 if it exists, otherwise the first
  // /dev/usb/lpN, looked up at each open.
  LpDevice(std::string path, ULONG wait_milliseconds);

  std::string path() const;
  DeviceOpening open(const LookedUpFile& file, const std::string& path) const;
  int read_status(int descriptor, BYTE* status) const;
  // The byte counts as written only once the printer has taken it.
  int write_data(int descriptor, BYTE data) const;
  // Nothing is held but the descriptor.
  int release(int /*descriptor*/) const { return 0; }

 private:
  std::string path_;
  int wait_milliseconds_;
};

using LpPort = DeviceFilePort<LpDevice>;

// Whether a device file's number is a printer driver's: any of lp's, or
// one of usblp's sixteen minors of the USB character major. Only a printer
// driver's open is left to finish after the bound (bounded_open.h).
bool is_printer_device_number(unsigned major_number, unsigned minor_number);

// The host error of an open that came back without a descriptor
// (bounded_open.h): busy only when the open was still waiting at the bound,
// the device's own wait; an opener slow to start is no busy device.
int lp_open_error(int error, bool waiting_in_open);

// The port with the options that the row's parser left (null: the
// defaults); null on a host without lp and usblp.
std::unique_ptr<PortDriver> make_lp_port(const DriverOptions* options);
