// SPDX-License-Identifier: MIT
// Start-up: the settings read, the driver loaded, the trace opened and the
// envelope given its rules, all at the first service call.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "platform/drivers/printable_text.h"
#include "platform/host/settings.h"
#include "platform/linux/host.h"

constinit PlatformState host_platform;

namespace {

[[noreturn]] void refuse_settings(const std::string& problem) {
  std::string line = "piotest: " + problem + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  _exit(2);
}

// False when the memory to start cannot be had.
bool start_with(PlatformState* state, HostSettings* settings) {
  answer_host_question();
  standard_handles_reserve(state->standard_closed);
  open_signal_wake_pipe();
  HostSettingsResult parsed = parse_host_settings(
      std::getenv(kDriverSettingName), std::getenv(kTraceSettingName),
      std::getenv(kFailSettingName), std::getenv(kTraceTimeSettingName));
  if (!parsed.ok) {
    refuse_settings(parsed.error);
  }
  *settings = std::move(parsed.settings);
  const DriverRow& row = chosen_driver(settings->driver);
  if (row.make != nullptr) {
    state->driver = make_port_driver(settings->driver);
    if (state->driver == nullptr) {
      // A driver that every host has: the emulated port had no memory.
      if (row.unavailable == nullptr) {
        return false;
      }
      refuse_settings(std::string(kDriverSettingName) + ": unknown driver \"" +
                      row.name + "\": " + row.unavailable);
    }
  }
  if (!settings->trace_path.empty()) {
    state->trace_descriptor = open_trace(settings->trace_path);
    if (state->trace_descriptor < 0) {
      const int error = errno;
      refuse_settings(std::string(kTraceSettingName) + ": cannot create " +
                      quoted_text(settings->trace_path) + ": " +
                      std::strerror(error));
    }
  }
  state->trace_timed = settings->trace_timed;
  // A broken pipe is a return code on OS/2; the program must live on to
  // close its device.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

// Kept for the life of the process: the envelope's rules are its own.
HostSettings settings;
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
  clock_gettime(CLOCK_MONOTONIC, &host_platform.started);
  bool ready = false;
  try {
    ready = start_with(&host_platform, &settings);
  } catch (...) {
    // Only what a setting asks for can throw here, when it cannot be
    // allocated: the settings' text, a named driver's options, a driver
    // other than the default.
  }
  if (!ready) {
    // Nothing half-read is acted on: no trace, no driver, no fault rules.
    // The standard handles stay as start_with found them.
    PlatformState fresh{};
    std::copy(std::begin(host_platform.standard_closed),
              std::end(host_platform.standard_closed),
              std::begin(fresh.standard_closed));
    host_platform = std::move(fresh);
    settings = HostSettings{};
    envelope_watch(&host_platform.envelope, kNoMemoryRules, false);
    return;
  }
  envelope_watch(&host_platform.envelope, settings.faults,
                 host_platform.trace_descriptor >= 0);
}

}  // namespace

PlatformState& platform() {
  if (!started) {
    start();
  }
  return host_platform;
}

void start_platform() { platform(); }
