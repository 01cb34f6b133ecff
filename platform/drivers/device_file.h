// SPDX-License-Identifier: MIT
// What every driver on a host device file does alike around its open:
// keep the descriptor clear of the console's own handles, and refuse a
// path that is no character device with the line that says why
// (open_failure_report.h). The port itself is device_file_port.h.
#pragma once

#include <string>
#include <string_view>

#include "platform/drivers/looked_up_file.h"
#include "platform/drivers/open_failure_report.h"
#include "platform/os2.h"

// Above any handle a test session or the console would reach: the
// platform's own descriptors (a device file, the trace) start here, so
// that the console's handle numbers are the same whatever the platform
// holds.
inline constexpr int kFirstPlatformDescriptor = 100;

// Moves `opened` to a descriptor number at or above the ones that the
// console's own handles take, as an emulated port leaves them, and returns
// it; `opened` itself where no such number is free.
int keep_clear_of_console(int opened);

// Empty when the lookup of `path` found a character device; otherwise the
// reason that refuses it, with the advice for `device`: the one check of a
// device file before its open, which --ports makes too so that the two
// never disagree.
std::string device_file_refusal(const LookedUpFile& file, std::string_view path,
                                PortDevice device);

// NO_ERROR when the lookup of `path` found a character device; otherwise
// the failure's code, its line (device_file_refusal's reason) told through
// `report`.
APIRET refuse_unless_character_device(const LookedUpFile& file,
                                      std::string_view path, PortDevice device,
                                      OpenFailureReport* report);

// What a device's open left: its descriptor, or why there is none.
struct DeviceOpening {
  // The open descriptor, -1 when the open failed.
  int descriptor = -1;
  // With no descriptor: the host error that the open answers with, and the
  // reason that the line on standard error gives.
  int error = 0;
  std::string reason;
};

// Closes the device file's `descriptor`: the host error, 0 on success.
int close_device_file(int descriptor);

// An open that failed once the file had opened: closes `descriptor` (none
// when -1) and gives open_failure_reason's reason for `error`.
DeviceOpening failed_after_opening(int descriptor, int error,
                                   std::string_view path, PortDevice device);
