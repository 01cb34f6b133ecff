// SPDX-License-Identifier: MIT
// The contract suite on the Linux host: real files and pipes, the settings
// in the environment, the requests from the trace. Nothing in this program
// makes a request outside a test's child, so each child starts the
// platform afresh.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/contract/contract_suite.h"
#include "tests/support/scratch_directory.h"

namespace {

// Made before main, in the test program itself, and removed when it ends:
// the children end through _exit and clean up nothing, and a file they
// left in a shared folder would meet a later child with the same process
// number.
const ScratchDirectory scratch;

std::string scratch_file(const char* what) {
  return scratch.file(std::to_string(getpid()) + "-" + what);
}

std::string os2_name(std::string path) {
  for (char& c : path) {
    if (c == '/') {
      c = '\\';
    }
  }
  return path;
}

// What the test knows of each handle it made: a file's path, a pipe's
// other end.
std::map<HFILE, std::string> file_of;
std::map<HFILE, int> other_end_of;

std::string trace_path;

HFILE open_file(const std::string& path, ULONG flags, ULONG mode) {
  HFILE handle = 0;
  ULONG action = 0;
  if (DosOpen(os2_name(path).c_str(), &handle, &action, 0, FILE_NORMAL, flags,
              mode, nullptr) != NO_ERROR) {
    contract::note("cannot open " + path);
  }
  file_of[handle] = path;
  return handle;
}

struct HostPlatform {
  static void start(const std::vector<FaultRule>& faults) {
    std::string rules;
    for (const FaultRule& fault : faults) {
      if (!rules.empty()) {
        rules.push_back(',');
      }
      rules.append(service_name(fault.service));
      if (fault.call != 0) {
        rules.append("#").append(std::to_string(fault.call));
      }
      rules.append("=").append(std::to_string(fault.rc));
    }
    trace_path = scratch_file("trace");
    unsetenv("PIOPORT_DRIVER");
    setenv("PIOPORT_TRACE", trace_path.c_str(), 1);
    if (rules.empty()) {
      unsetenv("PIOPORT_FAIL");
    } else {
      setenv("PIOPORT_FAIL", rules.c_str(), 1);
    }
  }

  static std::vector<std::string> requests() {
    std::vector<std::string> lines;
    std::istringstream text(file_content(trace_path));
    for (std::string line; std::getline(text, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  static HFILE readable(HandleKind kind, const std::string& bytes) {
    if (kind == HandleKind::file) {
      const std::string path = scratch_file("in");
      std::ofstream(path, std::ios::binary) << bytes;
      return open_file(path, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY);
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0 ||
        write(ends[1], bytes.data(), bytes.size()) !=
            static_cast<ssize_t>(bytes.size())) {
      contract::note("no pipe to read");
    }
    close(ends[1]);
    return static_cast<HFILE>(ends[0]);
  }

  static HFILE writable(HandleKind kind) {
    if (kind == HandleKind::file) {
      return open_file(
          scratch_file("out"),
          OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
          OPEN_ACCESS_READWRITE);
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
      contract::note("no pipe to write");
    }
    other_end_of[static_cast<HFILE>(ends[1])] = ends[0];
    return static_cast<HFILE>(ends[1]);
  }

  static std::string taken(HFILE handle, HandleKind kind) {
    if (kind == HandleKind::file) {
      return file_content(file_of[handle]);
    }
    std::string bytes;
    char buffer[256];
    for (ssize_t got;
         (got = read(other_end_of[handle], buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  static void standard_handle(HFILE handle, ULONG type) {
    int descriptor = -1;
    if (type == HANDTYPE_FILE) {
      descriptor =
          open(scratch_file("std").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      unlink(scratch_file("std").c_str());
    } else if (type == HANDTYPE_DEVICE) {
      descriptor = open("/dev/null", O_RDWR | O_CLOEXEC);
    } else {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) == 0) {
        descriptor = ends[0];
      }
    }
    if (descriptor < 0 || dup2(descriptor, static_cast<int>(handle)) < 0) {
      contract::note("cannot make standard handle " + std::to_string(handle));
    }
  }

  static void deliver_interrupt() {
    ULONG times = 0;
    if (DosSetSignalExceptionFocus(SIG_SETFOCUS, &times) != NO_ERROR) {
      contract::note("no signal focus");
    }
    // Unblocked, so it is handled before raise returns.
    std::raise(SIGINT);
  }

  [[noreturn]] static void end_process(void (*body)()) {
    body();
    DosExit(EXIT_PROCESS, 0);
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Host, PlatformContract, HostPlatform);
