// SPDX-License-Identifier: MIT
// A signal handled in user space just before each system call of a real
// session, one call at a time, as the fault sweep fails one request at a
// time. A small tracer skips the k-th call at its entry, and at its exit
// puts the call number back and the instruction pointer back over the
// two-byte syscall instruction, then resumes with the signal: the handler
// runs right before the instruction, and the call runs again with its own
// registers after the handler returns. Every window in which a signal is
// seen too late to keep a call from waiting shows as a process that waits
// for ever; a signal once the end has begun must change nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_run.h"
#include "tests/support/left_processes.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"

namespace {

enum class Input { pipe, terminal };

struct SweptSession {
  const char* name;
  const char* input;
  bool input_closed;  // Else it stays open and silent after the input.
  int signal;
  // Standard input a pipe or a pseudo-terminal, where the input is typed
  // at once, and Ctrl+D ends it.
  Input kind = Input::pipe;
  const char* driver = nullptr;  // PIOPORT_DRIVER; the emulated port
  // Standard error a pipe that is full and never read, else the output.
  bool error_full = false;

  friend void PrintTo(const SweptSession& row, std::ostream* out) {
    *out << row.name;
  }
};

std::string file_content(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string proc(pid_t pid, const char* what) {
  return file_content("/proc/" + std::to_string(pid) + "/" + what);
}

// Whether the focus signals (SIGINT, SIGQUIT, SIGTERM, SIGHUP) are blocked.
bool focus_blocked(pid_t pid) {
  const unsigned long long focus =
      (1ULL << (SIGINT - 1)) | (1ULL << (SIGQUIT - 1)) |
      (1ULL << (SIGTERM - 1)) | (1ULL << (SIGHUP - 1));
  return (process_signal_mask(pid, "SigBlk") & focus) == focus;
}

// The children of a process's main thread, as /proc lists them.
std::string children_of(pid_t pid) {
  const std::string task = "task/" + std::to_string(pid) + "/children";
  return proc(pid, task.c_str());
}

// Sleeping in the kernel with no signal left to wake it and no process of
// its own that may (lp's opener, a grandchild that the test adopts once
// the process between has ended): with input that stays silent, it waits
// for ever.
bool waits_for_ever(pid_t pid) {
  if (!children_of(pid).empty() ||
      children_of(getpid()) != std::to_string(pid) + " ") {
    return false;
  }
  const std::string stat = proc(pid, "stat");
  const std::size_t after_name = stat.rfind(')');
  if (after_name == std::string::npos || after_name + 2 >= stat.size() ||
      stat[after_name + 2] != 'S') {
    return false;
  }
  return (process_signal_mask(pid, "SigPnd") |
          process_signal_mask(pid, "ShdPnd")) == 0;
}

struct Traced {
  pid_t pid = -1;
  int error = -1;  // The read end of a full standard error.
  // The write end of standard input's pipe, if kept open, or the
  // terminal's master side.
  int input = -1;
};

// Standard input for the row: its end for the program in *program_end,
// the test's end returned, with the input in it; -1 when it cannot be had.
int input_for(const SweptSession& row, int* program_end) {
  const std::string input =
      row.kind == Input::terminal && row.input_closed
          ? std::string(row.input) + "\x04"  // Ctrl+D: the end of input
          : std::string(row.input);
  int ends[2] = {-1, -1};
  if (row.kind == Input::terminal) {
    ends[1] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends[1] < 0 || grantpt(ends[1]) != 0 || unlockpt(ends[1]) != 0) {
      return -1;
    }
    ends[0] = open(ptsname(ends[1]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    tcgetattr(ends[0], &settings);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // Nobody reads it.
    tcsetattr(ends[0], TCSANOW, &settings);
  } else if (pipe2(ends, O_CLOEXEC) != 0) {
    return -1;
  }
  if (ends[0] < 0 || write(ends[1], input.data(), input.size()) !=
                         static_cast<ssize_t>(input.size())) {
    return -1;
  }
  *program_end = ends[0];
  return ends[1];
}

struct Paths {
  std::string output;
  std::string trace;
};

Traced start_traced(const SweptSession& row, const Paths& paths) {
  Traced traced;
  int ends[2] = {-1, -1};
  ends[1] = input_for(row, &ends[0]);
  if (ends[1] < 0) {
    return traced;
  }
  const int out = open(paths.output.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int error = out;
  if (row.error_full) {
    int error_ends[2];
    if (pipe2(error_ends, O_CLOEXEC) != 0) {
      return traced;
    }
    fcntl(error_ends[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    for (std::size_t size : {block.size(), std::size_t{1}}) {
      while (write(error_ends[1], block.data(), size) > 0) {
      }
    }
    fcntl(error_ends[1], F_SETFL, 0);
    traced.error = error_ends[0];
    error = error_ends[1];
  }
  const std::string setting = "PIOPORT_TRACE=" + paths.trace;
  std::string driver = "PIOPORT_DRIVER=";
  if (row.driver != nullptr) {
    driver += row.driver;
  }
  const std::string program = piotest_program();
  traced.pid = fork();
  if (traced.pid == 0) {
    dup2(ends[0], 0);
    dup2(out, 1);
    dup2(error, 2);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    char* environment[] = {
        const_cast<char*>(setting.c_str()),
        row.driver != nullptr ? const_cast<char*>(driver.c_str()) : nullptr,
        nullptr};
    execve(program.c_str(), arguments, environment);
    _exit(127);
  }
  close(ends[0]);
  close(out);
  if (error != out) {
    close(error);
  }
  if (row.input_closed && row.kind == Input::pipe) {
    close(ends[1]);
  } else {
    traced.input = ends[1];
  }
  int status = 0;
  waitpid(traced.pid, &status, 0);  // The stop after execve.
  ptrace(PTRACE_SETOPTIONS, traced.pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  return traced;
}

enum class Stop { system_call, ended, hung };

// Resumes the process and waits for its next system-call stop, passing on
// each signal it meets on the way. At `ending` how it ended; hung when it
// sleeps with nothing left to wake it (killed then).
Stop step(pid_t pid, int resume_signal, int* ending) {
  ptrace(PTRACE_SYSCALL, pid, nullptr, resume_signal);
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid && WIFSTOPPED(status)) {
      if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
        return Stop::system_call;
      }
      ptrace(PTRACE_SYSCALL, pid, nullptr, WSTOPSIG(status));
      continue;
    }
    if (got == pid) {
      *ending = status;
      return Stop::ended;
    }
    if (waits_for_ever(pid)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return Stop::hung;
    }
    usleep(200);
  }
}

struct Ending {
  bool hung = false;
  int wait_status = 0;
};

// Runs to the end; calls `at_entry` at each system call's entry stop with
// the call's number, counting from 1 after execve, until it answers false.
template <typename AtEntry>
Ending trace_session(const SweptSession& row, const Paths& paths,
                     AtEntry at_entry) {
  const Traced traced = start_traced(row, paths);
  Ending ending;
  int resume_signal = 0;
  bool entering = true;
  for (unsigned call = 0;;) {
    const Stop stop = step(traced.pid, resume_signal, &ending.wait_status);
    resume_signal = 0;
    if (stop != Stop::system_call) {
      ending.hung = stop == Stop::hung;
      break;
    }
    if (entering && !at_entry(traced.pid, ++call, &resume_signal)) {
      // The call was skipped and the signal is on its way: entering
      // again, at the same call.
      continue;
    }
    entering = !entering;
  }
  if (traced.input >= 0) {
    close(traced.input);
  }
  if (traced.error >= 0) {
    close(traced.error);
  }
  return ending;
}

// At each system call's entry in the undisturbed session: whether the
// focus signals were blocked, and whether the trace already said that
// DosExit has begun the end.
struct CallState {
  bool blocked;
  bool exit_begun;
};

std::vector<CallState> clean_run(const SweptSession& row, const Paths& paths,
                                 Ending* ending) {
  std::vector<CallState> calls;
  *ending = trace_session(row, paths, [&](pid_t pid, unsigned, int*) {
    const std::string trace = file_content(paths.trace);
    calls.push_back({focus_blocked(pid),
                     trace.starts_with("DosExit ") ||
                         trace.find("\nDosExit ") != std::string::npos});
    return true;
  });
  return calls;
}

// The session with the signal handled just before system call k.
Ending signalled_run(const SweptSession& row, const Paths& paths, unsigned k) {
  bool injected = false;
  return trace_session(
      row, paths, [&](pid_t pid, unsigned call, int* resume_signal) {
        if (call != k || injected) {
          return true;
        }
        injected = true;
        user_regs_struct registers{};
        ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
        const unsigned long long number = registers.orig_rax;
        registers.orig_rax = static_cast<unsigned long long>(-1);
        ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
        int status = 0;
        ptrace(PTRACE_SYSCALL, pid, nullptr, 0);
        waitpid(pid, &status, 0);  // The skipped call's exit stop.
        ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
        registers.rax = number;
        registers.rip -= 2;  // Back over the syscall instruction.
        ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
        *resume_signal = row.signal;
        return false;
      });
}

// The test adopts what the program leaves, to see that nothing is.
class SystemCallSignalSweep : public testing::TestWithParam<SweptSession> {
 protected:
  void SetUp() override { adopt_orphans(true); }
  void TearDown() override { adopt_orphans(false); }
};

TEST_P(SystemCallSignalSweep, EveryCallEndsByTheSignalOrChangesNothing) {
  const SweptSession& row = GetParam();
  ScratchDirectory scratch;
  const Paths paths{(scratch.path / "output").string(),
                    (scratch.path / "trace").string()};
  Ending clean;
  const std::vector<CallState> calls = clean_run(row, paths, &clean);
  ASSERT_FALSE(calls.empty());
  ASSERT_EQ(clean.hung, !row.input_closed);
  const std::string clean_output = file_content(paths.output);
  const std::string clean_trace = file_content(paths.trace);
  // From here on the focus signals stay blocked until the end has begun,
  // which then runs whole (the end of a session that ends; a silent one
  // waits with them open).
  std::size_t blocked_from = calls.size();
  while (
      row.input_closed && blocked_from > 0 &&
      (calls[blocked_from - 1].blocked || calls[blocked_from - 1].exit_begun)) {
    --blocked_from;
  }
  for (std::size_t k = 1; k <= calls.size(); ++k) {
    SCOPED_TRACE("before system call " + std::to_string(k));
    const Ending ending = signalled_run(row, paths, static_cast<unsigned>(k));
    EXPECT_FALSE(ending.hung) << "the signal was lost";
    EXPECT_FALSE(child_alive_after(kEndingGrace)) << "a process was left";
    const bool ended_by_it = WIFSIGNALED(ending.wait_status) &&
                             WTERMSIG(ending.wait_status) == row.signal;
    const bool undisturbed = ending.wait_status == clean.wait_status &&
                             file_content(paths.output) == clean_output &&
                             file_content(paths.trace) == clean_trace;
    if (ending.hung) {
      continue;
    }
    if (calls[k - 1].exit_begun) {
      EXPECT_TRUE(undisturbed) << "wait status " << ending.wait_status;
    } else if (k - 1 < blocked_from) {
      EXPECT_TRUE(ended_by_it) << "wait status " << ending.wait_status;
    } else {
      // DosExit has begun and blocked the signals, not yet said so.
      EXPECT_TRUE(undisturbed) << "wait status " << ending.wait_status;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemCallSignalSweep,
    testing::Values(
        SweptSession{"ClosedAfterQuitCtrlC", "r\n1\n0\nq\n", true, SIGINT},
        SweptSession{"ClosedAfterQuitTerminate", "r\n1\n0\nq\n", true, SIGTERM},
        SweptSession{"SilentAfterReadCtrlC", "r\n", false, SIGINT},
        SweptSession{"SilentAfterReadTerminate", "r\n", false, SIGTERM},
        SweptSession{"TerminalAfterQuitCtrlC", "r\n1\n0\nq\n", true, SIGINT,
                     Input::terminal},
        SweptSession{"TerminalSilentAfterReadHangUp", "r\n", false, SIGHUP,
                     Input::terminal},
        // The open fails, and the session ends at once.
        SweptSession{"FailedOpenTerminate", "r\nq\n", true, SIGTERM,
                     Input::pipe, "ppdev:/dev/parport-none"},
        // lp opens through an opener of its own, which opens this node
        // at once; it is no printer, and the open fails after it.
        SweptSession{"LpOpenerTerminate", "r\nq\n", true, SIGTERM, Input::pipe,
                     "lp:/dev/null"},
        // The reason for the failed open waits for room on standard error
        // for ever.
        SweptSession{"FailedOpenErrorFullTerminate", "r\nq\n", false, SIGTERM,
                     Input::pipe, "ppdev:/dev/parport-none", true}),
    RowName{});

}  // namespace
