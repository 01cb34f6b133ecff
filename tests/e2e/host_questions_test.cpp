// SPDX-License-Identifier: MIT
// piotest --help, -h, --version and --ports, which the host answers before
// the program starts, and every other command line, which starts a session.
// The port list itself is tested on trees of its own (port_list_test.cpp)
// and in the QEMU guests.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/console_texts.h"
#include "tests/support/row_name.h"
#include "trace_lines.h"

namespace {

// The first line of the answer, and lines that must follow it.
struct Question {
  const char* name;
  const char* argument;
  std::string first_line;
  std::vector<std::string> lines_that_start_with;
};

void PrintTo(const Question& question, std::ostream* out) {
  *out << question.argument;
}

bool has_line_starting_with(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(start)) {
      return true;
    }
  }
  return false;
}

class HostQuestion : public testing::TestWithParam<Question> {};

// Answered before the settings are read (a malformed one does not stop
// it) and before the program runs: exit 0, the answer alone on standard
// output, nothing on standard error, no request traced and no device open.
TEST_P(HostQuestion, IsAnsweredAloneAndExitsWithZero) {
  Launch launch = from_file("r\nq\n", {{"PIOPORT_DRIVER", "parallel"}});
  launch.arguments = {GetParam().argument, "r"};
  Outcome outcome = run_program(launch);
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_TRUE(outcome.output.starts_with(GetParam().first_line + "\n"))
      << outcome.output;
  EXPECT_TRUE(outcome.output.ends_with("\n"));
  EXPECT_EQ(outcome.output.find('\r'), std::string::npos);
  EXPECT_EQ(outcome.output.find("open device"), std::string::npos);
  for (const std::string& start : GetParam().lines_that_start_with) {
    EXPECT_TRUE(has_line_starting_with(outcome.output, start))
        << "no line starts with \"" << start << "\":\n"
        << outcome.output;
  }
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(device_handle(outcome.trace), -1);
  EXPECT_TRUE(outcome.trace.empty()) << outcome.trace.front();
}

constexpr char kUsageFirstLine[] =
    "Usage: piotest [--help | --version | --ports]";

const std::vector<std::string> kUsageLines = {
    "  r ",
    "  1 ",
    "  0 ",
    "  q ",
    "  PIOPORT_DRIVER ",
    "  PIOPORT_TRACE ",
    "  PIOPORT_TRACE_TIME ",
    "  PIOPORT_FAIL ",
    "--ports lists this machine's printer ports",
    "Other arguments are ignored. Manual page: man piotest",
    "Report faults to "};

INSTANTIATE_TEST_SUITE_P(
    , HostQuestion,
    testing::Values(
        Question{"Help", "--help", kUsageFirstLine, kUsageLines},
        Question{"ShortHelp", "-h", kUsageFirstLine, kUsageLines},
        Question{"Version", "--version", "piotest " PIOTEST_VERSION, {}}),
    RowName());

constexpr char kNoPortFound[] =
    "No printer port found (kernel modules: sudo modprobe -a parport_pc ppdev "
    "lp for a parallel port, sudo modprobe usblp for a USB adapter).\n";

// Whether the kernel shows this host any printer port at all.
bool host_has_printer_port() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (const char* directory :
       {"/sys/bus/parport/devices", "/sys/class/ppdev", "/sys/class/printer",
        "/sys/class/usbmisc", "/dev", "/dev/usb"}) {
    for (const fs::directory_entry& entry :
         fs::directory_iterator(directory, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("parport") || name.starts_with("lp")) {
        return true;
      }
    }
  }
  return false;
}

// Like the other questions; on a host without a port, standard output
// stays empty for a script that reads it (so even a full one takes it), and
// one line on standard error says why.
TEST(PortsQuestion, OnAHostWithoutAPortIsTheOneLineThatSaysSo) {
  if (host_has_printer_port()) {
    GTEST_SKIP() << "this host has a printer port";
  }
  for (OutputKind output : {OutputKind::file, OutputKind::full_device}) {
    if (output == OutputKind::full_device && !full_device_available()) {
      continue;
    }
    Launch launch = from_file("r\nq\n", {{"PIOPORT_DRIVER", "parallel"}});
    launch.arguments = {"--ports", "r"};
    launch.output = output;
    Outcome outcome = run_program(launch);
    EXPECT_TRUE(exited_with(outcome, 0));
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.error, kNoPortFound);
    EXPECT_TRUE(outcome.trace.empty()) << outcome.trace.front();
  }
}

// An answer that standard output cannot take, at once (a full device) or
// half way (a file-size limit), is a failure, said on standard error in
// one line.
struct CutShortRow {
  std::string name;
  const char* argument;
  OutputKind output;
  unsigned long file_size_limit;
  const char* reason;
};

void PrintTo(const CutShortRow& row, std::ostream* out) { *out << row.name; }

class HostAnswerCutShort : public testing::TestWithParam<CutShortRow> {};

TEST_P(HostAnswerCutShort, FailsWithTheReasonInOneLine) {
  const CutShortRow& row = GetParam();
  if (row.output == OutputKind::full_device && !full_device_available()) {
    GTEST_SKIP() << "this host has no /dev/full";
  }
  if (std::string_view(row.argument) == "--ports" && !host_has_printer_port()) {
    GTEST_SKIP() << "this host has no printer port: --ports writes nothing to "
                    "standard output";
  }
  Launch launch = from_file("q\n");
  launch.arguments = {row.argument};
  launch.output = row.output;
  launch.file_size_limit = row.file_size_limit;
  launch.ignored_signals = {SIGXFSZ};
  Outcome outcome = run_program(launch);
  EXPECT_TRUE(exited_with(outcome, 1));
  EXPECT_EQ(outcome.error,
            std::string("piotest: cannot write to standard output: ") +
                row.reason + "\n");
  if (row.file_size_limit != 0) {
    EXPECT_EQ(outcome.output.size(), row.file_size_limit);
  }
  EXPECT_TRUE(outcome.trace.empty());
}

constexpr char kDeviceFull[] = "No space left on device";
constexpr char kFileTooLarge[] = "File too large";

INSTANTIATE_TEST_SUITE_P(
    , HostAnswerCutShort,
    testing::Values(
        CutShortRow{"HelpToAFullDevice", "--help", OutputKind::full_device, 0,
                    kDeviceFull},
        CutShortRow{"VersionToAFullDevice", "--version",
                    OutputKind::full_device, 0, kDeviceFull},
        CutShortRow{"PortsToAFullDevice", "--ports", OutputKind::full_device, 0,
                    kDeviceFull},
        // The first write takes what the limit leaves, the next fails
        // (the limit is standard error's too: its line must fit).
        CutShortRow{"HelpHalfWayUnderAFileSizeLimit", "--help",
                    OutputKind::file, 200, kFileTooLarge}),
    RowName());

// Arguments, an option among them when it is not the first, change nothing
// on standard output or in the status; each one that looks like an option
// gets a line on standard error, so that a mistyped option is not silent.
struct IgnoredRow {
  std::string name;
  std::vector<std::string> arguments;
  std::string error;
};

void PrintTo(const IgnoredRow& row, std::ostream* out) { *out << row.name; }

class IgnoredArguments : public testing::TestWithParam<IgnoredRow> {};

TEST_P(IgnoredArguments, StartTheSessionAsBefore) {
  Launch launch = from_file("r\nq\n");
  launch.arguments = GetParam().arguments;
  Outcome outcome = run_program(launch);
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output, session_output({kReadStatus7f, kQuitClosed}));
  EXPECT_EQ(outcome.error, GetParam().error);
}

constexpr char kUnknownPort[] =
    "piotest: ignoring the unknown option --port (piotest --help lists the "
    "options)\n";

INSTANTIATE_TEST_SUITE_P(
    , IgnoredArguments,
    testing::Values(
        IgnoredRow{"PlainArgument", {"r"}, ""},
        IgnoredRow{"SingleDash", {"-V"}, ""},
        IgnoredRow{"EndOfOptions", {"--"}, ""},
        IgnoredRow{"MistypedOption", {"--port"}, kUnknownPort},
        IgnoredRow{"LongerThanAnOption",
                   {"--versions"},
                   "piotest: ignoring the unknown option --versions (piotest "
                   "--help lists the options)\n"},
        IgnoredRow{"OptionAfterAnother",
                   {"--port", "--help"},
                   std::string(kUnknownPort) +
                       "piotest: ignoring --help: an option counts only as "
                       "the first argument\n"},
        IgnoredRow{"OptionAfterAPlainArgument",
                   {"r", "--ports"},
                   "piotest: ignoring --ports: an option counts only as the "
                   "first argument\n"},
        // The line is one line whatever the argument holds.
        IgnoredRow{"OptionWithControls",
                   {"--x\n\x1b[2J"},
                   "piotest: ignoring the unknown option --x\\n\\x1b[2J "
                   "(piotest --help lists the options)\n"}),
    RowName());

// The host takes the arguments the program was started with, not a file of
// /proc: in a chroot or sandbox without it, the options are answered and
// any other command line starts the session, and the sanitized build sees
// the process block built within its memory.
TEST(CommandLine, WithoutProcIsTakenAsBefore) {
  for (const char* argument : {"--version", "r"}) {
    Launch launch = from_file("r\nq\n");
    launch.program = PIOTEST_FAIL_SYSTEM_CALL;
    launch.arguments = {"openat",          "ENOENT",
                        "--path",          "/proc/self/cmdline",
                        piotest_program(), argument};
    Outcome outcome = run_program(launch);
    EXPECT_TRUE(exited_with(outcome, 0)) << argument << outcome.error;
    EXPECT_EQ(outcome.output, std::string_view(argument) == "r"
                                  ? session_output({kReadStatus7f, kQuitClosed})
                                  : "piotest " PIOTEST_VERSION "\n")
        << argument;
    EXPECT_EQ(outcome.error, "") << argument;
  }
}

}  // namespace
