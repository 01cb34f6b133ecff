// SPDX-License-Identifier: MIT
// What the platform's device namespace needs of a driver behind "PIOPORT$".
// Each request answers with an OS/2 return code; host errors are translated
// by the driver before they reach this interface.
#pragma once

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
