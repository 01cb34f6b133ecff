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

// Writes the line in one write, the path's control bytes escaped, unless it
// is the line told last.
void report_open_failure(OpenFailureReport* report, std::string_view path,
                         std::string_view reason);

// After an open that succeeded, any failure is news again.
inline void report_open_succeeded(OpenFailureReport* report) {
  report->told.clear();
}
