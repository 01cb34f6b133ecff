// SPDX-License-Identifier: MIT
// The platform requests of a run, read from its trace: start-up and exit in
// their order, and how standard input and output reach their handles on a
// file, a pipe and a terminal.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/console_texts.h"
#include "tests/support/row_name.h"
#include "trace_lines.h"

namespace {

std::string written(const std::string& bytes) {
  const std::string n = std::to_string(bytes.size());
  return "DosWrite h=1 n=" + n + " -> rc=0 actual=" + n;
}

// The menu and everything before it, as one file or pipe receives it at the
// first flush.
std::string up_to_the_first_prompt() {
  return crlf(std::string(kHeading) + "ok\n\n" + kMenu + "\n");
}

TEST(RequestOrder, WholeRunFromAFileToAFile) {
  Outcome outcome = run_program(from_file("r\n1\nq\n"));
  ASSERT_TRUE(exited_with(outcome, 0));
  Trace requests = without_exception_handling(outcome.trace);
  EXPECT_TRUE(lines_match(
      {
          "DosAllocMem n=65536 flags=0x3 -> rc=0",
          "DosGetInfoBlocks -> rc=0",
          "DosQueryHType h=0 -> rc=0 type=0x0 *",
          "DosQueryHType h=1 -> rc=0 type=0x0 *",
          "DosQueryHType h=2 -> rc=0 type=0x0 *",
          "DosAllocMem n=8192 flags=0x13 -> rc=0",
          "DosSetSignalExceptionFocus flag=1 -> rc=0*",
          "DosExitList code=0xff01 -> rc=0",
          "DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 "
          "full=\\DEV\\PIOPORT$",
          "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x1 "
          "mode=0x20a2 -> rc=0 h={dev} action=*",
          "DosQueryHType h={dev} -> rc=0 type=0x1 *",
          // Nothing reaches a file before the flush ahead of the first read.
          written(up_to_the_first_prompt()),
          written("command: "),
          "DosRead h=0 n=4096 -> rc=0 actual=6",
          "DosRead h={dev} n=4096 -> rc=0 actual=1",
          written(crlf("echo read: 7f\n\n")),
          written("command: "),
          // The written byte reaches the driver in the flush.
          "DosWrite h={dev} n=1 -> rc=0 actual=1",
          written(crlf("echo write 0xff: ok\n\n")),
          written("command: "),
          "DosClose h={dev} -> rc=0",
          "DosExit action=1 result=0",
          // The exit routine: what is still pending goes out, the transfer
          // area is released, the routine reports that it is done.
          written(crlf(kQuitClosed)),
          "DosFreeMem -> rc=0",
          "DosExitList code=0x3 -> rc=0",
      },
      requests, device_handle(requests)));
}

TEST(RequestOrder, StartUpRegistersItsHandlerBeforeTheSignalFocus) {
  Outcome outcome = run_program(from_file("q\n"));
  ASSERT_TRUE(exited_with(outcome, 0));
  ASSERT_GE(outcome.trace.size(), 9u);
  EXPECT_TRUE(lines_match(
      {
          "DosAllocMem n=65536 flags=0x3 -> rc=0",
          "DosGetInfoBlocks -> rc=0",
          "DosQueryHType h=0 -> rc=0 *",
          "DosQueryHType h=1 -> rc=0 *",
          "DosQueryHType h=2 -> rc=0 *",
          "DosAllocMem n=8192 flags=0x13 -> rc=0",
          "DosSetExceptionHandler -> rc=0",
          "DosSetSignalExceptionFocus flag=1 -> rc=0*",
          "DosExitList code=0xff01 -> rc=0",
      },
      Trace(outcome.trace.begin(), outcome.trace.begin() + 9)));
}

// Pieces of standard output in the order they reach handle 1, each one
// DosWrite; kRead marks the DosRead on handle 0, kExit the DosExit.
constexpr char kRead[] = "<read>";
constexpr char kExit[] = "<exit>";

Trace expected_events(const std::vector<std::string>& pieces) {
  Trace events;
  for (const std::string& piece : pieces) {
    if (piece == kRead) {
      events.push_back("DosRead h=0 n=4096 -> rc=0 actual=*");
    } else if (piece == kExit) {
      events.push_back("DosExit action=1 result=0");
    } else {
      events.push_back(written(piece));
    }
  }
  return events;
}

std::string output_of(const std::vector<std::string>& pieces) {
  std::string bytes;
  for (const std::string& piece : pieces) {
    if (piece != kRead && piece != kExit) {
      bytes += piece;
    }
  }
  return bytes;
}

Trace actual_events(const Trace& trace) {
  Trace events;
  for (const std::string& line : without_exception_handling(trace)) {
    const std::string service = service_of(line);
    const long handle = handle_of(line);
    if ((service == "DosWrite" && handle == 1) ||
        (service == "DosRead" && handle == 0) || service == "DosExit") {
      events.push_back(line);
    }
  }
  return events;
}

struct OutputHandle {
  const char* name;
  OutputKind kind;
  const char* handle_type;
  std::vector<std::string> pieces;
};

void PrintTo(const OutputHandle& handle, std::ostream* out) {
  *out << handle.name;
}

class StandardOutputBuffering : public testing::TestWithParam<OutputHandle> {};

TEST_P(StandardOutputBuffering, WritesOutInTheRequestsOfItsHandleType) {
  Launch launch = from_file("r\nq\n");
  launch.output = GetParam().kind;
  if (uses_terminal(launch) && !terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  Outcome outcome = run_program(launch);
  ASSERT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output, output_of(GetParam().pieces));
  EXPECT_TRUE(lines_match(expected_events(GetParam().pieces),
                          actual_events(outcome.trace)));
  EXPECT_TRUE(lines_match({std::string("DosQueryHType h=1 -> rc=0 type=") +
                           GetParam().handle_type + " *"},
                          requests_on(outcome.trace, 1, {"DosQueryHType"})));
}

// Line buffering: each write that holds a line feed goes out at once, up
// to its last line feed; "ok\n" as a line gives two requests; the prompt's
// leading line feed goes out with the prompt, "command: " at the flush.
std::vector<std::string> terminal_pieces() {
  std::vector<std::string> pieces =
      crlf_lines(std::string(kHeading) + "ok\n\n" + kMenu + "\n");
  pieces.insert(pieces.end(), {"command: ", kRead});
  for (const std::string& line :
       crlf_lines(std::string(kReadStatus7f) + "\n")) {
    pieces.push_back(line);
  }
  pieces.emplace_back("command: ");
  for (const std::string& line : crlf_lines(kQuitClosed)) {
    pieces.push_back(line);
  }
  pieces.emplace_back(kExit);
  return pieces;
}
const std::vector<std::string> kTerminalPieces = terminal_pieces();

// Full buffering: nothing before the flush ahead of the first read, then
// two requests per flush (up to the last line feed, then the rest), and
// the pending text at exit.
const std::vector<std::string> kRedirectedPieces = {
    up_to_the_first_prompt(),  "command: ", kRead,
    crlf("echo read: 7f\n\n"), "command: ", kExit,
    crlf(kQuitClosed),
};

INSTANTIATE_TEST_SUITE_P(
    , StandardOutputBuffering,
    testing::Values(
        OutputHandle{"Terminal", OutputKind::terminal, "0x1", kTerminalPieces},
        OutputHandle{"File", OutputKind::file, "0x0", kRedirectedPieces},
        OutputHandle{"Pipe", OutputKind::pipe, "0x2", kRedirectedPieces}),
    RowName());

struct InputHandle {
  const char* name;
  InputKind kind;
  const char* handle_type;
  std::vector<std::string> pieces;
  std::vector<std::string> reads;
};

void PrintTo(const InputHandle& handle, std::ostream* out) {
  *out << handle.name;
}

class StandardInputRefill : public testing::TestWithParam<InputHandle> {};

TEST_P(StandardInputRefill, ReadsAsManyLinesAsEachRequestBrings) {
  Launch launch;
  launch.input = GetParam().kind;
  launch.input_pieces = GetParam().pieces;
  if (uses_terminal(launch) && !terminals_available()) {
    GTEST_SKIP() << kNoTerminal;
  }
  Outcome outcome = run_program(launch);
  ASSERT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output, session_output({kReadStatus7f, kQuitClosed}));
  EXPECT_TRUE(lines_match(GetParam().reads,
                          requests_on(outcome.trace, 0, {"DosRead"})));
  EXPECT_TRUE(lines_match({std::string("DosQueryHType h=0 -> rc=0 type=") +
                           GetParam().handle_type + " *"},
                          requests_on(outcome.trace, 0, {"DosQueryHType"})));
}

INSTANTIATE_TEST_SUITE_P(
    , StandardInputRefill,
    testing::Values(InputHandle{"FileInOneRead",
                                InputKind::file,
                                "0x0",
                                {"r\nq\n"},
                                {"DosRead h=0 n=4096 -> rc=0 actual=4"}},
                    InputHandle{"FileEndsWithAnEmptyRead",
                                InputKind::file,
                                "0x0",
                                {"r\n"},
                                {"DosRead h=0 n=4096 -> rc=0 actual=2",
                                 "DosRead h=0 n=4096 -> rc=0 actual=0"}},
                    InputHandle{"PipeHandsOutSeveralLinesOfOneRead",
                                InputKind::pipe,
                                "0x2",
                                {"r\nq\n"},
                                {"DosRead h=0 n=4096 -> rc=0 actual=4"}},
                    InputHandle{"PipeReadPerPiece",
                                InputKind::pipe,
                                "0x2",
                                {"r\n", "q\n"},
                                {"DosRead h=0 n=4096 -> rc=0 actual=2",
                                 "DosRead h=0 n=4096 -> rc=0 actual=2"}},
                    InputHandle{"TerminalReadPerLine",
                                InputKind::terminal,
                                "0x1",
                                {"r\nq\n"},
                                {"DosRead h=0 n=4096 -> rc=0 actual=2",
                                 "DosRead h=0 n=4096 -> rc=0 actual=2"}},
                    InputHandle{"TerminalLinesEndingInCrLf",
                                InputKind::terminal,
                                "0x1",
                                {"r\r\n", "q\r\n"},
                                {"DosRead h=0 n=4096 -> rc=0 actual=3",
                                 "DosRead h=0 n=4096 -> rc=0 actual=3"}},
                    InputHandle{"TerminalEndOfFileQuits",
                                InputKind::terminal,
                                "0x1",
                                {"r\n"},
                                {"DosRead h=0 n=4096 -> rc=0 actual=2",
                                 "DosRead h=0 n=4096 -> rc=0 actual=0"}}),
    RowName());

// The first write-out fails; standard output stays silent from then on, yet
// every command still drives the device and the close decides the status.
TEST(StandardOutputFailure, FullDeviceSilencesOutputButNotTheCommands) {
  Launch launch = from_file("r\n1\nq\n");
  launch.output = OutputKind::full_device;
  if (!full_device_available()) {
    GTEST_SKIP() << "this host has no /dev/full";
  }
  Outcome outcome = run_program(launch);
  EXPECT_TRUE(exited_with(outcome, 0));

  Trace requests = without_exception_handling(outcome.trace);
  EXPECT_TRUE(lines_match({"DosQueryHType h=1 -> rc=0 type=0x1 *"},
                          requests_on(requests, 1, {"DosQueryHType"})));
  Trace writes = requests_on(requests, 1, {"DosWrite"});
  ASSERT_EQ(writes.size(), 1u) << "a write after the failed one";
  EXPECT_TRUE(line_matches("DosWrite h=1 n=2 -> rc=*", writes.front()));
  EXPECT_NE(return_code_of(writes.front()), 0);

  long device = device_handle(requests);
  ASSERT_NE(device, -1);
  EXPECT_TRUE(lines_match(
      {"DosQueryHType h={dev} -> rc=0 type=0x1 *",
       "DosRead h={dev} n=4096 -> rc=0 actual=1",
       "DosWrite h={dev} n=1 -> rc=0 actual=1", "DosClose h={dev} -> rc=0"},
      requests_on(requests, device), device));
}

}  // namespace
