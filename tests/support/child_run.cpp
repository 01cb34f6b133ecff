// SPDX-License-Identifier: MIT
#include "tests/support/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fstream>

#include "tests/support/scratch_directory.h"

namespace {

// Generous: only there so that a hanging program fails the test instead of
// holding up the run.
constexpr auto kTimeLimit = std::chrono::seconds(20);
constexpr char kEndOfFileKey = '\x04';  // Ctrl+D at the start of a line

void ignore_signal(int /*signal*/) {}

// A piece written to a pipe that the program no longer reads then fails
// with EPIPE instead of ending the test process.
void survive_broken_pipes() {
  struct sigaction action {};
  action.sa_handler = ignore_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

bool past_deadline(const Child& child) {
  return std::chrono::steady_clock::now() >= child.deadline;
}

// Keeps the test's own descriptors clear of 0, 1 and 2, so that placing
// them there in the child never meets one that is already in place.
int above_standard(int descriptor) {
  if (descriptor < 0 || descriptor > 2) {
    return descriptor;
  }
  int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  close(descriptor);
  return moved;
}

int open_for_child(const std::filesystem::path& path, int flags) {
  return above_standard(open(path.c_str(), flags | O_CLOEXEC, 0644));
}

struct Terminal {
  int master = -1;
  int slave = -1;
};

// No echo and no output processing, so that the master reads exactly the
// program's bytes; lines still come one per read, and Ctrl+C and the quit
// key still raise their signals. Ctrl+Z is an ordinary byte, as on the
// console the program was written for.
bool configure_terminal(int slave) {
  termios settings{};
  if (tcgetattr(slave, &settings) != 0) {
    return false;
  }
  settings.c_lflag |= ICANON | ISIG;
  settings.c_lflag &=
      ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
  settings.c_iflag &=
      ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_cc[VSUSP] = _POSIX_VDISABLE;
  return tcsetattr(slave, TCSANOW, &settings) == 0;
}

bool open_terminal(Terminal* terminal) {
  terminal->master = above_standard(posix_openpt(O_RDWR | O_NOCTTY));
  if (terminal->master < 0) {
    return false;
  }
  fcntl(terminal->master, F_SETFD, FD_CLOEXEC);
  char name[128];
  if (grantpt(terminal->master) != 0 || unlockpt(terminal->master) != 0 ||
      ptsname_r(terminal->master, name, sizeof name) != 0) {
    return false;
  }
  terminal->slave = above_standard(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  return terminal->slave >= 0 && configure_terminal(terminal->slave);
}

void close_if_open(int* descriptor) {
  if (*descriptor >= 0) {
    close(*descriptor);
    *descriptor = -1;
  }
}

std::vector<std::string> environment_for(
    const Launch& launch, const std::filesystem::path& directory) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "PIOPORT_", 8) != 0) {
      entries.emplace_back(*entry);
    }
  }
  if (launch.trace) {
    entries.push_back("PIOPORT_TRACE=" + (directory / "trace").string());
  }
  for (const Setting& setting : launch.settings) {
    entries.push_back(setting.name + "=" + setting.value);
  }
  return entries;
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string whole;
  for (const std::string& piece : pieces) {
    whole += piece;
  }
  return whole;
}

void reap(Child* child) {
  if (!child->reaped &&
      waitpid(child->pid, &child->wait_status, WNOHANG) == child->pid) {
    child->reaped = true;
  }
}

// Collects what the program wrote, waiting at most timeout_ms for it.
void pump(Child* child, int timeout_ms) {
  if (child->output < 0 || child->output_ended) {
    poll(nullptr, 0, timeout_ms);
    return;
  }
  pollfd watched{child->output, POLLIN, 0};
  if (poll(&watched, 1, timeout_ms) <= 0) {
    return;
  }
  char bytes[4096];
  ssize_t got = read(child->output, bytes, sizeof bytes);
  if (got > 0) {
    child->output_so_far.append(bytes, static_cast<std::size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    child->output_ended = true;  // EIO from a terminal nobody holds any more
  }
}

bool write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool pipe_emptied(Child* child) {
  for (;;) {
    int pending = 0;
    if (ioctl(child->input, FIONREAD, &pending) != 0 || pending == 0) {
      return true;
    }
    reap(child);
    if (child->reaped || past_deadline(*child)) {
      return false;
    }
    pump(child, 2);
  }
}

char process_state(pid_t pid) {
  std::string stat = file_content("/proc/" + std::to_string(pid) + "/stat");
  std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) {
    return '?';
  }
  return stat[name_end + 2];
}

}  // namespace

std::string piotest_program() { return PIOTEST_PROGRAM; }

bool terminals_available() {
  Terminal terminal;
  const bool opened = open_terminal(&terminal);
  close_if_open(&terminal.master);
  close_if_open(&terminal.slave);
  return opened;
}

bool full_device_available() { return access("/dev/full", W_OK) == 0; }

bool uses_terminal(const Launch& launch) {
  return launch.input == InputKind::terminal ||
         launch.output == OutputKind::terminal;
}

Child::~Child() {
  if (pid > 0 && !reaped) {
    kill(pid, SIGKILL);
    waitpid(pid, &wait_status, 0);
    reaped = true;
  }
  if (output == input || output == terminal) {
    output = -1;
  }
  if (terminal == input) {
    terminal = -1;
  }
  close_if_open(&input);
  close_if_open(&output);
  close_if_open(&terminal);
}

bool child_start(const Launch& launch, const std::filesystem::path& directory,
                 Child* child) {
  survive_broken_pipes();
  child->directory = directory;
  child->input_kind = launch.input;
  child->output_kind = launch.output;
  child->deadline = std::chrono::steady_clock::now() + kTimeLimit;

  Terminal terminal;
  const bool terminal_used = uses_terminal(launch);
  if (terminal_used && !open_terminal(&terminal)) {
    close_if_open(&terminal.master);
    close_if_open(&terminal.slave);
    return false;
  }
  child->terminal = terminal.master;

  int child_input = -1;
  switch (launch.input) {
    case InputKind::file:
      if (!write_file(directory / "input", joined(launch.input_pieces))) {
        return false;
      }
      child_input = open_for_child(directory / "input", O_RDONLY);
      break;
    case InputKind::pipe: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
      }
      child_input = above_standard(ends[0]);
      child->input = above_standard(ends[1]);
      break;
    }
    case InputKind::terminal:
      child_input = terminal.slave;
      child->input = terminal.master;
      break;
    case InputKind::closed:
      break;
  }

  int child_output = -1;
  switch (launch.output) {
    case OutputKind::file:
      child_output =
          open_for_child(directory / "output", O_WRONLY | O_CREAT | O_TRUNC);
      break;
    case OutputKind::pipe: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
      }
      child->output = above_standard(ends[0]);
      child_output = above_standard(ends[1]);
      break;
    }
    case OutputKind::terminal:
      child_output = terminal.slave;
      child->output = terminal.master;
      break;
    case OutputKind::full_device:
      child_output = open_for_child("/dev/full", O_WRONLY);
      break;
    case OutputKind::closed:
      break;
  }
  int child_error =
      open_for_child(directory / "error", O_WRONLY | O_CREAT | O_TRUNC);
  if ((child_input < 0 && launch.input != InputKind::closed) ||
      (child_output < 0 && launch.output != OutputKind::closed) ||
      child_error < 0) {
    return false;
  }

  std::vector<std::string> environment = environment_for(launch, directory);
  std::vector<char*> environment_pointers;
  for (std::string& entry : environment) {
    environment_pointers.push_back(entry.data());
  }
  environment_pointers.push_back(nullptr);
  std::vector<std::string> argument_texts{launch.program};
  argument_texts.insert(argument_texts.end(), launch.arguments.begin(),
                        launch.arguments.end());
  std::vector<char*> arguments;
  for (std::string& argument : argument_texts) {
    arguments.push_back(argument.data());
  }
  arguments.push_back(nullptr);
  const std::string working_directory = directory.string();

  child->pid = fork();
  if (child->pid == 0) {
    // Its own session, so that the terminal, when there is one, is its
    // controlling terminal and Ctrl+C reaches it alone.
    setsid();
    const rlimit no_core_file{0, 0};  // Ctrl+\ is among the signals sent.
    setrlimit(RLIMIT_CORE, &no_core_file);
    if (terminal_used) {
      ioctl(terminal.slave, TIOCSCTTY, 0);
    }
    dup2(child_error, 2);
    // The descriptors above 2 are close-on-exec, so a closed kind leaves
    // its standard handle closed.
    if (child_input >= 0) {
      dup2(child_input, 0);
    } else {
      close(0);
    }
    if (child_output >= 0) {
      dup2(child_output, 1);
    } else {
      close(1);
    }
    if (launch.nonblocking) {
      fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
      fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    }
    // Whatever the test runner left open stays behind: the program's
    // handle numbers start at 3, and nothing counts against a handle limit.
    close_range(3, ~0U, 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : launch.blocked_signals) {
      sigaddset(&blocked, signal);
    }
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    for (int signal : launch.ignored_signals) {
      std::signal(signal, SIG_IGN);
    }
    if (launch.handle_limit != 0) {
      const rlimit handles{launch.handle_limit, launch.handle_limit};
      setrlimit(RLIMIT_NOFILE, &handles);
    }
    if (launch.address_space_limit != 0) {
      const rlimit address_space{launch.address_space_limit,
                                 launch.address_space_limit};
      setrlimit(RLIMIT_AS, &address_space);
    }
    if (launch.file_size_limit != 0) {
      const rlimit file_size{launch.file_size_limit, launch.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &file_size);
    }
    if (chdir(working_directory.c_str()) == 0) {
      execve(arguments[0], arguments.data(), environment_pointers.data());
    }
    _exit(127);
  }
  if (child_input >= 0 && child_input != terminal.slave) {
    close(child_input);
  }
  if (child_output >= 0 && child_output != terminal.slave) {
    close(child_output);
  }
  close(child_error);
  close_if_open(&terminal.slave);
  return child->pid > 0;
}

bool child_give(Child* child, std::string_view piece) {
  if (child->input < 0 || !write_all(child->input, piece)) {
    return false;
  }
  return child->input_kind != InputKind::pipe || pipe_emptied(child);
}

bool child_wait_for_output(Child* child, std::string_view ending) {
  if (child->output < 0) {
    return false;
  }
  for (;;) {
    if (child->output_so_far.ends_with(ending)) {
      return true;
    }
    if (child->output_ended || past_deadline(*child)) {
      return false;
    }
    pump(child, 10);
  }
}

bool child_wait_until_waiting(Child* child) {
  for (;;) {
    reap(child);
    if (child->reaped || past_deadline(*child)) {
      return false;
    }
    if (process_state(child->pid) == 'S') {
      return true;
    }
    pump(child, 5);
  }
}

bool child_wait_until_stopped(Child* child) {
  for (;;) {
    reap(child);
    if (child->reaped || past_deadline(*child)) {
      return false;
    }
    if (process_state(child->pid) == 'T') {
      return true;
    }
    pump(child, 2);
  }
}

bool child_wait_until_output_blocked(Child* child) {
  if (child->output < 0) {
    return false;
  }
  const int capacity = fcntl(child->output, F_GETPIPE_SZ);
  for (;;) {
    reap(child);
    if (child->reaped || past_deadline(*child)) {
      return false;
    }
    // Small writes leave the ends of the pipe's pages unused, so the pipe
    // is full before it holds its capacity.
    int pending = 0;
    if (ioctl(child->output, FIONREAD, &pending) == 0 &&
        pending >= capacity / 2 && process_state(child->pid) == 'S') {
      return true;
    }
    poll(nullptr, 0, 5);
  }
}

bool system_call_visible() {
  return static_cast<bool>(std::ifstream("/proc/self/syscall"));
}

bool child_wait_until_reading_input(Child* child) {
  // A blocked task shows its system call and arguments here; a running one
  // shows "running". The platform waits for input in ppoll, the read's only
  // wait, before it reads.
  const std::string path = "/proc/" + std::to_string(child->pid) + "/syscall";
  const std::string waiting = std::to_string(SYS_ppoll) + " ";
  for (;;) {
    reap(child);
    if (child->reaped || past_deadline(*child)) {
      return false;
    }
    if (file_content(path).starts_with(waiting)) {
      return true;
    }
    pump(child, 2);
  }
}

void child_send_signal(Child* child, int signal) { kill(child->pid, signal); }

unsigned long long process_signal_mask(pid_t pid, const char* field) {
  const std::string status =
      file_content("/proc/" + std::to_string(pid) + "/status");
  const std::string name = std::string("\n") + field + ":\t";
  const std::size_t at = status.find(name);
  return at == std::string::npos
             ? 0
             : std::strtoull(status.c_str() + at + name.size(), nullptr, 16);
}

namespace {

// Waits until no signal is pending for the program, or none that it does
// not block when held ones count as waiting no more.
bool wait_until_no_signal_waits(Child* child, bool held_count) {
  for (;;) {
    reap(child);
    if (child->reaped) {
      return true;
    }
    if (past_deadline(*child)) {
      return false;
    }
    const unsigned long long pending =
        process_signal_mask(child->pid, "SigPnd") |
        process_signal_mask(child->pid, "ShdPnd");
    const unsigned long long held =
        held_count ? process_signal_mask(child->pid, "SigBlk") : 0;
    if ((pending & ~held) == 0) {
      return true;
    }
    poll(nullptr, 0, 5);
  }
}

}  // namespace

bool child_wait_until_signals_taken(Child* child) {
  return wait_until_no_signal_waits(child, false);
}

bool child_wait_until_signals_taken_or_held(Child* child) {
  return wait_until_no_signal_waits(child, true);
}

Outcome child_finish(Child* child, bool end_input) {
  if (end_input && child->input >= 0) {
    if (child->input_kind == InputKind::pipe) {
      close_if_open(&child->input);
    } else {
      write_all(child->input, std::string_view(&kEndOfFileKey, 1));
    }
  }
  Outcome outcome;
  outcome.finished = true;
  for (;;) {
    reap(child);
    if (child->reaped && (child->output < 0 || child->output_ended)) {
      break;
    }
    if (past_deadline(*child)) {
      if (!child->reaped) {
        kill(child->pid, SIGKILL);
        waitpid(child->pid, &child->wait_status, 0);
        child->reaped = true;
      }
      outcome.finished = false;
      break;
    }
    pump(child, 10);
  }
  if (WIFEXITED(child->wait_status)) {
    outcome.exited = true;
    outcome.exit_status = WEXITSTATUS(child->wait_status);
  } else if (WIFSIGNALED(child->wait_status)) {
    outcome.signal = WTERMSIG(child->wait_status);
  }
  switch (child->output_kind) {
    case OutputKind::file:
      outcome.output = file_content(child->directory / "output");
      break;
    case OutputKind::pipe:
    case OutputKind::terminal:
      outcome.output = child->output_so_far;
      break;
    case OutputKind::full_device:
    case OutputKind::closed:
      break;
  }
  outcome.error = file_content(child->directory / "error");
  outcome.trace = lines_of(file_content(child->directory / "trace"));
  return outcome;
}

Outcome run_program(const Launch& launch,
                    const std::filesystem::path& directory) {
  Child child;
  if (!child_start(launch, directory, &child)) {
    return {};
  }
  if (launch.input != InputKind::file) {
    for (const std::string& piece : launch.input_pieces) {
      if (!child_give(&child, piece)) {
        break;  // The program stopped reading; what it did shows in the
                // outcome.
      }
    }
  }
  return child_finish(&child, launch.end_input);
}

Outcome run_program(const Launch& launch) {
  ScratchDirectory scratch;
  return run_program(launch, scratch.path);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
