// SPDX-License-Identifier: MIT
// A focus signal while each kind of wait waits, as the fault sweep fails
// every request and the system-call sweep signals before every call: the
// line read on a pipe, a FIFO, a socket and a terminal; standard output on
// a pipe that is never read and on a stopped terminal, in a session and in
// the end that DosExit began; standard error on a pipe that is never read.
// The test knows that the program waits when /proc shows it asleep in the
// wait's system call with its pipe full, never by a sleep of its own. In a
// session the signal ends the process; in the end it leaves the status
// alone but stops the waiting. Either way the process is gone before the
// runner's generous time limit, its exit routine's line is the trace's last,
// and nothing it started is left running.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/left_processes.h"
#include "tests/support/scratch_directory.h"

namespace {

// How long the program may take to come to its wait: generous, for a
// loaded machine.
constexpr auto kEndBound = std::chrono::seconds(10);

enum class Waiting { line_read, output, error };

struct Wait {
  const char* name;
  Waiting waiting;
  InputKind input = InputKind::file;
  OutputKind output = OutputKind::pipe;
  OutputKind error = OutputKind::file;
  const char* commands = nullptr;  // the command file, for file input
  const char* driver = nullptr;    // PIOPORT_DRIVER; the emulated port
  bool many_commands = false;      // the command file fills output's buffer
  bool terminal_stopped = false;
  // The output pipe is filled at the first prompt, and then q is given:
  // the session's writes went out, the end's last one waits.
  bool filled_at_the_prompt = false;
  bool in_the_end = false;  // the wait comes after DosExit began the end
  int exit_status = 0;      // in the end: the status DosExit was given

  friend void PrintTo(const Wait& wait, std::ostream* out) {
    *out << wait.name;
  }
};

// Enough echoes to fill standard output's buffer many times before q.
std::string many_reads() {
  std::string commands;
  for (int i = 0; i < 4000; ++i) {
    commands += "r\n";
  }
  return commands + "q\n";
}

const char kMissingPort[] = "ppdev:/dev/parport-none";

const Wait kWaits[] = {
    {.name = "LineReadOnAPipe",
     .waiting = Waiting::line_read,
     .input = InputKind::pipe},
    {.name = "LineReadOnAFifo",
     .waiting = Waiting::line_read,
     .input = InputKind::fifo},
    {.name = "LineReadOnASocket",
     .waiting = Waiting::line_read,
     .input = InputKind::socket},
    {.name = "LineReadAtATerminal",
     .waiting = Waiting::line_read,
     .input = InputKind::terminal,
     .output = OutputKind::terminal},
    {.name = "OutputToAFullPipeInASession",
     .waiting = Waiting::output,
     .many_commands = true},
    // On a terminal every line goes out in the session: the end has
    // nothing left to write.
    {.name = "OutputToAStoppedTerminalInASession",
     .waiting = Waiting::output,
     .output = OutputKind::terminal,
     .many_commands = true,
     .terminal_stopped = true},
    {.name = "OutputToAFullPipeInTheEnd",
     .waiting = Waiting::output,
     .input = InputKind::pipe,
     .filled_at_the_prompt = true,
     .in_the_end = true},
    // A failed open writes nothing before the end.
    {.name = "OutputToAFullPipeInTheEndOfAFailedOpen",
     .waiting = Waiting::output,
     .commands = "r\nq\n",
     .driver = kMissingPort,
     .in_the_end = true,
     .exit_status = 1},
    // The reason for the failed open goes to standard error at once.
    {.name = "ErrorToAFullPipeInAFailedOpen",
     .waiting = Waiting::error,
     .output = OutputKind::file,
     .error = OutputKind::pipe,
     .commands = "r\nq\n",
     .driver = kMissingPort},
};

using Row = std::tuple<Wait, int>;

std::string row_name(const testing::TestParamInfo<Row>& info) {
  const int signal = std::get<1>(info.param);
  const char* name = signal == SIGINT    ? "Interrupt"
                     : signal == SIGTERM ? "Terminate"
                                         : "HangUp";
  return std::string(std::get<0>(info.param).name) + name;
}

Launch launch_for(const Wait& wait) {
  Launch launch;
  launch.input = wait.input;
  launch.output = wait.output;
  launch.error = wait.error;
  launch.pipes_start_full = !wait.filled_at_the_prompt;
  if (wait.many_commands) {
    launch.input_pieces = {many_reads()};
  } else if (wait.commands != nullptr) {
    launch.input_pieces = {wait.commands};
  }
  if (wait.driver != nullptr) {
    launch.settings = {{"PIOPORT_DRIVER", wait.driver}};
  }
  return launch;
}

// The system call that a task sleeps in, from /proc; -1 while it runs or
// when it cannot be told.
long sleeping_in(pid_t pid) {
  const std::string call =
      file_content("/proc/" + std::to_string(pid) + "/syscall");
  if (call.empty() || call.starts_with("running")) {
    return -1;
  }
  return std::strtol(call.c_str(), nullptr, 10);
}

// Takes what the terminal has for the test, without waiting for more.
void drain_terminal(const Child& child) {
  pollfd ready{child.terminal, POLLIN, 0};
  char bytes[4096];
  while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0 &&
         read(child.terminal, bytes, sizeof bytes) > 0) {
  }
}

// Waits until the program sleeps in one of the calls a wait of its kind
// may sleep in. The line read waits in ppoll; a write that waits for room
// sleeps in the write itself or in a poll for room.
testing::AssertionResult wait_until_waiting(Child* child, Waiting waiting) {
  const std::vector<long> calls =
      waiting == Waiting::line_read
          ? std::vector<long>{SYS_ppoll}
          : std::vector<long>{SYS_write, SYS_ppoll, SYS_poll};
  const auto give_up = std::chrono::steady_clock::now() + kEndBound;
  while (std::chrono::steady_clock::now() < give_up) {
    int status = 0;
    if (waitpid(child->pid, &status, WNOHANG) == child->pid) {
      child->reaped = true;
      child->wait_status = status;
      return testing::AssertionFailure() << "ended before it waited";
    }
    const long call = sleeping_in(child->pid);
    if (std::find(calls.begin(), calls.end(), call) != calls.end()) {
      return testing::AssertionSuccess();
    }
    // A terminal's output is read as it comes, so that only the stop
    // holds it; a pipe stays full.
    if (child->output_kind == OutputKind::terminal) {
      drain_terminal(*child);
    }
    usleep(1000);
  }
  return testing::AssertionFailure() << "never waited";
}

// Stops the terminal's output, as Ctrl+S does.
bool stop_terminal(const Child& child) {
  const int slave = open(ptsname(child.terminal), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    return false;
  }
  const bool stopped = tcflow(slave, TCOOFF) == 0;
  close(slave);
  return stopped;
}

// Whether the program has read all its input pipe holds, at most for the
// end's bound; the pipe is looked at, and the output left as it is.
bool line_taken(const Child& child) {
  const auto give_up = std::chrono::steady_clock::now() + kEndBound;
  int pending = 0;
  while (ioctl(child.input, FIONREAD, &pending) == 0 && pending > 0) {
    if (std::chrono::steady_clock::now() >= give_up) {
      return false;
    }
    usleep(1000);
  }
  return true;
}

bool end_begun(const Child& child) {
  const std::string trace = file_content(child.directory / "trace");
  return trace.starts_with("DosExit ") ||
         trace.find("\nDosExit ") != std::string::npos;
}

class WaitSignalSweep : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override { adopt_orphans(true); }
  void TearDown() override { adopt_orphans(false); }
};

TEST_P(WaitSignalSweep, SignalEndsTheWaitAndTheProcessWithinTheBound) {
  const auto& [wait, signal] = GetParam();
  if (!system_call_visible()) {
    GTEST_SKIP() << "this kernel does not show where a process waits";
  }
  const Launch launch = launch_for(wait);
  if (uses_terminal(launch) && !terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  ScratchDirectory scratch;
  Child child;
  ASSERT_TRUE(child_start(launch, scratch.path, &child));
  if (wait.terminal_stopped) {
    ASSERT_TRUE(stop_terminal(child));
  }
  if (wait.waiting == Waiting::line_read || wait.filled_at_the_prompt) {
    ASSERT_TRUE(child_wait_for_output(&child, "command: "))
        << child.output_so_far;
  }
  if (wait.filled_at_the_prompt) {
    ASSERT_GT(child_fill_output(&child), 0U);
    // Given straight, as child_give would drain the output.
    ASSERT_EQ(write(child.input, "q\n", 2), 2);
    // Until the line read has taken it, the wait seen could be the line
    // read's own, before the end.
    ASSERT_TRUE(line_taken(child));
  }
  ASSERT_TRUE(wait_until_waiting(&child, wait.waiting));
  ASSERT_EQ(end_begun(child), wait.in_the_end);
  child_send_signal(&child, signal);
  // Reading nothing, so that a full pipe stays full.
  const bool ended = child_wait_until_gone(&child);
  if (!ended) {
    kill(child.pid, SIGKILL);
  }
  const Outcome outcome = child_finish(&child, false);

  ASSERT_TRUE(ended) << "still running at the time limit";
  if (wait.in_the_end) {
    EXPECT_TRUE(exited_with(outcome, wait.exit_status));
  } else {
    EXPECT_TRUE(ended_by_signal(outcome, signal));
  }
  ASSERT_FALSE(outcome.trace.empty());
  EXPECT_EQ(outcome.trace.back(), "DosExitList code=0x3 -> rc=0");
  EXPECT_FALSE(child_alive_after(kEndingGrace)) << "a process was left";
}

INSTANTIATE_TEST_SUITE_P(, WaitSignalSweep,
                         testing::Combine(testing::ValuesIn(kWaits),
                                          testing::Values(SIGINT, SIGTERM,
                                                          SIGHUP)),
                         row_name);

}  // namespace
