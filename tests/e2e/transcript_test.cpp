// SPDX-License-Identifier: MIT
// The console's output byte for byte against the default emulated port,
// whose status register reads 0x7f: the golden transcript, the same on
// every kind of handle.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/row_name.h"

namespace {

// Input lines r, 1, 0 and q: every line ends with CR LF, the first and the
// last line are empty.
constexpr char kTranscript[] =
    "\r\n"
    "Lindenmoot 1999 !!!\r\n"
    "PIOPORT$ test application for driving the printer port\r\n"
    "\r\n"
    "open device: ok\r\n"
    "\r\n"
    "commands: r    -> read byte from 0x379 in hex notation\r\n"
    "          1    -> write byte 0xff to 0x378\r\n"
    "          0    -> write byte 0x00 to 0x378\r\n"
    "          q    -> quit\r\n"
    "\r\n"
    "\r\n"
    "command: echo read: 7f\r\n"
    "\r\n"
    "command: echo write 0xff: ok\r\n"
    "\r\n"
    "command: echo write 0x0: ok\r\n"
    "\r\n"
    "command: echo quit!\r\n"
    "\r\n"
    "close device: ok\r\n"
    "\r\n";

TEST(Transcript, ReadWriteWriteQuitFromACommandFileGivesTheFixedTranscript) {
  Outcome outcome = run_program(from_file("r\n1\n0\nq\n"));
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output, kTranscript);
  EXPECT_EQ(outcome.error, "");
}

struct Handles {
  const char* name;
  InputKind input;
  OutputKind output;
};

void PrintTo(const Handles& handles, std::ostream* out) {
  *out << handles.name;
}

class TranscriptOnEveryHandle : public testing::TestWithParam<Handles> {};

// With the terminal's echo off, what reaches a terminal is what reaches a
// file or a pipe.
TEST_P(TranscriptOnEveryHandle, StandardOutputGetsTheSameBytes) {
  Launch launch;
  launch.input = GetParam().input;
  launch.output = GetParam().output;
  launch.input_pieces = {"r\n", "1\n", "0\n", "q\n"};
  if (uses_terminal(launch) && !terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  Outcome outcome = run_program(launch);
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output, kTranscript);
}

INSTANTIATE_TEST_SUITE_P(
    , TranscriptOnEveryHandle,
    testing::Values(
        Handles{"FileToFile", InputKind::file, OutputKind::file},
        Handles{"FileToPipe", InputKind::file, OutputKind::pipe},
        Handles{"FileToTerminal", InputKind::file, OutputKind::terminal},
        Handles{"PipeToFile", InputKind::pipe, OutputKind::file},
        Handles{"PipeToPipe", InputKind::pipe, OutputKind::pipe},
        Handles{"PipeToTerminal", InputKind::pipe, OutputKind::terminal},
        Handles{"TerminalToFile", InputKind::terminal, OutputKind::file},
        Handles{"TerminalToPipe", InputKind::terminal, OutputKind::pipe},
        Handles{"TerminalToTerminal", InputKind::terminal,
                OutputKind::terminal}),
    RowName());

struct RefusedNoWaitRead {
  const char* name;
  const char* error;

  friend void PrintTo(const RefusedNoWaitRead& c, std::ostream* os) {
    *os << c.name;
  }
};

class RefusedNoWaitReadOfAPipe
    : public testing::TestWithParam<RefusedNoWaitRead> {};

// A kernel, a container's or a service's system-call filter that refuses
// the no-wait read, with any error: the pipe is read the other way, and
// every command runs, as it would without the filter.
TEST_P(RefusedNoWaitReadOfAPipe, IsReadTheOtherWay) {
  Launch launch;
  launch.input = InputKind::pipe;
  launch.input_pieces = {"r\n", "1\n", "0\n", "q\n"};
  launch.arguments = {"preadv2", GetParam().error, launch.program};
  launch.program = PIOTEST_FAIL_SYSTEM_CALL;
  Outcome outcome = run_program(launch);
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output, kTranscript);
}

INSTANTIATE_TEST_SUITE_P(
    , RefusedNoWaitReadOfAPipe,
    testing::Values(RefusedNoWaitRead{"NotSupported", "EOPNOTSUPP"},
                    RefusedNoWaitRead{"NoSuchCall", "ENOSYS"},
                    RefusedNoWaitRead{"NotPermitted", "EPERM"},
                    RefusedNoWaitRead{"InvalidArgument", "EINVAL"}),
    RowName());

}  // namespace
