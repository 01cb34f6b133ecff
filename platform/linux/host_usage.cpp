// SPDX-License-Identifier: MIT
// The questions the host answers itself, before the program starts:
//   piotest --help (or -h)   a short usage on standard output
//   piotest --version        "piotest VERSION" on standard output
//   piotest --ports          the printer ports of this machine
//                            (port_list.cpp)
// Only the first argument counts; any other command line starts the
// program, which ignores its arguments. It runs first when the platform
// starts, when memory may be short: without the memory to read the command
// line, there is no question to answer.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "platform/drivers/driver_registry.h"
#include "platform/linux/host.h"

#ifndef PIOTEST_VERSION
#error "PIOTEST_VERSION comes from the build: the project's version"
#endif

namespace {

// The usage, in two parts around the driver setting's lines, which the
// driver table makes.
constexpr char kUsageHead[] =
    R"(Usage: piotest [--help | --version | --ports]

Tests a printer-port driver: opens its device PIOPORT$ and takes one command
per line from a terminal, a command file or a pipe, echoing every result.

Commands (only the first character of a line counts):
  r  read the port's status register
  1  drive all eight data lines high (write 0xff)
  0  drive all eight data lines low (write 0x00)
  q  close the device and quit, as the end of the input does

Host settings, from the environment:
)";
constexpr char kUsageTail[] =
    R"(  PIOPORT_TRACE   FILE that gets one line per platform request
  PIOPORT_TRACE_TIME  1: each trace line starts with the seconds since start
  PIOPORT_FAIL    failures to inject: DosName=RC or DosName#K=RC, by commas

--ports lists this machine's printer ports: the PIOPORT_DRIVER value that
opens each, what it is, and "ok" or why this user cannot open it now.
Other arguments are ignored. Manual page: man piotest (from the source tree:
man -l doc/piotest.1).
)";

constexpr char kDriverLineStart[] = "  PIOPORT_DRIVER  the driver: ";
constexpr char kDriverLineIndent[] = "                  ";
constexpr std::size_t kUsageWidth = 76;

// Appends text to the buffer at *used, as far as it goes.
void append(char* buffer, std::size_t size, std::size_t* used,
            const char* text) {
  for (; *text != '\0' && *used + 1 < size; ++text) {
    buffer[(*used)++] = *text;
  }
  buffer[*used] = '\0';
}

// The whole usage with every driver's forms, the first marked as the
// default, the lines broken before kUsageWidth.
const char* usage() {
  static char text[2048];
  if (text[0] != '\0') {
    return text;
  }
  std::size_t used = 0;
  append(text, sizeof text, &used, kUsageHead);
  append(text, sizeof text, &used, kDriverLineStart);
  std::size_t column = std::strlen(kDriverLineStart);
  const std::span<const DriverRow* const> rows = driver_table();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const char* marking = i == 0 ? " (default)" : "";
    const char* separator = i + 1 < rows.size() ? "," : "\n";
    std::size_t length = std::strlen(rows[i]->usage) + std::strlen(marking) +
                         std::strlen(separator);
    if (i > 0) {
      if (column + 1 + length > kUsageWidth) {
        append(text, sizeof text, &used, "\n");
        append(text, sizeof text, &used, kDriverLineIndent);
        column = std::strlen(kDriverLineIndent);
      } else {
        append(text, sizeof text, &used, " ");
        ++column;
      }
    }
    append(text, sizeof text, &used, rows[i]->usage);
    append(text, sizeof text, &used, marking);
    append(text, sizeof text, &used, separator);
    column += length;
  }
  append(text, sizeof text, &used, kUsageTail);
  return text;
}

constexpr char kVersion[] = "piotest " PIOTEST_VERSION "\n";

// The first argument, from the host's record of the command line rather
// than from main, so that the host knows it before the program has made its
// first request. Empty when there is none, or when the host cannot tell.
void first_argument(char* argument, std::size_t size) {
  argument[0] = '\0';
  std::size_t length = 0;
  const char* command_line = host_arguments(&length);
  if (command_line == nullptr) {
    return;
  }
  const char* name_end =
      static_cast<const char*>(std::memchr(command_line, '\0', length));
  if (name_end == nullptr || name_end + 1 == command_line + length) {
    return;
  }
  const char* first = name_end + 1;
  const char* first_end = static_cast<const char*>(std::memchr(
      first, '\0', static_cast<std::size_t>(command_line + length - first)));
  const std::size_t first_length =
      first_end == nullptr
          ? static_cast<std::size_t>(command_line + length - first)
          : static_cast<std::size_t>(first_end - first);
  if (first_length < size) {
    std::memcpy(argument, first, first_length);
    argument[first_length] = '\0';
  }
}

// Writes the whole answer to standard output and ends the process with 0;
// when standard output cannot take it (a full disk), with 1 and the host's
// reason on standard error.
[[noreturn]] void give_answer(const char* text, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = write(STDOUT_FILENO, text + done, size - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    const int error = written < 0 ? errno : EIO;
    // Before the platform starts no signal is taken: each one has the
    // action it came with, and a wait for room ends as the signal says.
    if (waited_for_room(STDOUT_FILENO, true, error)) {
      continue;
    }
    char line[256];
    const int length = std::snprintf(
        line, sizeof line, "piotest: cannot write to standard output: %s\n",
        std::strerror(error));
    if (length > 0) {
      ssize_t ignored =
          write(STDERR_FILENO, line,
                std::min(static_cast<std::size_t>(length), sizeof line - 1));
      (void)ignored;
    }
    _exit(1);
  }
  _exit(0);
}

}  // namespace

void answer_host_question() {
  char argument[16];
  first_argument(argument, sizeof argument);
  if (std::strcmp(argument, "--help") == 0 ||
      std::strcmp(argument, "-h") == 0) {
    const char* text = usage();
    give_answer(text, std::strlen(text));
  }
  if (std::strcmp(argument, "--version") == 0) {
    give_answer(kVersion, sizeof kVersion - 1);
  }
  if (std::strcmp(argument, "--ports") == 0) {
    std::string text;
    try {
      text = port_list(PortListRoots{});
    } catch (...) {
      // Only the list's allocations can throw.
      constexpr char kNoMemory[] = "piotest: --ports: not enough memory\n";
      ssize_t ignored = write(STDERR_FILENO, kNoMemory, sizeof kNoMemory - 1);
      (void)ignored;
      _exit(1);
    }
    give_answer(text.data(), text.size());
  }
}
