// SPDX-License-Identifier: MIT
// Runs that end before the command loop: start-up without its memory or
// its exit routine, and host settings that cannot be understood.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/row_name.h"
#include "trace_lines.h"

namespace {

long line_count(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

struct StartupFailure {
  const char* name;
  const char* fault;
  // The request that failed, as the trace shows it.
  const char* failed_request;
  // The diagnostic on standard error: none when the heap itself is missing.
  long diagnostic_lines;
};

void PrintTo(const StartupFailure& failure, std::ostream* out) {
  *out << failure.name;
}

class StartupFails : public testing::TestWithParam<StartupFailure> {};

// Exit status 8, nothing on standard output, and neither the device nor
// standard input is touched.
TEST_P(StartupFails, ExitsWithEightBeforeTheCommandLoop) {
  const StartupFailure& failure = GetParam();
  Outcome outcome =
      run_program(from_file("r\n1\nq\n", {{"PIOPORT_FAIL", failure.fault}}));
  EXPECT_TRUE(exited_with(outcome, 8));
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(line_count(outcome.error), failure.diagnostic_lines)
      << outcome.error;
  if (failure.diagnostic_lines > 0) {
    EXPECT_TRUE(outcome.error.ends_with("\n")) << outcome.error;
  }
  EXPECT_TRUE(std::find(outcome.trace.begin(), outcome.trace.end(),
                        failure.failed_request) != outcome.trace.end());
  for (const std::string& line : outcome.trace) {
    const std::string service = service_of(line);
    EXPECT_TRUE(service != "DosQueryPathInfo" && service != "DosOpen" &&
                service != "DosRead" &&
                !(service == "DosWrite" && handle_of(line) == 1))
        << "the command loop ran: " << line;
  }
}

constexpr char kHeapRegion[] = "DosAllocMem n=65536 flags=0x3 -> rc=8";

INSTANTIATE_TEST_SUITE_P(
    , StartupFails,
    testing::Values(
        StartupFailure{"NoHeap", "DosAllocMem#1=8", kHeapRegion, 0},
        StartupFailure{"NoMemoryAtAll", "DosAllocMem=8", kHeapRegion, 0},
        StartupFailure{"NoTransferArea", "DosAllocMem#2=8",
                       "DosAllocMem n=8192 flags=0x13 -> rc=8", 1},
        StartupFailure{"NoEnvironment", "DosGetInfoBlocks#1=8",
                       "DosGetInfoBlocks -> rc=8", 1},
        // Without its exit routine the session's last texts would never
        // reach standard output.
        StartupFailure{"ExitRoutineNotRegistered", "DosExitList#1=8",
                       "DosExitList code=0xff01 -> rc=8", 1}),
    RowName());

// The parser's table holds every malformed form; here one of them shows
// what the program does with it, whatever standard output is.
TEST(MalformedSetting, OneLineNamingItAndExitTwoBeforeAnyOutput) {
  const Setting setting{"PIOPORT_DRIVER", "parallel"};
  Launch launch = from_file("r\nq\n", {setting});
  for (OutputKind output : {OutputKind::file, OutputKind::terminal}) {
    SCOPED_TRACE(output == OutputKind::file ? "to a file" : "to a terminal");
    launch.output = output;
    if (uses_terminal(launch) && !terminals_available()) {
      continue;
    }
    Outcome outcome = run_program(launch);
    EXPECT_TRUE(exited_with(outcome, 2));
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(line_count(outcome.error), 1) << outcome.error;
    EXPECT_NE(outcome.error.find(setting.name), std::string::npos)
        << outcome.error;
  }
}

struct RefusedSetting {
  const char* name;
  Setting setting;
};

void PrintTo(const RefusedSetting& refused, std::ostream* out) {
  *out << refused.name;
}

class RefusedBeforeAnythingRuns
    : public testing::TestWithParam<RefusedSetting> {};

// Status 2 and one line on standard error that no terminal acts on; no
// trace, so not one request was made.
TEST_P(RefusedBeforeAnythingRuns, WithStatusTwoAndOnePrintableLine) {
  const Setting& setting = GetParam().setting;
  Launch launch = from_file("r\n1\nq\n", {setting});
  // The row's own trace setting stands alone.
  launch.trace = setting.name != "PIOPORT_TRACE";
  Outcome outcome = run_program(launch);
  EXPECT_TRUE(exited_with(outcome, 2));
  EXPECT_EQ(outcome.output, "");
  EXPECT_TRUE(outcome.trace.empty()) << outcome.trace.front();
  EXPECT_EQ(line_count(outcome.error), 1) << outcome.error;
  EXPECT_TRUE(outcome.error.starts_with("piotest: " + setting.name + ": "))
      << outcome.error;
  EXPECT_TRUE(outcome.error.ends_with("\n")) << outcome.error;
  for (const char byte : outcome.error.substr(0, outcome.error.size() - 1)) {
    const auto code = static_cast<unsigned char>(byte);
    EXPECT_TRUE(code >= 0x20 && code != 0x7f)
        << "control byte " << static_cast<int>(code) << " in " << outcome.error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , RefusedBeforeAnythingRuns,
    testing::Values(
        // A rule's code 0 would have the service succeed without its work:
        // no transfer area, a handler chain left unlinked, handle 0 "opened".
        RefusedSetting{"SecondAllocationSucceedingWithoutMemory",
                       {"PIOPORT_FAIL", "DosAllocMem#2=0"}},
        RefusedSetting{"EveryUnsetSucceedingWithoutUnlinking",
                       {"PIOPORT_FAIL", "DosUnsetExceptionHandler=0"}},
        RefusedSetting{"OpenSucceedingWithoutAHandle",
                       {"PIOPORT_FAIL", "DosOpen=0"}},
        RefusedSetting{"DriverWithANewline", {"PIOPORT_DRIVER", "emul\nated"}},
        RefusedSetting{"FailListWithANewline",
                       {"PIOPORT_FAIL", "DosRead=5\nx"}},
        RefusedSetting{"DriverWithTerminalControls",
                       {"PIOPORT_DRIVER", "lp:\x1b]0;title\x07,wait=5\r"}},
        RefusedSetting{"TraceTimeNeitherZeroNorOne",
                       {"PIOPORT_TRACE_TIME", "2"}},
        RefusedSetting{"TraceInAMissingFolderWithANewline",
                       {"PIOPORT_TRACE", "/nonexistent-piotest-folder/a\nb"}}),
    RowName());

}  // namespace
