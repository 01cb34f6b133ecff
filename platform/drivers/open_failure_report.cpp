// SPDX-License-Identifier: MIT
#include "platform/drivers/open_failure_report.h"

#include <unistd.h>

#include <utility>

#include "platform/drivers/printable_text.h"

void report_open_failure(OpenFailureReport* report, std::string_view path,
                         std::string_view reason) {
  std::string line = "piotest: " + printable_text(path) + ": ";
  line += reason;
  line += '\n';
  if (line == report->told) {
    return;
  }
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  report->told = std::move(line);
}
