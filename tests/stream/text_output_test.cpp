// SPDX-License-Identifier: MIT
// Line write, formatted write and flush of standard output: the bytes that
// reach handle 1, translated, and the requests that carry them.
#include <array>
#include <string>
#include <vector>

#include "tests/stream/console_text_fixture.h"

namespace {

std::string write_line(ULONG n) {
  return "DosWrite h=1 n=" + std::to_string(n) +
         " -> rc=0 actual=" + std::to_string(n);
}

// A formatted write of the console's texts goes one of two ways: a format
// looked at while the program is built, made in the buffer, or any format,
// made by the general formatter and copied in. Both must give the same.
const bool kBothWays[] = {false, true};

int echo(bool known, unsigned value) {
  return known
             ? console_formatted_write(console_format("echo read: %x\n"), value)
             : console_formatted_write("echo read: %x\n", value);
}

int prompt(bool known) {
  return known ? console_formatted_write(console_format("\ncommand: "))
               : console_formatted_write("\ncommand: ");
}

static_assert(console_format("echo read: %x\n").size == 14);
static_assert(console_format("echo read: %x\n").conversion == 11);
static_assert(console_format("\ncommand: ").conversion == 10);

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

// The buffer holds its text as the handle takes it, each line feed as CR
// LF, yet fills at 4096 of the program's characters however many are line
// feeds; it then goes out as its lines and the rest after them.
TEST_F(ConsoleOutput, AFullBufferOfLineEndsGoesOutAtItsSizeInCharacters) {
  const struct {
    std::string block;                  // 4096 characters
    std::vector<std::string> requests;  // when one more comes
  } rows[] = {
      {std::string(4096, '\n'), {write_line(8192)}},
      {"\n" + std::string(4095, 'x'), {write_line(2), write_line(4095)}},
      {std::string(2048, 'x') + std::string(2048, '\n'), {write_line(6144)}},
  };
  for (const auto& row : rows) {
    set_up_streams(HANDTYPE_FILE, HANDTYPE_FILE);
    console_formatted_write("%s", row.block.c_str());
    EXPECT_TRUE(recording::file_requests().empty());
    console_formatted_write("y");
    EXPECT_EQ(recording::file_requests(), row.requests);
    console_flush_output();
    std::string expected;
    for (const char c : row.block) {
      expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(output(), expected + "y");
    streams_release_all();
  }
}

// An echo made in the room counts the room in characters too: after
// pending line feeds it fits as it would after any other characters.
TEST_F(ConsoleOutput, AnEchoAfterPendingLineEndsFitsByTheirCharacters) {
  const struct {
    std::size_t pending;                // line feeds
    std::vector<std::string> requests;  // before the flush
  } rows[] = {
      {4096 - 14, {}},
      {4096 - 13, {write_line(2 * (4096 - 13)), write_line(13)}},
  };
  for (const bool known : kBothWays) {
    for (const auto& row : rows) {
      set_up_streams(HANDTYPE_FILE, HANDTYPE_FILE);
      console_formatted_write("%s", std::string(row.pending, '\n').c_str());
      EXPECT_EQ(echo(known, 0x7fU), 14) << row.pending << known;
      EXPECT_EQ(recording::file_requests(), row.requests)
          << row.pending << known;
      streams_release_all();
    }
  }
}

// An echo made in the room the buffer has left goes out as the same text
// copied in would: a text that fills the buffer exactly waits, one byte more
// and the full buffer goes out first with the text's start in it.
TEST_F(ConsoleOutput, AnEchoAtTheBufferEndGoesOutAsACopiedTextWould) {
  const struct {
    std::size_t pending;
    std::vector<std::string> requests;  // before the flush
  } rows[] = {
      {4096 - 14, {}},
      {4096 - 13, {write_line(4096)}},
      {4096 - 1, {write_line(4096)}},
      {4096, {write_line(4096)}},
  };
  for (const bool known : kBothWays) {
    for (const auto& row : rows) {
      set_up_streams(HANDTYPE_FILE, HANDTYPE_FILE);
      const std::string block(row.pending, 'x');
      console_formatted_write("%s", block.c_str());
      EXPECT_EQ(echo(known, 0x7fU), 14) << row.pending << known;
      EXPECT_EQ(recording::file_requests(), row.requests)
          << row.pending << known;
      console_flush_output();
      EXPECT_EQ(output(), block + "echo read: 7f\r\n") << row.pending << known;
      streams_release_all();
    }
  }
}

// 600 characters: longer than the texts a format carries made ready.
constexpr std::array<char, 601> kLongText = [] {
  std::array<char, 601> text{};
  text.fill('y');
  text.back() = '\0';
  return text;
}();

// A known format too long for the room is made apart and copied in: the
// full buffer goes out, the rest waits.
TEST_F(ConsoleOutput, ALongKnownFormatPastTheRoomGoesOutAsACopiedTextWould) {
  set_up_streams(HANDTYPE_FILE, HANDTYPE_FILE);
  const std::string block(4000, 'x');
  console_formatted_write("%s", block.c_str());
  EXPECT_EQ(console_formatted_write(console_format(kLongText.data())), 600);
  EXPECT_EQ(recording::file_requests(), std::vector{write_line(4096)});
  console_flush_output();
  EXPECT_EQ(output(), block + std::string(600, 'y'));
}

// On the console the lines of an echo go out at once, up to its last line
// feed, and the rest waits.
TEST_F(ConsoleOutput, OnTheConsoleAnEchoGoesOutUpToItsLastLineEnd) {
  for (const bool known : kBothWays) {
    set_up_streams(HANDTYPE_DEVICE, HANDTYPE_DEVICE);
    EXPECT_EQ(known
                  ? console_formatted_write(console_format("a\nb%x\nc"), 0xabU)
                  : console_formatted_write("a\nb%x\nc", 0xabU),
              7);
    EXPECT_EQ(recording::file_requests(), std::vector{write_line(8)});
    EXPECT_EQ(output(), "a\r\nbab\r\n");
    console_flush_output();
    EXPECT_EQ(output(), "a\r\nbab\r\nc");
    streams_release_all();
  }
}

// On the console the text after the last line end waits, and goes out at
// the head of the next line.
TEST_F(ConsoleOutput, OnTheConsoleTheTextAfterALineEndGoesOutWithTheNext) {
  for (const bool known : kBothWays) {
    set_up_streams(HANDTYPE_DEVICE, HANDTYPE_DEVICE);
    EXPECT_EQ(known ? console_formatted_write(console_format("ab\ncd"))
                    : console_formatted_write("ab\ncd"),
              5);
    EXPECT_EQ(echo(known, 0x7fU), 14);
    EXPECT_EQ(console_formatted_write("e"), 1);
    const std::vector<std::string> expected = {write_line(4), write_line(17)};
    EXPECT_EQ(recording::file_requests(), expected) << known;
    console_flush_output();
    EXPECT_EQ(output(), "ab\r\ncdecho read: 7f\r\ne") << known;
    streams_release_all();
  }
}

// 30 lines of "ab" and a "c": a known format whose text, line ends and
// all, is longer than a format carries made ready.
constexpr std::array<char, 92> kLongLines = [] {
  std::array<char, 92> text{};
  for (std::size_t i = 0; i < 90; i += 3) {
    text[i] = 'a';
    text[i + 1] = 'b';
    text[i + 2] = '\n';
  }
  text[90] = 'c';
  return text;
}();

TEST_F(ConsoleOutput, ALongKnownFormatWithLineEndsGoesOutAsACopiedOneWould) {
  for (const bool known : kBothWays) {
    set_up_streams(HANDTYPE_DEVICE, HANDTYPE_DEVICE);
    EXPECT_EQ(known ? console_formatted_write(console_format(kLongLines.data()))
                    : console_formatted_write("%s", kLongLines.data()),
              91);
    EXPECT_EQ(recording::file_requests(), std::vector{write_line(120)});
    console_flush_output();
    std::string expected;
    for (int line = 0; line < 30; ++line) {
      expected += "ab\r\n";
    }
    EXPECT_EQ(output(), expected + "c") << known;
    streams_release_all();
  }
}

// The prompt made in the buffer sends its line end at once on the console
// and leaves the rest for the flush, as the copied one does.
TEST_F(ConsoleOutput, AKnownPromptSendsItsLineEndAndWaitsForTheFlush) {
  for (const bool known : kBothWays) {
    set_up_streams(HANDTYPE_DEVICE, HANDTYPE_DEVICE);
    EXPECT_EQ(prompt(known), 10);
    EXPECT_EQ(recording::file_requests(), std::vector{write_line(2)});
    EXPECT_EQ(console_flush_output(), 0);
    EXPECT_EQ(output(), "\r\ncommand: ");
    streams_release_all();
  }
}

// After a failed write-out a known format writes nothing either.
TEST_F(ConsoleOutput, AFailedWriteSilencesKnownFormatsToo) {
  set_up_streams(HANDTYPE_DEVICE, HANDTYPE_FILE);
  recording::queue_write(1, {NO_ERROR, 3});
  console_line_write("open");
  EXPECT_EQ(console_flush_output(), -1);
  EXPECT_EQ(prompt(true), -1);
  EXPECT_EQ(echo(true, 0x7fU), -1);
  EXPECT_EQ(console_flush_output(), -1);
  EXPECT_EQ(recording::file_requests(),
            std::vector<std::string>{"DosWrite h=1 n=6 -> rc=0 actual=3"});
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

// A value of any width keeps every digit and nothing more, and the text
// after the conversion follows them.
TEST_F(ConsoleOutput, FormattedHexOfAnyWidthIsMadeWhole) {
  const struct {
    unsigned value;
    const char* text;
  } rows[] = {{0x00U, "[0]"},
              {0x10U, "[10]"},
              {0x100U, "[100]"},
              {0xabcdU, "[abcd]"},
              {0x7fffffffU, "[7fffffff]"},
              {0xffffffffU, "[ffffffff]"}};
  for (const bool known : kBothWays) {
    set_up_streams(HANDTYPE_FILE, HANDTYPE_FILE);
    std::string expected;
    for (const auto& row : rows) {
      EXPECT_EQ(known
                    ? console_formatted_write(console_format("[%x]"), row.value)
                    : console_formatted_write("[%x]", row.value),
                static_cast<int>(std::string(row.text).size()))
          << row.text << known;
      expected += row.text;
    }
    console_flush_output();
    EXPECT_EQ(output(), expected) << known;
    streams_release_all();
  }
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
