// SPDX-License-Identifier: MIT
// Line write, formatted write and flush of standard output: the bytes that
// reach handle 1, translated, and the requests that carry them.
#include <string>
#include <vector>

#include "tests/stream/console_text_fixture.h"

namespace {

std::string write_line(ULONG n) {
  return "DosWrite h=1 n=" + std::to_string(n) +
         " -> rc=0 actual=" + std::to_string(n);
}

class ConsoleOutput : public ConsoleTest {};

TEST_F(ConsoleOutput, OnTheConsoleEachLineGoesOutAtOnce) {
  set_up_streams(HANDTYPE_DEVICE, HANDTYPE_DEVICE);
  EXPECT_EQ(console_line_write("ok\n"), 4);
  EXPECT_EQ(console_line_write("abc"), 4);
  EXPECT_EQ(console_line_write(""), 1);
  const std::vector<std::string> expected = {write_line(4), write_line(2),
                                             write_line(5), write_line(2)};
  EXPECT_EQ(recording::file_requests(), expected);
  EXPECT_EQ(output(), "ok\r\n\r\nabc\r\n\r\n");
}

TEST_F(ConsoleOutput, PromptSendsItsLineEndAndWaitsForTheFlush) {
  set_up_streams(HANDTYPE_DEVICE, HANDTYPE_DEVICE);
  EXPECT_EQ(console_formatted_write("\ncommand: "), 10);
  EXPECT_EQ(recording::file_requests(), std::vector{write_line(2)});
  EXPECT_EQ(console_flush_output(), 0);
  EXPECT_EQ(console_flush_output(), 0);  // Nothing pending: no request.
  const std::vector<std::string> expected = {write_line(2), write_line(9)};
  EXPECT_EQ(recording::file_requests(), expected);
  EXPECT_EQ(output(), "\r\ncommand: ");
}

TEST_F(ConsoleOutput, ToAFileNothingGoesOutBeforeTheFlushThenTwoPiecesAtMost) {
  set_up_streams(HANDTYPE_FILE, HANDTYPE_FILE);
  console_line_write("open");
  console_formatted_write("echo read: %x\n", 0x7fU);
  console_formatted_write("\ncommand: ");
  EXPECT_TRUE(recording::file_requests().empty());
  EXPECT_EQ(console_flush_output(), 0);
  const std::vector<std::string> expected = {write_line(23), write_line(9)};
  EXPECT_EQ(recording::file_requests(), expected);
  EXPECT_EQ(output(), "open\r\necho read: 7f\r\n\r\ncommand: ");
}

TEST_F(ConsoleOutput, AFullBufferGoesOutOnlyWhenMoreComes) {
  set_up_streams(HANDTYPE_FILE, HANDTYPE_PIPE);
  const std::string block(4096, 'x');
  console_formatted_write("%s", block.c_str());
  EXPECT_TRUE(recording::file_requests().empty());
  console_formatted_write("y");
  EXPECT_EQ(recording::file_requests(), std::vector{write_line(4096)});
  console_flush_output();
  EXPECT_EQ(output(), block + "y");
}

TEST_F(ConsoleOutput, FormattedHexHasNoPrefixPaddingOrUppercase) {
  set_up_streams(HANDTYPE_DEVICE, HANDTYPE_DEVICE);
  for (unsigned value : {0x00U, 0x0fU, 0x7fU, 0xffU}) {
    console_formatted_write("echo read: %x\n", value);
  }
  EXPECT_EQ(
      output(),
      "echo read: 0\r\necho read: f\r\necho read: 7f\r\necho read: ff\r\n");
}

TEST_F(ConsoleOutput, FailedWriteSilencesOutputForGood) {
  set_up_streams(HANDTYPE_DEVICE, HANDTYPE_FILE);
  recording::queue_write(1, {NO_ERROR, 3});  // A short write fails too.
  console_line_write("open");
  console_formatted_write("\ncommand: ");
  EXPECT_EQ(console_flush_output(), -1);  // The pending bytes were dropped.
  EXPECT_EQ(console_line_write("echo quit!\n"), -1);
  EXPECT_EQ(console_formatted_write("close device: "), -1);
  EXPECT_EQ(console_flush_output(), -1);
  const std::vector<std::string> expected = {
      "DosWrite h=1 n=8 -> rc=0 actual=3"};
  EXPECT_EQ(recording::file_requests(), expected);
}

}  // namespace
