// SPDX-License-Identifier: MIT
#include "platform/linux/platform_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/command_line.h"
#include "platform/linux/host_usage.h"

namespace {

// Above any handle a test session or the console would reach, so that
// handle numbers are the same with and without a trace.
constexpr int kFirstTraceDescriptor = 100;

[[noreturn]] void refuse_settings(const std::string& problem) {
  std::string line = "piotest: " + problem + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  _exit(2);
}

int open_trace(const std::string& path) {
  int opened = open(path.c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (opened < 0) {
    refuse_settings(std::string(kTraceSettingName) + ": cannot create \"" +
                    path + "\": " + std::strerror(errno));
  }
  int moved = fcntl(opened, F_DUPFD_CLOEXEC, kFirstTraceDescriptor);
  close(opened);
  if (moved < 0) {
    refuse_settings(std::string(kTraceSettingName) + ": cannot keep \"" + path +
                    "\" open: " + std::strerror(errno));
  }
  return moved;
}

// --help and --version are the host's to answer, before it reads its
// settings (which may be what the asker needs help with) and before the
// program runs: nothing is opened, traced or written but the answer.
void answer_host_questions() {
  const std::string answer =
      host_answer_text(host_answer_for(host_command_line()));
  if (answer.empty()) {
    return;
  }
  const bool written = write(STDOUT_FILENO, answer.data(), answer.size()) ==
                       static_cast<ssize_t>(answer.size());
  _exit(written ? 0 : 1);
}

void start_with(PlatformState* state) {
  answer_host_questions();
  HostSettingsResult parsed = parse_host_settings(
      std::getenv(kDriverSettingName), std::getenv(kTraceSettingName),
      std::getenv(kFailSettingName));
  if (!parsed.ok) {
    refuse_settings(parsed.error);
  }
  state->settings = parsed.settings;
  if (state->settings.driver.kind != DriverKind::none) {
    state->driver = make_port_driver(state->settings.driver);
    if (state->driver == nullptr) {
      refuse_settings(std::string(kDriverSettingName) +
                      ": unknown driver \"ppdev\": this host has no ppdev "
                      "interface");
    }
  }
  if (!state->settings.trace_path.empty()) {
    state->trace_descriptor = open_trace(state->settings.trace_path);
  }
  // A broken pipe is a return code on OS/2; the program must live on to
  // close its device.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

namespace platform_detail {

PlatformState state;
bool started = false;

void start() {
  started = true;
  start_with(&state);
}

}  // namespace platform_detail
