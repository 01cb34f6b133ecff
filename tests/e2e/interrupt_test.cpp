// SPDX-License-Identifier: MIT
// Ctrl+C, Ctrl+\ and requests to end the process while the command loop
// waits for a line: the process ends by the signal, writes nothing more and
// leaves the device to the platform.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/console_texts.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"
#include "trace_lines.h"

namespace {

struct Interruption {
  const char* name;
  InputKind input;
  OutputKind output;
  char typed;  // typed at the terminal, or 0
  int sent;    // sent by another process, or 0
  int ending_signal;
};

void PrintTo(const Interruption& interruption, std::ostream* out) {
  *out << interruption.name;
}

class InterruptWhileWaiting : public testing::TestWithParam<Interruption> {};

TEST_P(InterruptWhileWaiting, EndsByTheSignalWithoutWritingOrClosing) {
  const Interruption& interruption = GetParam();
  ScratchDirectory scratch;
  Launch launch;
  launch.input = interruption.input;
  launch.output = interruption.output;
  if (uses_terminal(launch) && !terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  Child child;
  ASSERT_TRUE(child_start(launch, scratch.path, &child));
  ASSERT_TRUE(child_give(&child, "r\n"));
  ASSERT_TRUE(child_wait_for_output(&child, crlf("echo read: 7f\n\ncommand: ")))
      << child.output_so_far;
  ASSERT_TRUE(child_wait_until_waiting(&child));
  if (interruption.typed != 0) {
    ASSERT_TRUE(child_give(&child, std::string(1, interruption.typed)));
  } else {
    child_send_signal(&child, interruption.sent);
  }
  Outcome outcome = child_finish(&child, false);

  EXPECT_TRUE(ended_by_signal(outcome, interruption.ending_signal));
  EXPECT_EQ(outcome.output, session_output({kReadStatus7f, kIgnored}));

  // The whole trace: the abandoned read is the last request of substance,
  // and the exit routine, run for the signal, only reports that it is done.
  auto abandoned = std::find(outcome.trace.begin(), outcome.trace.end(),
                             "DosRead h=0 n=4096 -> rc=95 actual=0");
  ASSERT_NE(abandoned, outcome.trace.end())
      << testing::PrintToString(outcome.trace);
  ASSERT_EQ(outcome.trace.back(), "DosExitList code=0x3 -> rc=0");
  for (auto line = abandoned + 1; line + 1 != outcome.trace.end(); ++line) {
    const std::string service = service_of(*line);
    EXPECT_TRUE(service != "DosWrite" && service != "DosClose" &&
                service != "DosExit" && service != "DosFreeMem" &&
                service != "DosExitList")
        << "after the interrupt: " << *line;
  }
  long device = device_handle(outcome.trace);
  ASSERT_NE(device, -1);
  EXPECT_TRUE(requests_on(outcome.trace, device, {"DosClose"}).empty());
}

INSTANTIATE_TEST_SUITE_P(
    , InterruptWhileWaiting,
    testing::Values(Interruption{"CtrlCAtTheTerminal", InputKind::terminal,
                                 OutputKind::terminal, kTerminalInterrupt, 0,
                                 SIGINT},
                    Interruption{"CtrlBackslashAtTheTerminal",
                                 InputKind::terminal, OutputKind::terminal,
                                 kTerminalQuit, 0, SIGQUIT},
                    Interruption{"TerminateRequest", InputKind::terminal,
                                 OutputKind::terminal, 0, SIGTERM, SIGTERM},
                    Interruption{"HangUp", InputKind::terminal,
                                 OutputKind::terminal, 0, SIGHUP, SIGHUP},
                    Interruption{"InterruptWithPipedInput", InputKind::pipe,
                                 OutputKind::pipe, 0, SIGINT, SIGINT},
                    Interruption{"TerminateWithPipedInput", InputKind::pipe,
                                 OutputKind::pipe, 0, SIGTERM, SIGTERM}),
    RowName());

// The state a parent leaves the signals in: one that piotest starts with
// ignored stays ignored (nohup leaves SIGHUP so, a shell leaves SIGINT and
// SIGQUIT so for a background job), and one left blocked is unblocked, so
// that it still ends the process.
struct InheritedState {
  const char* name;
  std::vector<int> ignored;
  std::vector<int> blocked;
  std::vector<int> sent;
  int ending_signal;  // 0: the session goes on, and q ends it
};

void PrintTo(const InheritedState& state, std::ostream* out) {
  *out << state.name;
}

class InheritedSignalState : public testing::TestWithParam<InheritedState> {};

TEST_P(InheritedSignalState, IgnoredStaysIgnoredAndBlockedStillEnds) {
  const InheritedState& state = GetParam();
  ScratchDirectory scratch;
  Launch launch;
  launch.input = InputKind::pipe;
  launch.output = OutputKind::pipe;
  launch.ignored_signals = state.ignored;
  launch.blocked_signals = state.blocked;
  Child child;
  ASSERT_TRUE(child_start(launch, scratch.path, &child));
  ASSERT_TRUE(child_wait_for_output(&child, "command: "))
      << child.output_so_far;
  ASSERT_TRUE(child_wait_until_waiting(&child));
  for (int signal : state.sent) {
    child_send_signal(&child, signal);
  }
  ASSERT_TRUE(child_wait_until_signals_taken(&child));
  if (state.ending_signal == 0) {
    ASSERT_TRUE(child_give(&child, "q\n"));
  }
  Outcome outcome = child_finish(&child, state.ending_signal == 0);

  ASSERT_TRUE(outcome.finished);
  if (state.ending_signal == 0) {
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.output, session_output({kQuitClosed}));
  } else {
    EXPECT_TRUE(ended_by_signal(outcome, state.ending_signal));
    EXPECT_EQ(outcome.output, session_output({kIgnored}));
    ASSERT_FALSE(outcome.trace.empty());
    EXPECT_EQ(outcome.trace.back(), "DosExitList code=0x3 -> rc=0");
  }
}

INSTANTIATE_TEST_SUITE_P(
    , InheritedSignalState,
    testing::Values(
        InheritedState{"HangUpIgnoredAsByNohup", {SIGHUP}, {}, {SIGHUP}, 0},
        InheritedState{"InterruptAndQuitIgnoredAsForABackgroundJob",
                       {SIGINT, SIGQUIT},
                       {},
                       {SIGINT, SIGQUIT},
                       0},
        InheritedState{"TerminateStillEndsWhenOthersAreIgnored",
                       {SIGINT, SIGQUIT, SIGHUP},
                       {},
                       {SIGHUP, SIGTERM},
                       SIGTERM},
        InheritedState{"InterruptBlocked", {}, {SIGINT}, {SIGINT}, SIGINT},
        InheritedState{"AllFourBlocked",
                       {},
                       {SIGINT, SIGQUIT, SIGTERM, SIGHUP},
                       {SIGHUP},
                       SIGHUP}),
    RowName());

// piotest on pipes, at its first prompt.
testing::AssertionResult start_at_the_first_prompt(
    const ScratchDirectory& scratch, Child* child) {
  Launch launch;
  launch.input = InputKind::pipe;
  launch.output = OutputKind::pipe;
  if (!child_start(launch, scratch.path, child)) {
    return testing::AssertionFailure() << "not started";
  }
  if (!child_wait_for_output(child, "command: ")) {
    return testing::AssertionFailure() << child->output_so_far;
  }
  return testing::AssertionSuccess();
}

// Two signals at once, Ctrl+C and then a request to end the process (sent
// while the program is stopped, so that both wait for it): it dies by the
// first, with nothing written, and its exit routine still ends the trace.
TEST(TwoSignalsWhileWaiting, TheFirstEndsTheProcessAndTheExitRoutineRuns) {
  ScratchDirectory scratch;
  Child child;
  ASSERT_TRUE(start_at_the_first_prompt(scratch, &child));
  ASSERT_TRUE(child_wait_until_waiting(&child));
  child_send_signal(&child, SIGSTOP);
  ASSERT_TRUE(child_wait_until_stopped(&child));
  child_send_signal(&child, SIGINT);
  child_send_signal(&child, SIGTERM);
  child_send_signal(&child, SIGCONT);
  Outcome outcome = child_finish(&child, false);

  ASSERT_TRUE(outcome.finished);
  EXPECT_TRUE(ended_by_signal(outcome, SIGINT));
  EXPECT_EQ(outcome.output, session_output({kIgnored}));
  std::vector<std::string> raised;
  for (const std::string& line : outcome.trace) {
    if (service_of(line) == "DosRaiseException") {
      raised.push_back(line);
    }
  }
  EXPECT_EQ(raised, (std::vector<std::string>{
                        "DosRaiseException num=0xc0010003 signal=1 -> rc=0"}));
  ASSERT_FALSE(outcome.trace.empty());
  EXPECT_EQ(outcome.trace.back(), "DosExitList code=0x3 -> rc=0");
}

}  // namespace

// The bytes that the trace counts as taken by standard output, each once.
std::size_t taken_by_standard_output(const Outcome& outcome) {
  std::size_t taken = 0;
  for (const std::string& line : requests_on(outcome.trace, 1, {"DosWrite"})) {
    taken += std::stoul(line.substr(line.find("actual=") + 7));
  }
  return taken;
}

std::string commands_to_fill_a_pipe() {
  std::string commands;
  for (int i = 0; i < 4000; ++i) {
    commands += "r\n";
  }
  return commands;
}

// A write to standard output that waits for a reader that has stopped
// reading gives up when a signal comes, and the signal ends the process
// at once, with the reader still not reading: what was not written is
// lost. Every byte the trace counts reached the pipe, none twice.
TEST(InterruptWhileWriting, WriteToAStalledPipeGivesUpAndTheSignalEnds) {
  ScratchDirectory scratch;
  Launch launch = from_file(commands_to_fill_a_pipe());
  launch.output = OutputKind::pipe;
  Child child;
  ASSERT_TRUE(child_start(launch, scratch.path, &child));
  ASSERT_TRUE(child_wait_until_output_blocked(&child));
  child_send_signal(&child, SIGTERM);
  ASSERT_TRUE(child_wait_until_gone(&child));
  Outcome outcome = child_finish(&child, false);

  EXPECT_TRUE(ended_by_signal(outcome, SIGTERM));
  EXPECT_LT(
      outcome.output.size(),
      session_output(std::vector<std::string>(4000, kReadStatus7f)).size());
  EXPECT_EQ(outcome.output.size(), taken_by_standard_output(outcome));
  const std::vector<std::string> writes =
      requests_on(outcome.trace, 1, {"DosWrite"});
  ASSERT_FALSE(writes.empty());
  EXPECT_TRUE(line_matches("DosWrite h=1 n=* -> rc=* actual=*", writes.back()))
      << writes.back();
}

// Without a signal the write waits as long as the reader takes: every
// byte arrives, once.
TEST(InterruptWhileWriting, WriteToAStalledPipeWaitsForTheReader) {
  ScratchDirectory scratch;
  Launch launch = from_file(commands_to_fill_a_pipe() + "q\n");
  launch.output = OutputKind::pipe;
  Child child;
  ASSERT_TRUE(child_start(launch, scratch.path, &child));
  ASSERT_TRUE(child_wait_until_output_blocked(&child));
  Outcome outcome = child_finish(&child, false);

  EXPECT_TRUE(exited_with(outcome, 0));
  std::vector<std::string> responses(4000, kReadStatus7f);
  responses.emplace_back(kQuitClosed);
  EXPECT_EQ(outcome.output, session_output(responses));
  EXPECT_EQ(outcome.output.size(), taken_by_standard_output(outcome));
}

namespace {

// Once DosExit has begun the end, the process is ending already: a signal
// that comes while the exit routine's write waits for a reader that has
// stopped reading ends that wait, and nothing more. The write gives up,
// the exit routine runs to its end, its line is the trace's last and the
// status is the session's, with the reader still not reading.
TEST(InterruptDuringTheEnd, SignalWhileTheLastWriteWaitsEndsOnlyTheWait) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    ScratchDirectory scratch;
    Child child;
    ASSERT_TRUE(start_at_the_first_prompt(scratch, &child));
    // The pipe filled to the brim, so that the last write waits.
    const std::size_t filled = child_fill_output(&child);
    ASSERT_GT(filled, 0U);
    // Given straight, as child_give would drain the output.
    ASSERT_EQ(write(child.input, "q\n", 2), 2);
    ASSERT_TRUE(child_wait_until_output_blocked(&child));
    child_send_signal(&child, signal);
    ASSERT_TRUE(child_wait_until_gone(&child));
    Outcome outcome = child_finish(&child, false);

    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.exited) << outcome.signal;
    EXPECT_EQ(outcome.exit_status, 0);
    std::string expected = session_output({kQuitClosed});
    expected.resize(expected.size() - crlf(kQuitClosed).size());
    EXPECT_EQ(outcome.output, expected + std::string(filled, 'x'));
    ASSERT_FALSE(outcome.trace.empty());
    EXPECT_EQ(outcome.trace.back(), "DosExitList code=0x3 -> rc=0");
    EXPECT_NE(std::find(outcome.trace.begin(), outcome.trace.end(),
                        "DosClose h=3 -> rc=0"),
              outcome.trace.end());
  }
}

}  // namespace
