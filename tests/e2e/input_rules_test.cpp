// SPDX-License-Identifier: MIT
// How bytes on standard input become lines: CR LF pairs split across reads,
// the one-byte look-ahead after a lone CR, Ctrl+Z ending the text from a
// pipe or the terminal, and Ctrl+Z as a disk file's last byte only.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console_session.h"
#include "outcome_checks.h"
#include "program_run.h"
#include "tests/support/row_name.h"
#include "trace_lines.h"

namespace {

constexpr char kCtrlZ[] = "\x1a";

// Lines of '#' (no command) filling exactly bytes bytes, each at most 64
// long with its line feed.
std::string comment_lines(std::size_t bytes) {
  std::string lines;
  while (bytes > 0) {
    const std::size_t line = bytes < 64 ? bytes : 64;
    lines += std::string(line - 1, '#') + "\n";
    bytes -= line;
  }
  return lines;
}

// The response to each of those comment lines.
std::vector<std::string> ignored_lines(std::size_t bytes) {
  return std::vector<std::string>((bytes + 63) / 64, kIgnored);
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> whole;
  for (const auto& part : parts) {
    whole.insert(whole.end(), part.begin(), part.end());
  }
  return whole;
}

// "r\n" and comment lines up to 4095 bytes, so that the next byte is the
// last of a full 4096-byte read.
const std::string kFullReadBut1 = "r\n" + comment_lines(4093);
const std::vector<std::string> kFullReadBut1Responses =
    joined({{kReadStatus7f}, ignored_lines(4093)});

std::string read_of(int requested, int actual) {
  return "DosRead h=0 n=" + std::to_string(requested) +
         " -> rc=0 actual=" + std::to_string(actual);
}

std::string moved_back_to(int position) {
  return "DosSetFilePtr h=0 offset=-1 method=1 -> rc=0 pos=" +
         std::to_string(position);
}

struct InputCase {
  const char* name;
  InputKind kind;
  std::vector<std::string> pieces;
  // False where the text must end without the end of the input.
  bool end_input;
  std::vector<std::string> responses;
  // DosRead and DosSetFilePtr on handle 0, in order.
  std::vector<std::string> requests;
};

void PrintTo(const InputCase& input, std::ostream* out) { *out << input.name; }

class InputRules : public testing::TestWithParam<InputCase> {};

TEST_P(InputRules, LinesAndRequestsFollowTheTextRules) {
  Launch launch;
  launch.input = GetParam().kind;
  launch.input_pieces = GetParam().pieces;
  launch.end_input = GetParam().end_input;
  if (uses_terminal(launch) && !terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  Outcome outcome = run_program(launch);
  ASSERT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output, session_output(GetParam().responses));
  EXPECT_TRUE(
      lines_match(GetParam().requests,
                  requests_on(outcome.trace, 0, {"DosRead", "DosSetFilePtr"})));
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, InputRules,
    testing::Values(
        // The CR that ends a read is held back and placed before the next
        // read's bytes, which is one byte shorter.
        InputCase{"CrLfSplitOverTwoReadsIsOneLineEnd",
                  InputKind::pipe,
                  {"r\r", "\nq\n"},
                  true,
                  {kReadStatus7f, kQuitClosed},
                  {read_of(4096, 2), read_of(4095, 3)}},
        InputCase{"LoneCrReadsOneByteMoreToDecide",
                  InputKind::pipe,
                  {"r", "\r", "\nq\n"},
                  true,
                  {kReadStatus7f, kQuitClosed},
                  {read_of(4096, 1), read_of(4096, 1), read_of(1, 1),
                   read_of(4096, 2)}},
        InputCase{"LoneCrAtTheEndOfInputStaysInItsLine",
                  InputKind::pipe,
                  {"r\n", "\r"},
                  true,
                  {kReadStatus7f, kIgnored, kQuitClosed},
                  {read_of(4096, 2), read_of(4096, 1), read_of(1, 0),
                   read_of(4096, 0), read_of(4096, 0)}},
        InputCase{"LoneCrInsideALineStays",
                  InputKind::pipe,
                  {"\rq\nr\n"},
                  true,
                  {kIgnored, kReadStatus7f, kQuitClosed},
                  {read_of(4096, 5), read_of(4096, 0)}},
        // After Ctrl+Z no read reaches the pipe again, so the program ends
        // with the pipe still open.
        InputCase{"CtrlZEndsTheTextWithinARead",
                  InputKind::pipe,
                  {"r\x1aq\n"},
                  false,
                  {kReadStatus7f, kQuitClosed},
                  {read_of(4096, 4)}},
        InputCase{"CtrlZFirstInAReadEndsTheInput",
                  InputKind::pipe,
                  {"r\n", "\x1ar\n"},
                  false,
                  {kReadStatus7f, kQuitClosed},
                  {read_of(4096, 2), read_of(4096, 3)}},
        InputCase{"CtrlZInTheLookAheadEndsTheText",
                  InputKind::pipe,
                  {"r\n", "\r", "\x1a" + std::string("1\n")},
                  false,
                  {kReadStatus7f, kIgnored, kQuitClosed},
                  {read_of(4096, 2), read_of(4096, 1), read_of(1, 1)}},
        InputCase{"HeldBackCrBeforeCtrlZStaysInTheLastLine",
                  InputKind::pipe,
                  {"1\r", "\x1a"},
                  false,
                  {kWroteFf, kQuitClosed},
                  {read_of(4096, 2), read_of(4095, 1)}},
        // Unlike a disk file, a full read ending in Ctrl+Z needs no
        // look-ahead: the text has ended.
        InputCase{"FullReadEndingInCtrlZ",
                  InputKind::pipe,
                  {kFullReadBut1 + kCtrlZ, "1\n"},
                  false,
                  joined({kFullReadBut1Responses, {kQuitClosed}}),
                  {read_of(4096, 4096)}}),
    RowName());

INSTANTIATE_TEST_SUITE_P(
    Terminal, InputRules,
    testing::Values(InputCase{"CtrlZAndEnterQuits",
                              InputKind::terminal,
                              {"\x1a\n"},
                              false,
                              {kQuitClosed},
                              {read_of(4096, 2)}},
                    // The r is acted on; the next line read returns at once.
                    InputCase{"CommandBeforeCtrlZOnOneLine",
                              InputKind::terminal,
                              {"r\x1a\n"},
                              false,
                              {kReadStatus7f, kQuitClosed},
                              {read_of(4096, 3)}}),
    RowName());

INSTANTIATE_TEST_SUITE_P(
    DiskFile, InputRules,
    testing::Values(
        InputCase{"CrLfLineEnds",
                  InputKind::file,
                  {"r\r\n\r\n1\r\nq\r\n"},
                  true,
                  {kReadStatus7f, kIgnored, kWroteFf, kQuitClosed},
                  {read_of(4096, 11)}},
        InputCase{"FinalCrIsHeldBackThenStays",
                  InputKind::file,
                  {"r\n\r"},
                  true,
                  {kReadStatus7f, kIgnored, kQuitClosed},
                  {read_of(4096, 3), read_of(4095, 0), read_of(4096, 0),
                   read_of(4096, 0)}},
        // A short read ending in Ctrl+Z moves the file back so that the next
        // read finds it alone: the end of the text.
        InputCase{"CtrlZAsTheLastByteBelongsToNoLine",
                  InputKind::file,
                  {"r\n\x1a"},
                  true,
                  {kReadStatus7f, kQuitClosed},
                  {read_of(4096, 3), moved_back_to(2), read_of(4096, 1)}},
        InputCase{"CtrlZAfterALastLineWithoutLineEnd",
                  InputKind::file,
                  {"r\n1\x1a"},
                  true,
                  {kReadStatus7f, kWroteFf, kQuitClosed},
                  {read_of(4096, 4), moved_back_to(3), read_of(4096, 1),
                   read_of(4096, 0)}},
        InputCase{"FileOfOnlyCtrlZHoldsNoLine",
                  InputKind::file,
                  {"\x1a"},
                  true,
                  {kQuitClosed},
                  {read_of(4096, 1)}},
        InputCase{"CtrlZStartingALineIsAnOrdinaryCharacter",
                  InputKind::file,
                  {"\x1ar\nr\n"},
                  true,
                  {kIgnored, kReadStatus7f, kQuitClosed},
                  {read_of(4096, 5), read_of(4096, 0)}},
        InputCase{"CtrlZInsideALineIsAnOrdinaryCharacter",
                  InputKind::file,
                  {"r\x1a\n1\n"},
                  true,
                  {kReadStatus7f, kWroteFf, kQuitClosed},
                  {read_of(4096, 5), read_of(4096, 0)}},
        // A full read ending in Ctrl+Z reads one byte more: none comes, so
        // the Ctrl+Z was the last byte.
        InputCase{"FullReadEndingInTheFinalCtrlZ",
                  InputKind::file,
                  {kFullReadBut1 + kCtrlZ},
                  true,
                  joined({kFullReadBut1Responses, {kQuitClosed}}),
                  {read_of(4096, 4096), read_of(1, 0), moved_back_to(4095),
                   read_of(4096, 1)}},
        // One comes: the file goes back over it and the Ctrl+Z is data.
        InputCase{"FullReadEndingInCtrlZWithMoreAfterIt",
                  InputKind::file,
                  {kFullReadBut1 + kCtrlZ + "\nr\n"},
                  true,
                  joined({kFullReadBut1Responses,
                          {kIgnored, kReadStatus7f, kQuitClosed}}),
                  {read_of(4096, 4096), read_of(1, 1), moved_back_to(4096),
                   read_of(4096, 3), read_of(4096, 0)}},
        InputCase{"CrLfSplitAtAFullRead",
                  InputKind::file,
                  {kFullReadBut1 + "\r\nr\n"},
                  true,
                  joined({kFullReadBut1Responses,
                          {kIgnored, kReadStatus7f, kQuitClosed}}),
                  {read_of(4096, 4096), read_of(4095, 3), read_of(4096, 0)}}),
    RowName());

}  // namespace
