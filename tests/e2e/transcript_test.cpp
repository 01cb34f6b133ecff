// SPDX-License-Identifier: MIT
// The console's output byte for byte against the default emulated port,
// whose status register reads 0x7f.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/console_texts.h"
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

// A command file and what follows each prompt.
struct Commands {
  const char* name;
  std::string input;
  std::vector<std::string> responses;
};

void PrintTo(const Commands& commands, std::ostream* out) {
  *out << commands.name;
}

class CommandFile : public testing::TestWithParam<Commands> {};

TEST_P(CommandFile, GivesItsResponsesThenQuitsAtTheEndOfInput) {
  Outcome outcome = run_program(from_file(GetParam().input));
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output, session_output(GetParam().responses));
}

INSTANTIATE_TEST_SUITE_P(
    EndOfInput, CommandFile,
    testing::Values(
        Commands{"EmptyFileQuitsAtTheFirstPrompt", "", {kQuitClosed}},
        Commands{"LastLineEndedQuitsAtTheNextPrompt",
                 "r\n",
                 {kReadStatus7f, kQuitClosed}},
        Commands{"LastLineWithoutLineEndIsStillExecuted",
                 "r\n1",
                 {kReadStatus7f, kWroteFf, kQuitClosed}},
        Commands{"QuitStopsBeforeTheLinesAfterIt", "q\nr\n1\n", {kQuitClosed}}),
    RowName());

INSTANTIATE_TEST_SUITE_P(
    FirstCharacter, CommandFile,
    testing::Values(
        Commands{"EmptyLineIsIgnored", "\n", {kIgnored, kQuitClosed}},
        Commands{"LineOfBlanksIsIgnored", "   \n", {kIgnored, kQuitClosed}},
        Commands{
            "LeadingBlankHidesTheCommand", " r\n", {kIgnored, kQuitClosed}},
        Commands{"LeadingTabHidesTheCommand", "\t1\n", {kIgnored, kQuitClosed}},
        Commands{"CapitalRIsNoCommand", "R\n", {kIgnored, kQuitClosed}},
        Commands{"CapitalQIsNoCommand",
                 "Q\nr\n",
                 {kIgnored, kReadStatus7f, kQuitClosed}},
        Commands{"UnknownLetterIsIgnored", "x\n", {kIgnored, kQuitClosed}},
        Commands{"ReadCountsAsR", "read\n", {kReadStatus7f, kQuitClosed}},
        Commands{"QuitCountsAsQ", "quit\nr\n", {kQuitClosed}},
        Commands{"TenCountsAsOne", "10\n", {kWroteFf, kQuitClosed}},
        Commands{"ZeroXCountsAsZero", "0x\n", {kWrote00, kQuitClosed}},
        Commands{"OnlyTheFirstOfROneIsActedOn",
                 "r1\n",
                 {kReadStatus7f, kQuitClosed}},
        Commands{"EveryCommandInTurn",
                 "0\n1\nr\n\nr\n0\n",
                 {kWrote00, kWroteFf, kReadStatus7f, kIgnored, kReadStatus7f,
                  kWrote00, kQuitClosed}}),
    RowName());

// A line longer than the command loop's 256-byte line buffer keeps its
// first character as the command and loses the rest; the next line read
// starts at the next line.
INSTANTIATE_TEST_SUITE_P(
    LongLine, CommandFile,
    testing::Values(Commands{"LineOf255CharactersFits",
                             "r" + std::string(254, 'x') + "\n1\n",
                             {kReadStatus7f, kWroteFf, kQuitClosed}},
                    Commands{"CommandTakenFromTheFirstCharacter",
                             "r" + std::string(10000, 'x') + "\n1\n",
                             {kReadStatus7f, kWroteFf, kQuitClosed}},
                    Commands{"CharacterAfterTheBufferIsNoCommand",
                             std::string(255, 'x') + "q" +
                                 std::string(300, 'r') + "\nr\n",
                             {kIgnored, kReadStatus7f, kQuitClosed}},
                    Commands{"RestOfTheLineIsDiscardedAcrossRefills",
                             "0" + std::string(9000, '1') + "\nr\n",
                             {kWrote00, kReadStatus7f, kQuitClosed}},
                    Commands{"LongLastLineWithoutLineEnd",
                             "1" + std::string(5000, 'q'),
                             {kWroteFf, kQuitClosed}}),
    RowName());

TEST(CommandFromAPipe, LongLineOverSeveralPipeReadsIsOneLine) {
  Launch launch;
  launch.input = InputKind::pipe;
  launch.input_pieces = {"0" + std::string(4095, 'q'), std::string(4096, 'q'),
                         std::string(100, '1') + "\nr\n"};
  Outcome outcome = run_program(launch);
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output,
            session_output({kWrote00, kReadStatus7f, kQuitClosed}));
}

struct StatusByte {
  const char* name;
  const char* setting;
  const char* digits;
};

void PrintTo(const StatusByte& status, std::ostream* out) {
  *out << status.name;
}

class StatusRegister : public testing::TestWithParam<StatusByte> {};

// Lowercase hexadecimal without prefix, sign or leading zeros.
TEST_P(StatusRegister, ReadEchoesTheStatusInHex) {
  Outcome outcome = run_program(from_file(
      "r\n", {{"PIOPORT_DRIVER",
               std::string("emulated:status=") + GetParam().setting}}));
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output,
            session_output({read_echo(GetParam().digits), kQuitClosed}));
}

INSTANTIATE_TEST_SUITE_P(
    , StatusRegister,
    testing::Values(StatusByte{"Zero", "0x00", "0"},
                    StatusByte{"OneDigit", "0x0f", "f"},
                    StatusByte{"AllBitsSet", "0xff", "ff"},
                    StatusByte{"NoLeadingZeroDropped", "0x10", "10"},
                    StatusByte{"UppercaseSettingLowercaseEcho", "0xA5", "a5"}),
    RowName());

// The first byte of a longer answer is the status; the rest is dropped.
TEST(LongerAnswer, ReadEchoesItsFirstByte) {
  Outcome outcome = run_program(from_file(
      "r\nr\n", {{"PIOPORT_DRIVER", "emulated:status=0x3c,reply=3"}}));
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output,
            session_output({read_echo("3c"), read_echo("3c"), kQuitClosed}));
}

}  // namespace
