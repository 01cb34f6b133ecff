// SPDX-License-Identifier: MIT
#include "platform/linux/host_usage.h"

#ifndef PIOTEST_VERSION
#error "PIOTEST_VERSION comes from the build: the project's version"
#endif

namespace {

constexpr char kUsage[] =
    R"(Usage: piotest [--help | --version]

Tests a printer-port driver: opens its device PIOPORT$ and takes one command
per line from a terminal, a command file or a pipe, echoing every result.

Commands (only the first character of a line counts):
  r  read the port's status register
  1  drive all eight data lines high (write 0xff)
  0  drive all eight data lines low (write 0x00)
  q  close the device and quit, as the end of the input does

Host settings, from the environment:
  PIOPORT_DRIVER  the driver: emulated[:OPTIONS] (default), none, ppdev[:PATH]
  PIOPORT_TRACE   FILE that gets one line per platform request
  PIOPORT_FAIL    failures to inject: DosName=RC or DosName#K=RC, by commas

Other arguments are ignored. Manual page: man piotest (from the source tree:
man -l doc/piotest.1).
)";

}  // namespace

HostAnswer host_answer_for(const std::vector<std::string>& command_line) {
  if (command_line.size() < 2) {
    return HostAnswer::none;
  }
  const std::string& first = command_line[1];
  if (first == "--help" || first == "-h") {
    return HostAnswer::usage;
  }
  if (first == "--version") {
    return HostAnswer::version;
  }
  return HostAnswer::none;
}

std::string host_answer_text(HostAnswer answer) {
  switch (answer) {
    case HostAnswer::usage:
      return kUsage;
    case HostAnswer::version:
      return "piotest " PIOTEST_VERSION "\n";
    case HostAnswer::none:
      break;
  }
  return {};
}
