// SPDX-License-Identifier: MIT
#include "platform/linux/host.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "platform/drivers/device_file.h"
#include "platform/drivers/printable_text.h"

namespace {

[[noreturn]] void refuse_settings(const std::string& problem) {
  std::string line = "piotest: " + problem + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  _exit(2);
}

// Appending, so that each line lands at the end even when another process
// writes to the same file.
int open_trace(const std::string& path) {
  int opened = open(path.c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (opened < 0) {
    refuse_settings(std::string(kTraceSettingName) + ": cannot create " +
                    quoted_text(path) + ": " + std::strerror(errno));
  }
  return move_platform_descriptor_high(opened);
}

// False when the memory to start cannot be had.
bool start_with(PlatformState* state) {
  answer_host_question();
  standard_handles_reserve(state->standard_closed);
  HostSettingsResult parsed = parse_host_settings(
      std::getenv(kDriverSettingName), std::getenv(kTraceSettingName),
      std::getenv(kFailSettingName), std::getenv(kTraceTimeSettingName));
  if (!parsed.ok) {
    refuse_settings(parsed.error);
  }
  state->settings = std::move(parsed.settings);
  const DriverRow& row = chosen_driver(state->settings.driver);
  if (row.make != nullptr) {
    state->driver = make_port_driver(state->settings.driver);
    if (state->driver == nullptr) {
      // A driver that every host has: the emulated port had no memory.
      if (row.unavailable == nullptr) {
        return false;
      }
      refuse_settings(std::string(kDriverSettingName) + ": unknown driver \"" +
                      row.name + "\": " + row.unavailable);
    }
  }
  if (!state->settings.trace_path.empty()) {
    state->trace_descriptor = open_trace(state->settings.trace_path);
  }
  // A broken pipe is a return code on OS/2; the program must live on to
  // close its device.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

PlatformState state;
bool started = false;

// Without the memory to start, every request answers so.
constexpr std::array<FaultRule, kServiceCount> kNoMemoryRules = [] {
  std::array<FaultRule, kServiceCount> rules{};
  for (std::size_t i = 0; i < kServiceCount; ++i) {
    rules[i] = {static_cast<Service>(i), 0, ERROR_NOT_ENOUGH_MEMORY};
  }
  return rules;
}();

void start() {
  started = true;
  // The first thing the platform does: a timed trace counts from here.
  clock_gettime(CLOCK_MONOTONIC, &state.started);
  bool ready = false;
  try {
    ready = start_with(&state);
  } catch (...) {
    // Only what a setting asks for can throw here, when it cannot be
    // allocated: the settings' text, a named driver's options, a driver
    // other than the default.
  }
  if (!ready) {
    // Nothing half-read is acted on: no trace, no driver, no fault rules.
    // The standard handles stay as start_with found them.
    PlatformState fresh{};
    std::copy(std::begin(state.standard_closed),
              std::end(state.standard_closed),
              std::begin(fresh.standard_closed));
    state = std::move(fresh);
    state.requests.rules = kNoMemoryRules;
    return;
  }
  state.requests.rules = state.settings.faults;
  state.requests.traced = state.trace_descriptor >= 0;
}

}  // namespace

// From kFirstPlatformDescriptor down, the first number at or above which one
// is free: the trace, or a private description of a standard handle.
int move_platform_descriptor_high(int opened) {
  rlimit handles{};
  int top = kFirstPlatformDescriptor;
  if (getrlimit(RLIMIT_NOFILE, &handles) == 0 &&
      handles.rlim_cur < static_cast<rlim_t>(kFirstPlatformDescriptor) + 1) {
    top = static_cast<int>(handles.rlim_cur) - 1;
  }
  for (int lowest = top; lowest > opened; --lowest) {
    const int moved = fcntl(opened, F_DUPFD_CLOEXEC, lowest);
    if (moved >= 0) {
      close(opened);
      return moved;
    }
  }
  return opened;
}

PlatformState& platform() {
  if (!started) {
    start();
  }
  return state;
}
