// SPDX-License-Identifier: MIT
// What belongs to a whole process, each in a fresh platform_child: the
// settings read at start, the trace, injected failures, the exit list, and
// signals.
#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "platform/os2.h"
#include "tests/support/child_run.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"

namespace {

using Lines = std::vector<std::string>;

// platform_child with its standard input a pipe that ends at once and its
// output collected from a pipe. Each setting is NAME=VALUE, added to an
// environment without PIOPORT_ settings.
Launch platform_child(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& settings) {
  Launch launch;
  launch.program = PLATFORM_CHILD_PATH;
  launch.arguments = arguments;
  launch.input = InputKind::pipe;
  launch.output = OutputKind::pipe;
  launch.trace = false;
  for (const std::string& setting : settings) {
    const std::size_t equals = setting.find('=');
    launch.settings.push_back(
        {setting.substr(0, equals), setting.substr(equals + 1)});
  }
  return launch;
}

// A whole run, in directory or in a scratch directory of its own.
Outcome run_child(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& settings,
                  const std::filesystem::path& directory = {}) {
  const Launch launch = platform_child(arguments, settings);
  return directory.empty() ? run_program(launch)
                           : run_program(launch, directory);
}

TEST(HostSettingsAtStart, DefaultIsTheEmulatedPortBehindPioport) {
  Outcome child = run_child({"device"}, {});
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(
      lines_of(child.output),
      (Lines{"expand rc=0 full=\\DEV\\PIOPORT$", "open rc=0 h=3 action=1",
             "read rc=0 actual=1 bytes=0x7f", "read rc=0 actual=1 bytes=0x7f",
             "write rc=0 actual=1", "close rc=0"}));
  EXPECT_EQ(child.error, "");
}

struct DriverCase {
  const char* name;
  const char* setting;
  Lines expected;

  friend void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.setting;
  }
};

class EmulatedPortSetting : public testing::TestWithParam<DriverCase> {};

TEST_P(EmulatedPortSetting, ShapesWhatTheDeviceAnswers) {
  Outcome child = run_child(
      {"device"}, {std::string("PIOPORT_DRIVER=") + GetParam().setting});
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exit_status, 0) << child.error;
  EXPECT_EQ(lines_of(child.output), GetParam().expected);
}

const char* kExpanded = "expand rc=0 full=\\DEV\\PIOPORT$";
const char* kOpened = "open rc=0 h=3 action=1";

INSTANTIATE_TEST_SUITE_P(
    Table, EmulatedPortSetting,
    testing::Values(
        DriverCase{
            "StatusAndReply",
            "emulated:status=0xd8,reply=3",
            {kExpanded, kOpened, "read rc=0 actual=3 bytes=0xd8,0xd8,0xd8",
             "read rc=0 actual=3 bytes=0xd8,0xd8,0xd8", "write rc=0 actual=1",
             "close rc=0"}},
        DriverCase{
            "NoData",
            "emulated:reply=0",
            {kExpanded, kOpened, "read rc=0 actual=0 bytes=",
             "read rc=0 actual=0 bytes=", "write rc=0 actual=1", "close rc=0"}},
        DriverCase{"OpenRefused",
                   "emulated:fail=open",
                   {kExpanded, "open rc=5 h=0 action=0"}},
        DriverCase{"ReadAndWriteFail",
                   "emulated:fail=read,fail=write",
                   {kExpanded, kOpened, "read rc=30 actual=0 bytes=",
                    "read rc=30 actual=0 bytes=", "write rc=29 actual=0",
                    "close rc=0"}},
        DriverCase{"CloseFails",
                   "emulated:fail=close",
                   {kExpanded, kOpened, "read rc=0 actual=1 bytes=0x7f",
                    "read rc=0 actual=1 bytes=0x7f", "write rc=0 actual=1",
                    "close rc=31"}}),
    RowName{});

TEST(HostSettingsAtStart, NoneMakesPioportAnOrdinaryFileInTheCurrentDirectory) {
  ScratchDirectory directory;
  Outcome child =
      run_child({"device"}, {"PIOPORT_DRIVER=none"}, directory.path);
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  Lines out = lines_of(child.output);
  ASSERT_EQ(out.size(), 6u) << child.output;
  EXPECT_TRUE(out[0].starts_with("expand rc=0 full=\\"));
  EXPECT_TRUE(out[0].ends_with("\\PIOPORT$")) << out[0];
  EXPECT_EQ(out[1], "open rc=0 h=3 action=2") << "created";
  EXPECT_EQ(out[2], "read rc=0 actual=0 bytes=");
  EXPECT_EQ(out[4], "write rc=0 actual=1");
  EXPECT_EQ(out[5], "close rc=0");
  EXPECT_EQ(file_content(directory.file("PIOPORT$")), "\xFF");
}

TEST(HostSettingsAtStart, AreReadOnceAtTheFirstRequest) {
  Outcome child = run_child({"read-once"}, {});
  EXPECT_EQ(lines_of(child.output),
            (Lines{"before \\DEV\\PIOPORT$", "after \\DEV\\PIOPORT$"}));
}

struct MalformedCase {
  const char* name;
  std::string setting;
  const char* named;

  friend void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.setting;
  }
};

class MalformedSetting : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedSetting, EndsTheProcessWithStatus2BeforeAnyOutput) {
  Outcome child = run_child({"device"}, {GetParam().setting});
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exit_status, 2);
  EXPECT_EQ(child.output, "");
  EXPECT_EQ(
      child.error.rfind(std::string("piotest: ") + GetParam().named + ": ", 0),
      0u)
      << child.error;
  EXPECT_EQ(lines_of(child.error).size(), 1u) << child.error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedSetting,
    testing::Values(MalformedCase{"UnknownService",
                                  "PIOPORT_FAIL=DosOpenFile=4", "PIOPORT_FAIL"},
                    MalformedCase{
                        "TraceCannotBeCreated",
                        "PIOPORT_TRACE=/nonexistent-piotest-directory/trace",
                        "PIOPORT_TRACE"}),
    RowName{});

TEST(Trace, HasOneLinePerRequestInOrderWithHandlesAsWithoutIt) {
  ScratchDirectory directory;
  std::string trace = directory.file("trace.txt");
  write_file(trace, "left from an earlier run\n");
  Outcome child = run_child({"device"}, {"PIOPORT_TRACE=" + trace});
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(lines_of(file_content(trace)),
            (Lines{"DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 "
                   "full=\\DEV\\PIOPORT$",
                   "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x12 "
                   "mode=0x20a2 -> rc=0 h=3 action=1",
                   "DosRead h=3 n=4096 -> rc=0 actual=1",
                   "DosRead h=3 n=4096 -> rc=0 actual=1",
                   "DosWrite h=3 n=1 -> rc=0 actual=1", "DosClose h=3 -> rc=0",
                   "DosExit action=1 result=0"}));
}

TEST(Trace, IsCompleteWhenARaisedSignalEndsTheProcess) {
  ScratchDirectory directory;
  std::string trace = directory.file("trace.txt");
  Outcome child = run_child({"raise-unhandled"}, {"PIOPORT_TRACE=" + trace});
  EXPECT_FALSE(child.exited);
  EXPECT_EQ(child.signal, SIGTERM);
  EXPECT_EQ(child.output, "");
  EXPECT_EQ(lines_of(file_content(trace)),
            (Lines{"DosSetExceptionHandler -> rc=0",
                   "DosRaiseException num=0xc0010003 signal=3 -> rc=0"}));
}

struct FaultCase {
  const char* name;
  const char* list;
  Lines expected;

  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.list; }
};

class InjectedFailure : public testing::TestWithParam<FaultCase> {};

TEST_P(InjectedFailure, AnswersTheChosenCallsWithTheChosenCode) {
  ScratchDirectory directory;
  std::string trace = directory.file("trace.txt");
  Outcome child =
      run_child({"device"}, {std::string("PIOPORT_FAIL=") + GetParam().list,
                             "PIOPORT_TRACE=" + trace});
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0);
  Lines traced = lines_of(file_content(trace));
  // The trace shows the injected answers too; DosExit ends it.
  Lines expected = GetParam().expected;
  expected.push_back("DosExit action=1 result=0");
  EXPECT_EQ(traced, expected);
}

const char* kQueried =
    "DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 full=\\DEV\\PIOPORT$";
const char* kOpenedLine =
    "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x12 mode=0x20a2 -> "
    "rc=0 h=3 action=1";

INSTANTIATE_TEST_SUITE_P(
    Table, InjectedFailure,
    testing::Values(
        FaultCase{"FirstOpen",
                  "DosOpen#1=4",
                  {kQueried,
                   "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x12 "
                   "mode=0x20a2 -> rc=4"}},
        FaultCase{
            "EveryRead",
            "DosRead=30",
            {kQueried, kOpenedLine, "DosRead h=3 n=4096 -> rc=30 actual=0",
             "DosRead h=3 n=4096 -> rc=30 actual=0",
             "DosWrite h=3 n=1 -> rc=0 actual=1", "DosClose h=3 -> rc=0"}},
        FaultCase{
            "SecondReadAndTheClose",
            "DosRead#2=95,DosClose=31",
            {kQueried, kOpenedLine, "DosRead h=3 n=4096 -> rc=0 actual=1",
             "DosRead h=3 n=4096 -> rc=95 actual=0",
             "DosWrite h=3 n=1 -> rc=0 actual=1", "DosClose h=3 -> rc=31"}},
        FaultCase{"Expansion",
                  "DosQueryPathInfo=206",
                  {"DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=206"}}),
    RowName{});

// The program name alone, then every argument in one string with blanks
// between them, then one more zero; the environment as it was given.
TEST(InfoBlocks, HoldTheCommandLineInOs2FormAndTheEnvironment) {
  Outcome child = run_child({"info-blocks", "two words", "", "three"},
                            {"PIOTEST_PROBE=one", "PIOTEST_EMPTY="});
  ASSERT_TRUE(child.exited) << child.error;
  EXPECT_EQ(
      lines_of(child.output),
      (std::vector<std::string>{"info rc=0", "name=platform_child",
                                "arguments=info-blocks two words  three",
                                "after=zero", "environment PIOTEST_PROBE=one",
                                "environment PIOTEST_EMPTY="}));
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

TEST_P(HostSignal, NotDismissedRunsTheExitRoutinesThenEndsTheProcessByIt) {
  Outcome child =
      run_child({"signal", std::to_string(GetParam().host_signal), "pass"}, {});
  EXPECT_FALSE(child.exited);
  EXPECT_EQ(child.signal, GetParam().host_signal);
  EXPECT_EQ(lines_of(child.output),
            (Lines{"exit routine ran tc=" +
                   std::to_string(GetParam().termination_code)}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostSignal,
    testing::Values(SignalCase{"CtrlC", SIGINT, 1, TC_EXCEPTION},
                    SignalCase{"CtrlBackslash", SIGQUIT, 4, TC_EXCEPTION},
                    SignalCase{"Terminate", SIGTERM, 3, TC_KILLPROCESS},
                    SignalCase{"HangUp", SIGHUP, 3, TC_KILLPROCESS}),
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
  ScratchDirectory scratch;
  Child child;
  ASSERT_TRUE(child_start(launch, scratch.path, &child));
  ASSERT_TRUE(child_give(&child, "r\n"));
  Outcome result = child_finish(&child, false);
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
// and closing standard input lets the terminal go: with no other reader
// left, its master side sees the hang-up.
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
            (Lines{"private handle 100 rc=6", "close rc=0"}));
}

struct QuietInput {
  const char* name;
  InputKind input;
  bool nonblocking;

  friend void PrintTo(const QuietInput& c, std::ostream* os) { *os << c.name; }
};

class SignalBeforeTheWait : public testing::TestWithParam<QuietInput> {};

// The signal comes after the caller's last look and before the wait, on an
// input that stays quiet: the read gives up at once instead of waiting for
// ever (the child's alarm ends it otherwise).
TEST_P(SignalBeforeTheWait, KeepsTheReadFromWaiting) {
  Launch launch = platform_child({"read-after-dismissed-signal"}, {});
  launch.input = GetParam().input;
  launch.nonblocking = GetParam().nonblocking;
  launch.end_input = false;
  if (uses_terminal(launch) && !terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  ScratchDirectory scratch;
  Child child;
  ASSERT_TRUE(child_start(launch, scratch.path, &child));
  // Its input stays open: only the signal can end the read.
  Outcome result = child_finish(&child, false);
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(
      lines_of(result.output),
      (Lines{"read rc=95 actual=0", "seen num=0xc0010003 info0=1 info1=2"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalBeforeTheWait,
    testing::Values(QuietInput{"Pipe", InputKind::pipe, false},
                    QuietInput{"NonBlockingPipe", InputKind::pipe, true},
                    QuietInput{"Terminal", InputKind::terminal, false},
                    QuietInput{"NonBlockingTerminal", InputKind::terminal,
                               true}),
    RowName{});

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
