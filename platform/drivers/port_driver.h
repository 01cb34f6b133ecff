// SPDX-License-Identifier: MIT
// What the platform's device namespace needs of a driver behind "PIOPORT$".
// Each request answers with an OS/2 return code; host errors are translated
// by the driver before they reach this interface.
#pragma once

#include <memory>
#include <string>

#include "platform/os2.h"

class PortDriver {
 public:
  PortDriver() = default;
  PortDriver(const PortDriver&) = delete;
  PortDriver& operator=(const PortDriver&) = delete;
  PortDriver(PortDriver&&) = delete;
  PortDriver& operator=(PortDriver&&) = delete;
  virtual ~PortDriver() = default;

  virtual APIRET open() = 0;
  // Answers a read request of `size` bytes; the first byte is the status
  // register.
  virtual APIRET read(void* buffer, ULONG size, ULONG* actual) = 0;
  // Places the bytes on the data register.
  virtual APIRET write(const void* bytes, ULONG size, ULONG* actual) = 0;
  virtual APIRET close() = 0;
};

// The real parallel port through the host's ppdev interface, on the device
// file `path`. Returns null where the host has no such interface; the
// settings then refuse "ppdev" as unknown.
std::unique_ptr<PortDriver> make_ppdev_port(const std::string& path);

// A printer-class device (/dev/lpN, /dev/usb/lpN) through the host's lp and
// usblp drivers, every wait for the printer bounded by `wait_milliseconds`;
// an empty path picks the first device found. Returns null where the host
// has no such drivers; the settings then refuse "lp" as unknown.
std::unique_ptr<PortDriver> make_lp_port(const std::string& path,
                                         ULONG wait_milliseconds);
