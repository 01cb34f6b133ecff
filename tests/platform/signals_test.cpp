// SPDX-License-Identifier: MIT
// The host signals, each in a fresh platform_child: how each reaches the
// handler chain, how one that nobody dismisses ends the process, what a
// signal does to a read that waits, and what the platform leaves of the
// signals' state.
#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "platform/os2.h"
#include "tests/platform/platform_child_run.h"
#include "tests/support/child_run.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"

namespace {

// The child started, given `line` if there is one, then left with its
// input open until it ends by itself (its alarm ends it otherwise); an
// outcome that did not exit when it could not be started or given.
Outcome run_to_its_end(const Launch& launch, const char* line = nullptr) {
  ScratchDirectory scratch;
  Child child;
  if (!child_start(launch, scratch.path, &child)) {
    return {};
  }
  if (line != nullptr && !child_give(&child, line)) {
    child_finish(&child, false);
    return {};
  }
  return child_finish(&child, false);
}

struct SignalCase {
  const char* name;
  int host_signal;
  unsigned os2_signal;
  unsigned termination_code;  // what the exit routines are told

  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class HostSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(HostSignal, ReachesTheChainAsXcptSignal) {
  Outcome child = run_child(
      {"signal", std::to_string(GetParam().host_signal), "dismiss"}, {});
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(lines_of(child.output),
            (Lines{"seen num=0xc0010003 info0=" +
                   std::to_string(GetParam().os2_signal) +
                   " info1=" + std::to_string(GetParam().host_signal)}));
}

// The child ended by the row's host signal, once its exit routine had run
// with the row's termination code.
void expect_ended_by_after_the_routines(const Outcome& child,
                                        const SignalCase& row) {
  EXPECT_FALSE(child.exited);
  EXPECT_EQ(child.signal, row.host_signal);
  EXPECT_EQ(
      lines_of(child.output),
      (Lines{"exit routine ran tc=" + std::to_string(row.termination_code)}));
}

TEST_P(HostSignal, NotDismissedRunsTheExitRoutinesThenEndsTheProcessByIt) {
  Outcome child =
      run_child({"signal", std::to_string(GetParam().host_signal), "pass"}, {});
  expect_ended_by_after_the_routines(child, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostSignal,
    testing::Values(SignalCase{"CtrlC", SIGINT, 1, TC_EXCEPTION},
                    SignalCase{"CtrlBackslash", SIGQUIT, 4, TC_EXCEPTION},
                    SignalCase{"Terminate", SIGTERM, 3, TC_KILLPROCESS},
                    SignalCase{"HangUp", SIGHUP, 3, TC_KILLPROCESS}),
    RowName{});

// A report that holds only its OS/2 signal ends the process by the host
// signal the map gives for it, read the other way, once the exit routines
// have run with its termination code.
class RaisedReport : public testing::TestWithParam<SignalCase> {};

TEST_P(RaisedReport, WithoutItsHostSignalEndsTheProcessByTheMappedOne) {
  Outcome child =
      run_child({"raise-report", std::to_string(GetParam().os2_signal)}, {});
  expect_ended_by_after_the_routines(child, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RaisedReport,
    testing::Values(SignalCase{"Interrupt", SIGINT, 1, TC_EXCEPTION},
                    SignalCase{"Break", SIGQUIT, 4, TC_EXCEPTION},
                    SignalCase{"KillProcess", SIGTERM, 3, TC_KILLPROCESS}),
    RowName{});

TEST(HostSignal, AbandonsAWaitingReadWithErrorInterrupt) {
  if (!system_call_visible()) {
    GTEST_SKIP() << "this kernel does not show a waiting task's system call "
                    "in /proc, so the test cannot know when the read waits";
  }
  ScratchDirectory scratch;
  Child child;
  ASSERT_TRUE(child_start(platform_child({"interrupted-read"}, {}),
                          scratch.path, &child));
  ASSERT_TRUE(child_wait_for_output(&child, "ready\n"));
  ASSERT_TRUE(child_wait_until_reading_input(&child));
  child_send_signal(&child, SIGINT);
  // Its input stays open until it has ended by itself: an end of input that
  // came with the signal would end the read first.
  Outcome result = child_finish(&child, false);
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(lines_of(result.output),
            (Lines{"ready", "read rc=95 actual=0",
                   "seen num=0xc0010003 info0=1 info1=2"}));
}

struct SignalStateCase {
  const char* name;
  const char* scenario;
  Lines said;

  friend void PrintTo(const SignalStateCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class SignalStateAfter : public testing::TestWithParam<SignalStateCase> {};

// What the platform leaves of the focus signals' state: the actions once
// the focus is let go, the mask once a raised signal was dismissed.
TEST_P(SignalStateAfter, IsWhatItWasBefore) {
  Outcome child = run_child({GetParam().scenario}, {});
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(lines_of(child.output), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalStateAfter,
    testing::Values(SignalStateCase{"LastUnsetOfTheFocus",
                                    "focus-given-back",
                                    {"2 as before", "3 as before",
                                     "15 as before", "1 as before"}},
                    SignalStateCase{"DismissedRaise",
                                    "raise-dismissed",
                                    {"raise rc=0", "2 open", "3 open",
                                     "15 open", "1 open"}}),
    RowName{});

struct CompetedInput {
  const char* name;
  InputKind input;
  // Every preadv2 refused, as by a kernel that offers RWF_NOWAIT for files
  // only.
  bool without_nowait_reads;

  friend void PrintTo(const CompetedInput& c, std::ostream* os) {
    *os << c.name;
  }
};

class SignalBehindACompetingReader
    : public testing::TestWithParam<CompetedInput> {};

// Another process reading the same input takes what the wait saw, and a
// signal is handled before the read: the read goes back to the wait, which
// sees the signal, instead of waiting for input that never comes.
TEST_P(SignalBehindACompetingReader, KeepsTheReadFromWaiting) {
  Launch launch = platform_child({"read-behind-a-competing-reader"}, {});
  launch.input = GetParam().input;
  launch.end_input = false;
  if (uses_terminal(launch) && !terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  if (GetParam().without_nowait_reads) {
    launch.program = FAIL_SYSTEM_CALL_PATH;
    launch.arguments = {"preadv2", "EOPNOTSUPP", PLATFORM_CHILD_PATH,
                        "read-behind-a-competing-reader"};
  }
  Outcome result = run_to_its_end(launch, "r\n");
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(lines_of(result.output),
            (Lines{"another reader took 2", "read rc=95 actual=0",
                   "seen num=0xc0010003 info0=1 info1=2"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalBehindACompetingReader,
    testing::Values(CompetedInput{"Pipe", InputKind::pipe, false},
                    CompetedInput{"PipeWithoutNowaitReads", InputKind::pipe,
                                  true},
                    CompetedInput{"Terminal", InputKind::terminal, false}),
    RowName{});

// The terminal's private description is none of the program's handles,
// kept above the wake pipe (100 and 101), and closing standard input lets
// the terminal go: with no other reader left, its master side sees the
// hang-up.
TEST(PrivateDescriptionOfATerminal, GoesWithStandardInput) {
  Launch launch = platform_child({"close-input-after-read"}, {});
  launch.input = InputKind::terminal;
  launch.end_input = false;
  if (!terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  ScratchDirectory scratch;
  Child child;
  ASSERT_TRUE(child_start(launch, scratch.path, &child));
  ASSERT_TRUE(child_give(&child, "r\n"));
  ASSERT_TRUE(child_wait_for_output(&child, "close rc=0\n"));
  pollfd master{child.terminal, POLLIN, 0};
  ASSERT_EQ(poll(&master, 1, 0), 1);
  EXPECT_NE(master.revents & POLLHUP, 0);
  child_send_signal(&child, SIGTERM);
  EXPECT_EQ(lines_of(child_finish(&child, false).output),
            (Lines{"private handle 102 rc=6", "close rc=0"}));
}

struct QuietInput {
  const char* name;
  InputKind input;
  bool nonblocking;
  const char* scenario = "read-after-dismissed-signal";

  friend void PrintTo(const QuietInput& c, std::ostream* os) { *os << c.name; }
};

class SignalBeforeTheWait : public testing::TestWithParam<QuietInput> {};

// The signal comes after the caller's last look and before the wait, or
// after the wait's own last look and before it blocks, on an input that
// stays quiet: the read gives up at once instead of waiting for ever (the
// child's alarm ends it otherwise).
TEST_P(SignalBeforeTheWait, KeepsTheReadFromWaiting) {
  Launch launch = platform_child({GetParam().scenario}, {});
  launch.input = GetParam().input;
  launch.nonblocking = GetParam().nonblocking;
  launch.end_input = false;
  if (uses_terminal(launch) && !terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  // Its input stays open: only the signal can end the read.
  Outcome result = run_to_its_end(launch);
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(
      lines_of(result.output),
      (Lines{"read rc=95 actual=0", "seen num=0xc0010003 info0=1 info1=2"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalBeforeTheWait,
    testing::Values(
        QuietInput{"Pipe", InputKind::pipe, false},
        QuietInput{"NonBlockingPipe", InputKind::pipe, true},
        QuietInput{"Terminal", InputKind::terminal, false},
        QuietInput{"NonBlockingTerminal", InputKind::terminal, true},
        QuietInput{"PipeAfterTheWaitsLastLook", InputKind::pipe, false,
                   "read-with-signal-after-the-last-look"},
        QuietInput{"TerminalAfterTheWaitsLastLook", InputKind::terminal, false,
                   "read-with-signal-after-the-last-look"}),
    RowName{});

// A signal after the wait's last look at the flag, before it blocks, on a
// write that waits for room: it gives up with ERROR_INTERRUPT, nothing
// written.
TEST(SignalAfterTheLastLookOfAWrite, EndsTheWaitForRoom) {
  Outcome child = run_child({"write-with-signal-after-the-last-look"}, {});
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(
      lines_of(child.output),
      (Lines{"write rc=95 actual=0", "seen num=0xc0010003 info0=1 info1=2"}));
}

// A terminal that cannot be opened again (another user's after su, no
// /proc, no descriptor left) is read and written by host calls that wait:
// a signal that lands after the last look at the flag, just before the
// call, leaves the call at once.
TEST(TerminalNotOpenedAgain, SignalBeforeTheReadEndsIt) {
  Launch launch =
      platform_child({"read-unopened-terminal-signal-before-the-read"}, {});
  launch.input = InputKind::terminal;
  launch.end_input = false;
  if (!terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  Outcome result = run_to_its_end(launch, "r\n");
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(lines_of(result.output),
            (Lines{"another reader took 2", "read rc=95 actual=0",
                   "seen num=0xc0010003 info0=1 info1=2"}));
}

class StoppedTerminal : public testing::TestWithParam<const char*> {};

// Standard output a terminal stopped with Ctrl+S: a signal that lands
// after the last look at the flag ends the write, whether the terminal
// could be opened again (the write waits in the one wait) or not (in the
// host, left from the handler).
TEST_P(StoppedTerminal, SignalBeforeTheWriteEndsIt) {
  Launch launch = platform_child(
      {"write-stopped-terminal-signal-before-the-write", GetParam()}, {});
  launch.output = OutputKind::terminal;
  if (!terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  Outcome result = run_to_its_end(launch);
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(
      lines_of(result.output),
      (Lines{"write rc=95 actual=0", "seen num=0xc0010003 info0=1 info1=2"}));
}

INSTANTIATE_TEST_SUITE_P(Table, StoppedTerminal,
                         testing::Values("reopened", "not-opened-again"),
                         [](const testing::TestParamInfo<const char*>& row) {
                           return std::string(row.param[0] == 'r'
                                                  ? "OpenedAgain"
                                                  : "NotOpenedAgain");
                         });

struct TakenInput {
  const char* name;
  InputKind input;
  // The child's own socket on standard input, its line written by itself.
  bool socket;

  friend void PrintTo(const TakenInput& c, std::ostream* os) { *os << c.name; }
};

class InputTakenByAnotherReader : public testing::TestWithParam<TakenInput> {};

// Another reader took what the wait saw: the read does not wait in the
// host (a socket as a pipe), it goes back to the one wait, where a signal
// then ends it.
TEST_P(InputTakenByAnotherReader, SendsTheReadBackToTheWait) {
  if (!system_call_visible()) {
    GTEST_SKIP() << "this kernel does not show a waiting task's system call";
  }
  std::vector<std::string> arguments = {"read-after-another-reader-took-it"};
  if (GetParam().socket) {
    arguments.emplace_back("socket");
  }
  Launch launch = platform_child(arguments, {});
  launch.input = GetParam().input;
  launch.end_input = false;
  ScratchDirectory scratch;
  Child child;
  ASSERT_TRUE(child_start(launch, scratch.path, &child));
  if (!GetParam().socket) {
    ASSERT_TRUE(child_give(&child, "r\n"));
  }
  ASSERT_TRUE(child_wait_for_output(&child, "another reader took 2\n"));
  ASSERT_TRUE(child_wait_until_reading_input(&child));
  child_send_signal(&child, SIGINT);
  Outcome result = child_finish(&child, false);
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(lines_of(result.output),
            (Lines{"another reader took 2", "read rc=95 actual=0",
                   "seen num=0xc0010003 info0=1 info1=2"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputTakenByAnotherReader,
    testing::Values(TakenInput{"Pipe", InputKind::pipe, false},
                    TakenInput{"Socket", InputKind::pipe, true}),
    RowName{});

// Standard input opened as /dev/tty, then a new session whose terminal
// /dev/tty now names: the read is standard input's own terminal's, not
// the one its name would open now.
TEST(TerminalOpenedAgain, OnlyWhenItIsTheSameTerminal) {
  Launch launch = platform_child({"read-dev-tty-after-a-new-session"}, {});
  launch.input = InputKind::terminal;
  launch.end_input = false;
  if (!terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  Outcome result = run_to_its_end(launch, "r\n");
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(lines_of(result.output), (Lines{"read rc=0 line=r"}));
}

struct ReadInput {
  const char* name;
  InputKind input;
  bool without_nowait_reads;

  friend void PrintTo(const ReadInput& c, std::ostream* os) { *os << c.name; }
};

class StandardInputOverFiveReads : public testing::TestWithParam<ReadInput> {};

// One private description for the whole session: no descriptor a read.
TEST_P(StandardInputOverFiveReads, KeepsOnePrivateDescription) {
  Launch launch = platform_child({"descriptors-over-five-reads"}, {});
  launch.input = GetParam().input;
  launch.input_pieces = {"r\n", "1\n", "0\n", "r\n", "q\n"};
  if (uses_terminal(launch) && !terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  if (GetParam().without_nowait_reads) {
    launch.program = FAIL_SYSTEM_CALL_PATH;
    launch.arguments = {"preadv2", "EOPNOTSUPP", PLATFORM_CHILD_PATH,
                        "descriptors-over-five-reads"};
  }
  Outcome result = run_program(launch);
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  const Lines said = lines_of(result.output);
  ASSERT_EQ(said.size(), 1U) << result.output;
  const std::string first = said[0].substr(12, said[0].find(' ', 12) - 12);
  EXPECT_EQ(said[0], "descriptors " + first + " " + first + " " + first + " " +
                         first + " " + first);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StandardInputOverFiveReads,
    testing::Values(ReadInput{"Terminal", InputKind::terminal, false},
                    ReadInput{"PipeWithoutNowaitReads", InputKind::pipe, true}),
    RowName{});

// A failed open's line on standard error that waits for room: a signal
// ends the wait, as any write's.
TEST(SignalAfterTheLastLookOfAWrite, EndsAFailedOpensLineToAFullPipe) {
  Outcome child = run_child({"report-to-full-standard-error"}, {});
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(lines_of(child.output),
            (Lines{"reported", "seen num=0xc0010003 info0=1 info1=2"}));
}

struct SecondSignal {
  const char* name;
  const char* scenario;
  Lines said;

  friend void PrintTo(const SecondSignal& c, std::ostream* os) {
    *os << c.name;
  }
};

class SecondSignalWhileEnding : public testing::TestWithParam<SecondSignal> {};

// Once a raised Ctrl+C has begun to end the process, a SIGTERM changes
// nothing: the exit routine runs to its end, its EXLST_EXIT is the trace's
// last line, and the process dies by SIGINT.
TEST_P(SecondSignalWhileEnding, ChangesNothing) {
  ScratchDirectory directory;
  const std::string trace = directory.file("trace.txt");
  Outcome child = run_child({GetParam().scenario}, {"PIOPORT_TRACE=" + trace});
  ASSERT_TRUE(child.finished);
  EXPECT_FALSE(child.exited) << "status " << child.exit_status;
  EXPECT_EQ(child.signal, SIGINT);
  EXPECT_EQ(lines_of(child.output), GetParam().said);
  const Lines traced = lines_of(file_content(trace));
  ASSERT_FALSE(traced.empty());
  EXPECT_EQ(traced.back(), "DosExitList code=0x3 -> rc=0");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecondSignalWhileEnding,
    testing::Values(
        SecondSignal{"DuringTheRaise",
                     "second-signal-during-raise",
                     {"went on after the second signal",
                      "exit routine ran tc=" + std::to_string(TC_EXCEPTION),
                      "exit routine done"}},
        SecondSignal{"DuringTheExitRoutine",
                     "second-signal-during-exit-routine",
                     {"exit routine ran tc=" + std::to_string(TC_EXCEPTION),
                      "went on after the second signal", "exit routine done"}}),
    RowName{});

}  // namespace
