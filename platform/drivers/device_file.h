// SPDX-License-Identifier: MIT
// What every driver on a host device file does alike: keep the descriptor
// clear of the console's own handles, tell the user once why the device
// did not open, and refuse requests while it is not open.
#pragma once

#include <string>

#include "platform/os2.h"

// Moves `opened` to a descriptor number at or above the ones that the
// console's own handles take, as an emulated port leaves them, and returns
// it; `opened` itself where no such number is free.
int keep_clear_of_console(int opened);

// The one line on standard error that names the device and why its open
// failed, since the console only says that the open failed. An open tried
// again (as after raising the handle limit) that fails for the same reason
// adds no second line.
class OpenFailureReport {
 public:
  // "piotest: PATH: REASON DETAIL", REASON the host's text for `error`;
  // one write that allocates nothing.
  void report(const std::string& path, int error, const char* detail = "");
  // The device opened: a later failure is news again.
  void forget() { reported_error_ = 0; }

 private:
  // The host error of the last line written; 0 when there is none.
  int reported_error_ = 0;
};

// The descriptor of a device file, -1 while it is not open.
struct DeviceDescriptor {
  int number = -1;

  bool is_open() const { return number >= 0; }
  // The answer to a read or write while the device is not open.
  static APIRET not_open(ULONG* actual) {
    *actual = 0;
    return ERROR_INVALID_HANDLE;
  }
};
