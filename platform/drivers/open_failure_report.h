// SPDX-License-Identifier: MIT
// The one line on standard error that tells the user why a driver's device
// file did not open ("piotest: PATH: REASON"), since the console itself
// only says that the open failed. After too many open files the console
// raises its handle limit and opens once more; a retry that fails the same
// way says nothing new.
#pragma once

#include <string>
#include <string_view>

struct OpenFailureReport {
  // The line told last; empty once an open has succeeded.
  std::string told;
};

// How a driver opens its device file, which decides the advice that a
// failed open gives.
enum class PortDevice {
  // A parallel port through ppdev, opened for reading and writing.
  parallel,
  // A printer-class device through lp or usblp, opened for writing.
  printer,
};

// What follows "piotest: PATH: " when opening PATH failed with the host's
// `error`: the host's reason first, then what to do where that is known,
// in brackets, still one line:
//   EACCES  the group that owns the node and may open it, and that joining
//           it takes a new login (when no such group can be named, as for
//           root's own group, the reason alone)
//   ENOENT  on a node named parportN, lpN or usb/lpN: the kernel modules
//           that provide it
//   ENOTTY  through ppdev: the device is no parallel port, and printer-class
//           devices take the lp driver
std::string open_failure_reason(int error, std::string_view path,
                                PortDevice device);

// The group that owns the node at `path`, may open it as `device` needs
// and that this process is not in; empty when there is none to name.
std::string group_to_join(std::string_view path, PortDevice device);

// Writes the line in one write, the path's control bytes escaped, unless it
// is the line told last.
void report_open_failure(OpenFailureReport* report, std::string_view path,
                         std::string_view reason);

// After an open that succeeded, any failure is news again.
inline void report_open_succeeded(OpenFailureReport* report) {
  report->told.clear();
}
