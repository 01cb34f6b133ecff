// SPDX-License-Identifier: MIT
// What the console shows, and what it asks of the port device, when the
// device cannot be opened or its driver fails a request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/console_texts.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"
#include "trace_lines.h"

namespace {

constexpr char kDeviceFileName[] = "PIOPORT$";

struct OpenFault {
  const char* name;
  Setting setting;
};

void PrintTo(const OpenFault& fault, std::ostream* out) { *out << fault.name; }

class DeviceNotOpened : public testing::TestWithParam<OpenFault> {};

// No menu, standard input never read, nothing created in the working
// directory; to a file, nothing is written before the final flush.
TEST_P(DeviceNotOpened, PrintsOpenErrorAndExitsWithOne) {
  ScratchDirectory scratch;
  Outcome outcome =
      run_program(from_file("r\n1\nq\n", {GetParam().setting}), scratch.path);
  EXPECT_TRUE(exited_with(outcome, 1));
  EXPECT_EQ(outcome.output, open_failed_output());
  EXPECT_FALSE(std::filesystem::exists(scratch.path / kDeviceFileName));

  Trace requests = without_exception_handling(outcome.trace);
  EXPECT_TRUE(requests_on(requests, 0, {"DosRead"}).empty());
  Trace at_exit = from_first(requests, "DosExit");
  ASSERT_FALSE(at_exit.empty());
  EXPECT_EQ(at_exit.front(), "DosExit action=1 result=1");
  EXPECT_EQ(requests_on(at_exit, 1, {"DosWrite"}),
            requests_on(requests, 1, {"DosWrite"}));
}

INSTANTIATE_TEST_SUITE_P(
    , DeviceNotOpened,
    testing::Values(
        OpenFault{"NoDriverAnswersTheName", {"PIOPORT_DRIVER", "none"}},
        OpenFault{"DriverRefusesTheOpen",
                  {"PIOPORT_DRIVER", "emulated:fail=open"}},
        OpenFault{"OpenRequestFails", {"PIOPORT_FAIL", "DosOpen=110"}},
        OpenFault{"HandleLimitCannotBeRaised",
                  {"PIOPORT_FAIL", "DosOpen=4,DosSetRelMaxFH=8"}},
        OpenFault{"NameCannotBeExpanded",
                  {"PIOPORT_FAIL", "DosQueryPathInfo=3"}},
        // Handles 0, 1 and 2 are classified first; with the fourth query
        // failing the stream cannot count as a character device.
        OpenFault{"HandleTypeUnknown", {"PIOPORT_FAIL", "DosQueryHType#4=6"}}),
    RowName());

TEST(HandleLimit, IsRaisedOnceWhenTheOpenFindsTooManyFilesOpen) {
  Outcome outcome =
      run_program(from_file("r\n", {{"PIOPORT_FAIL", "DosOpen#1=4"}}));
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output, session_output({kReadStatus7f, kQuitClosed}));
  Trace requests = without_exception_handling(outcome.trace);
  Trace open = from_first(requests, "DosQueryPathInfo");
  open.resize(std::min<std::size_t>(open.size(), 5));
  EXPECT_TRUE(lines_match(
      {"DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 "
       "full=\\DEV\\PIOPORT$",
       "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x1 mode=0x20a2 "
       "-> rc=4",
       "DosSetRelMaxFH change=64 -> rc=0 max=*",
       "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x1 mode=0x20a2 "
       "-> rc=0 h=* action=*",
       "DosQueryHType h={dev} -> rc=0 type=0x1 *"},
      open, device_handle(requests)));
}

struct DeviceFileDriver {
  const char* name;
  // The driver's setting before the path.
  const char* driver;
  // The device file, "" for one in the scratch directory that is missing.
  const char* device;
};

void PrintTo(const DeviceFileDriver& row, std::ostream* out) {
  *out << row.name;
}

class HandleLimitAtItsMaximum
    : public testing::TestWithParam<DeviceFileDriver> {};

// With every handle in use the open fails, the limit cannot rise and the
// open is tried once more: the reason is still told once. No trace: its
// handle would not fit under the limit.
TEST_P(HandleLimitAtItsMaximum, TheDriversFailureIsToldInOneLine) {
  ScratchDirectory scratch;
  const std::string device = *GetParam().device != '\0'
                                 ? std::string(GetParam().device)
                                 : (scratch.path / "parport").string();
  Launch launch =
      from_file("r\nq\n", {{"PIOPORT_DRIVER", GetParam().driver + device}});
  launch.trace = false;
  launch.handle_limit = 4;
  Outcome outcome = run_program(launch, scratch.path);
  EXPECT_TRUE(exited_with(outcome, 1));
  EXPECT_EQ(outcome.output, open_failed_output());
  EXPECT_EQ(outcome.error, "piotest: " + device + ": Too many open files\n");
}

INSTANTIATE_TEST_SUITE_P(
    , HandleLimitAtItsMaximum,
    testing::Values(DeviceFileDriver{"RealPort", "ppdev:", ""},
                    // A character device, so that lp gets as far as starting
                    // its opener, which needs handles of its own.
                    DeviceFileDriver{"PrinterClassDevice", "lp:", "/dev/null"}),
    RowName());

// The trace keeps to a handle under a low limit, as high as it allows, so
// the session's handles are what they are without a trace.
TEST(HandleLimit, BelowTheTracesUsualHandleLeavesTheTraceWorking) {
  Launch launch = from_file("r\n");
  launch.handle_limit = 64;
  Outcome outcome = run_program(launch);
  EXPECT_TRUE(exited_with(outcome, 0)) << outcome.error;
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.output, session_output({kReadStatus7f, kQuitClosed}));
  Trace requests = without_exception_handling(outcome.trace);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), "DosAllocMem n=65536 flags=0x3 -> rc=0");
  EXPECT_EQ(device_handle(requests), 3);
}

TEST(FileOfTheDeviceName, KeepsItsContentWhenNoDriverAnswers) {
  ScratchDirectory scratch;
  const std::string content = "data that must survive\r\n\x1a";
  ASSERT_TRUE(write_file(scratch.path / kDeviceFileName, content));
  Outcome outcome = run_program(
      from_file("1\n0\nq\n", {{"PIOPORT_DRIVER", "none"}}), scratch.path);
  EXPECT_TRUE(exited_with(outcome, 1));
  EXPECT_EQ(outcome.output, open_failed_output());
  EXPECT_EQ(file_content(scratch.path / kDeviceFileName), content);
}

TEST(FileOfTheDeviceName, GivesWayToTheDevice) {
  ScratchDirectory scratch;
  const std::string content = "not the port\n";
  ASSERT_TRUE(write_file(scratch.path / kDeviceFileName, content));
  Outcome outcome = run_program(from_file("r\n1\n0\n"), scratch.path);
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_EQ(outcome.output,
            session_output({kReadStatus7f, kWroteFf, kWrote00, kQuitClosed}));
  EXPECT_EQ(file_content(scratch.path / kDeviceFileName), content);
}

constexpr char kDeviceType[] = "DosQueryHType h={dev} -> rc=0 type=0x1 *";
constexpr char kByteWritten[] = "DosWrite h={dev} n=1 -> rc=0 actual=1";

// The device stays on the list of open streams, so the exit routine tries
// it once more.
TEST(FailedClose, IsReportedAndTriedOnceMoreAtExit) {
  Outcome outcome = run_program(
      from_file("1\nq\n", {{"PIOPORT_DRIVER", "emulated:fail=close"}}));
  EXPECT_TRUE(exited_with(outcome, 1));
  EXPECT_EQ(outcome.output, session_output({kWroteFf, kQuitCloseFailed}));

  Trace requests = without_exception_handling(outcome.trace);
  long device = device_handle(requests);
  ASSERT_NE(device, -1);
  Trace on_device = requests_on(requests, device);
  EXPECT_TRUE(lines_match({kDeviceType, kByteWritten, "DosClose h={dev} -> *",
                           "DosClose h={dev} -> *"},
                          on_device, device));
  for (const std::string& line : requests_on(on_device, device, {"DosClose"})) {
    EXPECT_NE(return_code_of(line), 0) << line;
  }
  EXPECT_EQ(requests_on(from_first(requests, "DosExit"), device).size(), 1u);
}

}  // namespace
