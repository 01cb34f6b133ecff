// SPDX-License-Identifier: MIT
// Line read: how raw bytes from handle 0 become lines, per handle type.
#include <ostream>
#include <string>
#include <vector>

#include "tests/stream/console_text_fixture.h"
#include "tests/support/row_name.h"

namespace {

struct InputCase {
  std::string name;
  ULONG type;
  std::vector<std::string> reads;  // Successive answers of DosRead.
  std::vector<std::string> lines;  // Then line read returns none.
  std::vector<std::string> requests;
};

// Named by its row rather than shown byte by byte in the test list.
void PrintTo(const InputCase& input, std::ostream* out) { *out << input.name; }

class LineReadRules : public ConsoleTest,
                      public ::testing::WithParamInterface<InputCase> {};

const std::string kEnd = "DosRead h=0 n=4096 -> rc=0 actual=0";

std::string read_line(ULONG n, ULONG actual) {
  return "DosRead h=0 n=" + std::to_string(n) +
         " -> rc=0 actual=" + std::to_string(actual);
}

TEST_P(LineReadRules, DeliversTheLinesAndAsksOnlyWhatTheRulesAllow) {
  const InputCase& c = GetParam();
  set_up_streams(c.type, HANDTYPE_FILE);
  for (const std::string& bytes : c.reads) {
    queue_input(bytes);
  }
  char line[256];
  for (const std::string& expected : c.lines) {
    ASSERT_EQ(console_line_read(line, sizeof line), line) << expected;
    EXPECT_EQ(std::string(line), expected);
  }
  EXPECT_EQ(console_line_read(line, sizeof line), nullptr);
  EXPECT_EQ(recording::file_requests(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Text, LineReadRules,
    ::testing::Values(
        InputCase{"SeveralLinesComeFromOneRefill",
                  HANDTYPE_PIPE,
                  {"r\n1\n"},
                  {"r", "1"},
                  {read_line(4096, 4), kEnd}},
        InputCase{"CrLfBecomesLfAndALoneCrStays",
                  HANDTYPE_PIPE,
                  {"a\r\nb\rc\r\n"},
                  {"a", "b\rc"},
                  {read_line(4096, 8), kEnd}},
        InputCase{"CrEndingOneRefillJoinsTheLfStartingTheNext",
                  HANDTYPE_PIPE,
                  {"ab\r", "\nr\n"},
                  {"ab", "r"},
                  {read_line(4096, 3), read_line(4095, 3), kEnd}},
        InputCase{"LoneCrRefillLooksOneByteAhead",
                  HANDTYPE_DEVICE,
                  {"\r", "\n"},
                  {""},
                  {read_line(4096, 1), read_line(1, 1), kEnd}},
        InputCase{"LoneCrAtTheEndStaysInTheLine",
                  HANDTYPE_PIPE,
                  {"\r"},
                  {"\r"},
                  {read_line(4096, 1), read_line(1, 0), kEnd, kEnd}},
        InputCase{"LastLineWithoutLineFeedIsALine",
                  HANDTYPE_FILE,
                  {"r"},
                  {"r"},
                  {read_line(4096, 1), kEnd, kEnd}},
        InputCase{"CrLfLineEndsOfADiskFile",
                  HANDTYPE_FILE,
                  {"a\r\n\r\nb\r\n"},
                  {"a", "", "b"},
                  {read_line(4096, 8), kEnd}},
        InputCase{"CrEndingADiskFileIsHeldBackThenStays",
                  HANDTYPE_FILE,
                  {"r\n\r"},
                  {"r", "\r"},
                  {read_line(4096, 3), read_line(4095, 0), kEnd, kEnd}},
        InputCase{"CtrlZEndsConsoleTextForGood",
                  HANDTYPE_DEVICE,
                  {"r\x1a\n", "q\n"},
                  {"r"},
                  {read_line(4096, 3)}},
        InputCase{"CtrlZFirstAtTheConsoleIsTheEnd",
                  HANDTYPE_DEVICE,
                  {"\x1a\n"},
                  {},
                  {read_line(4096, 2)}},
        InputCase{"CtrlZInsideAPipeReadEndsTheText",
                  HANDTYPE_PIPE,
                  {"r\x1aq\n"},
                  {"r"},
                  {read_line(4096, 4)}},
        InputCase{"CtrlZFirstInAPipeIsTheEnd",
                  HANDTYPE_PIPE,
                  {"\x1ar\n"},
                  {},
                  {read_line(4096, 3)}},
        InputCase{"CtrlZInTheLookAheadEndsTheTextAfterTheLoneCr",
                  HANDTYPE_PIPE,
                  {"\r",
                   "\x1a"
                   "1\n"},
                  {"\r"},
                  {read_line(4096, 1), read_line(1, 1)}},
        InputCase{"HeldBackCrBeforeCtrlZStaysInTheLastLine",
                  HANDTYPE_PIPE,
                  {"1\r", "\x1a"},
                  {"1\r"},
                  {read_line(4096, 2), read_line(4095, 1)}},
        InputCase{"CtrlZInsideADiskFileIsData",
                  HANDTYPE_FILE,
                  {"\x1ar\n"},
                  {"\x1ar"},
                  {read_line(4096, 3), kEnd}},
        InputCase{"CtrlZLastInADiskFileIsMovedBackAndEndsTheText",
                  HANDTYPE_FILE,
                  {"r\n\x1a", "\x1a"},
                  {"r"},
                  {read_line(4096, 3),
                   "DosSetFilePtr h=0 offset=-1 method=1 -> rc=0 pos=2",
                   read_line(4096, 1)}},
        InputCase{"CtrlZLastInADiskFileEndsALineWithoutLineFeed",
                  HANDTYPE_FILE,
                  {"r\n1\x1a", "\x1a"},
                  {"r", "1"},
                  {read_line(4096, 4),
                   "DosSetFilePtr h=0 offset=-1 method=1 -> rc=0 pos=3",
                   read_line(4096, 1), kEnd}},
        InputCase{"DiskFileOfOnlyCtrlZHoldsNoLine",
                  HANDTYPE_FILE,
                  {"\x1a"},
                  {},
                  {read_line(4096, 1)}}),
    RowName{});

// A refill that fills the whole buffer and ends in Ctrl+Z: on a disk file
// only a look-ahead of one byte tells the end of the text from data.
struct FullReadCase {
  std::string name;
  ULONG type;
  std::vector<std::string> reads;
  std::vector<std::string> lines;  // Then line read returns none.
  std::vector<std::string> requests;
};

class FullReadEndingInCtrlZ
    : public ConsoleTest,
      public ::testing::WithParamInterface<FullReadCase> {};

TEST_P(FullReadEndingInCtrlZ, LooksAheadOnlyOnADiskFile) {
  const FullReadCase& c = GetParam();
  set_up_streams(c.type, HANDTYPE_FILE);
  for (const std::string& bytes : c.reads) {
    queue_input(bytes);
  }
  std::vector<char> line(8192);
  for (const std::string& expected : c.lines) {
    ASSERT_NE(console_line_read(line.data(), line.size()), nullptr);
    EXPECT_EQ(std::string(line.data()), expected);
  }
  EXPECT_EQ(console_line_read(line.data(), line.size()), nullptr);
  EXPECT_EQ(recording::file_requests(), c.requests);
}

// A line of 4095 bytes with its LF: the next byte is the last of the read.
const std::string kLine = std::string(4094, 'a');
const std::string kFullBut1 = kLine + "\n";

INSTANTIATE_TEST_SUITE_P(
    , FullReadEndingInCtrlZ,
    ::testing::Values(
        FullReadCase{"PipeTextHasEnded",
                     HANDTYPE_PIPE,
                     {kFullBut1 + "\x1a", "b\n"},
                     {kLine},
                     {read_line(4096, 4096)}},
        FullReadCase{"DiskFileWithNothingAfterItGoesBackToTheCtrlZ",
                     HANDTYPE_FILE,
                     {kFullBut1 + "\x1a", "", "\x1a"},
                     {kLine},
                     {read_line(4096, 4096), read_line(1, 0),
                      "DosSetFilePtr h=0 offset=-1 method=1 -> rc=0 pos=4095",
                      read_line(4096, 1)}},
        FullReadCase{"DiskFileWithMoreAfterItKeepsTheCtrlZAsData",
                     HANDTYPE_FILE,
                     {std::string(4095, 'a') + "\x1a", "b", "b\n"},
                     {std::string(4095, 'a') + "\x1a" + "b"},
                     {read_line(4096, 4096), read_line(1, 1),
                      "DosSetFilePtr h=0 offset=-1 method=1 -> rc=0 pos=4096",
                      read_line(4096, 2), kEnd}}),
    RowName{});

class LineRead : public ConsoleTest {};

TEST_F(LineRead, LongLineKeepsItsFirstCharactersAndDropsTheRest) {
  set_up_streams(HANDTYPE_PIPE, HANDTYPE_FILE);
  queue_input("1" + std::string(5000, 'x'));  // Spans two refills.
  queue_input("\nr\n");
  char line[256 + 4];
  const std::string guard = "GRD";
  std::copy(guard.begin(), guard.end(), line + 256);
  ASSERT_EQ(console_line_read(line, 256), line);
  EXPECT_EQ(std::string(line), "1" + std::string(254, 'x'));
  EXPECT_EQ(std::string(line + 256, 3), guard);
  ASSERT_EQ(console_line_read(line, 256), line);
  EXPECT_EQ(std::string(line), "r");
}

TEST_F(LineRead, FailedReadReturnsNoneEvenAfterPartOfALineAndStaysFailed) {
  set_up_streams(HANDTYPE_PIPE, HANDTYPE_FILE);
  queue_input("ab");
  queue_input("", ERROR_READ_FAULT);
  char line[256];
  EXPECT_EQ(console_line_read(line, sizeof line), nullptr);
  EXPECT_EQ(console_line_read(line, sizeof line), nullptr);
  const std::vector<std::string> expected = {
      read_line(4096, 2), "DosRead h=0 n=4096 -> rc=30 actual=0"};
  EXPECT_EQ(recording::file_requests(), expected);
}

TEST_F(LineRead, SignalWhileWaitingAbandonsTheReadAndIsRaisedAfterIt) {
  set_up_streams(HANDTYPE_DEVICE, HANDTYPE_DEVICE);
  recording::deliver_signal_during_read(0, XCPT_SIGNAL_INTR);
  char line[256];
  EXPECT_EQ(console_line_read(line, sizeof line), nullptr);
  const std::vector<std::string> expected = {
      "DosSetExceptionHandler -> rc=0",
      "DosSetExceptionHandler -> rc=0",
      "DosRead h=0 n=4096 -> rc=95 actual=0",
      "DosUnsetExceptionHandler -> rc=0",
      "DosUnwindException -> rc=0",
      "DosUnsetExceptionHandler -> rc=0",
      "DosRaiseException num=0xc0010003 signal=1 -> rc=0",
      "ended by signal 1"};
  EXPECT_EQ(recording::requests(), expected);
}

}  // namespace

namespace {

class StandardInput : public ConsoleTest {};

TEST_F(StandardInput, FlushGivesUnreadBytesAndTheHeldBackCrBackToTheFile) {
  set_up_streams(HANDTYPE_FILE, HANDTYPE_FILE);
  queue_input("a\nb\r");
  char line[256];
  ASSERT_EQ(console_line_read(line, sizeof line), line);
  recording::fail_call(recording::Service::DosSetFilePtr, 1,
                       ERROR_SEEK_ON_DEVICE);
  EXPECT_EQ(stream_flush(standard_input()), -1);
  EXPECT_EQ(stream_flush(standard_input()), 0);  // "b" and the CR.
  const std::vector<std::string> expected = {
      "DosRead h=0 n=4096 -> rc=0 actual=4",
      "DosSetFilePtr h=0 offset=-2 method=1 -> rc=132",
      "DosSetFilePtr h=0 offset=-2 method=1 -> rc=0 pos=2"};
  EXPECT_EQ(recording::file_requests(), expected);
}

// Each unread LF stood for CR LF in the file, so the file goes back one
// byte more for it.
TEST_F(StandardInput, FlushCountsEachUnreadLineFeedAsTwoBytesOfTheFile) {
  set_up_streams(HANDTYPE_FILE, HANDTYPE_FILE);
  queue_input("a\r\nb\r\nc\r\n");
  char line[256];
  ASSERT_EQ(console_line_read(line, sizeof line), line);
  EXPECT_EQ(stream_flush(standard_input()), 0);
  const std::vector<std::string> expected = {
      "DosRead h=0 n=4096 -> rc=0 actual=9",
      "DosSetFilePtr h=0 offset=-6 method=1 -> rc=0 pos=3"};
  EXPECT_EQ(recording::file_requests(), expected);
}

TEST_F(StandardInput, StandardStreamsAreNeverClosed) {
  set_up_streams(HANDTYPE_DEVICE, HANDTYPE_DEVICE);
  EXPECT_EQ(stream_close(standard_input()), -1);
  EXPECT_EQ(stream_close(standard_output()), -1);
  EXPECT_TRUE(recording::file_requests().empty());
}

}  // namespace
