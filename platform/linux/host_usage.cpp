// SPDX-License-Identifier: MIT
// The questions the host answers itself, before the program starts:
//   piotest --help (or -h)   a short usage on standard output
//   piotest --version        "piotest VERSION" on standard output
//   piotest --ports          the printer ports of this machine
//                            (port_list.cpp)
// Only the first argument counts; any other command line starts the
// program, which ignores its arguments, and an argument that looks like an
// option gets a line on standard error. It runs first when the platform
// starts, when memory may be short: the arguments are the ones the host
// started the program with, which need no memory to read.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/drivers/driver_registry.h"
#include "platform/drivers/printable_text.h"
#include "platform/linux/host.h"

#if !defined(PIOTEST_VERSION) || !defined(PIOTEST_REPORT_TO)
#error "PIOTEST_VERSION and PIOTEST_REPORT_TO come from the build"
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
Report faults to )" PIOTEST_REPORT_TO R"(.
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

// The first argument, as the host started the program rather than from
// main, so that the host knows it before the program has made its first
// request. Null when there is none.
const char* first_argument() {
  const HostArguments arguments = host_argument_vector();
  return arguments.count > 1 ? arguments.vector[1] : nullptr;
}

bool is_argument(const char* argument, const char* option) {
  return argument != nullptr && std::strcmp(argument, option) == 0;
}

// The program ignores its arguments, so a mistyped option (--port) would
// start a session without a word: one line on standard error names each
// argument that looks like an option and is not answered here. What the
// session writes and its status stay as they are.
void tell_ignored_options() {
  const HostArguments arguments = host_argument_vector();
  for (int i = 1; i < arguments.count; ++i) {
    const std::string_view argument = arguments.vector[i];
    if (!argument.starts_with("--") || argument.size() == 2) {
      continue;
    }
    try {
      const bool known = argument == "--help" || argument == "--version" ||
                         argument == "--ports";
      const std::string line =
          known ? "piotest: ignoring " + std::string(argument) +
                      ": an option counts only as the first argument\n"
                : "piotest: ignoring the unknown option " +
                      printable_text(argument) +
                      " (piotest --help lists the options)\n";
      ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
      (void)ignored;
    } catch (...) {
      // Without the memory for the line the session starts all the same.
    }
  }
}

// Writes the whole answer to standard output, then `note` (which a script
// reading the answer does not meet) to standard error, and ends the process
// with 0; when standard output cannot take the answer (a full disk), with 1
// and the host's reason alone on standard error.
[[noreturn]] void give_answer(const char* text, std::size_t size,
                              std::string_view note = {}) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = write(STDOUT_FILENO, text + done, size - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    const int error = written < 0 ? errno : EIO;
    if (error == EINTR || waited_until_writable(STDOUT_FILENO, error)) {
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
  ssize_t ignored = write(STDERR_FILENO, note.data(), note.size());
  (void)ignored;
  _exit(0);
}

}  // namespace

void answer_host_question() {
  const char* argument = first_argument();
  if (is_argument(argument, "--help") || is_argument(argument, "-h")) {
    const char* text = usage();
    give_answer(text, std::strlen(text));
  }
  if (is_argument(argument, "--version")) {
    give_answer(kVersion, sizeof kVersion - 1);
  }
  if (is_argument(argument, "--ports")) {
    PortListing listing;
    try {
      listing = port_list(PortListRoots{});
    } catch (...) {
      // Only the list's allocations can throw.
      constexpr char kNoMemory[] = "piotest: --ports: not enough memory\n";
      ssize_t ignored = write(STDERR_FILENO, kNoMemory, sizeof kNoMemory - 1);
      (void)ignored;
      _exit(1);
    }
    give_answer(listing.ports.data(), listing.ports.size(), listing.note);
  }
  tell_ignored_options();
}
