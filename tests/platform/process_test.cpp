// SPDX-License-Identifier: MIT
// What belongs to a whole process, each in a fresh platform_child: the
// settings read at start, the trace, injected failures, the exit list and
// the information blocks. The host signals: signals_test.cpp.
#include <signal.h>

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "platform/os2.h"
#include "tests/platform/platform_child_run.h"
#include "tests/support/child_run.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"

namespace {

TEST(HostSettingsAtStart, DefaultIsTheEmulatedPortBehindPioport) {
  Outcome child = run_child({"device"}, {});
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(
      lines_of(child.output),
      (Lines{"expand rc=0 full=\\DEV\\PIOPORT$", "open rc=0 h=3 action=1",
             "read rc=0 actual=1 bytes=0x7f", "read rc=0 actual=1 bytes=0x7f",
             "write rc=0 actual=1", "close rc=0"}));
  EXPECT_EQ(child.error, "");
}

struct DriverCase {
  const char* name;
  const char* setting;
  Lines expected;

  friend void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.setting;
  }
};

class EmulatedPortSetting : public testing::TestWithParam<DriverCase> {};

TEST_P(EmulatedPortSetting, ShapesWhatTheDeviceAnswers) {
  Outcome child = run_child(
      {"device"}, {std::string("PIOPORT_DRIVER=") + GetParam().setting});
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exit_status, 0) << child.error;
  EXPECT_EQ(lines_of(child.output), GetParam().expected);
}

const char* kExpanded = "expand rc=0 full=\\DEV\\PIOPORT$";
const char* kOpened = "open rc=0 h=3 action=1";

INSTANTIATE_TEST_SUITE_P(
    Table, EmulatedPortSetting,
    testing::Values(
        DriverCase{
            "StatusAndReply",
            "emulated:status=0xd8,reply=3",
            {kExpanded, kOpened, "read rc=0 actual=3 bytes=0xd8,0xd8,0xd8",
             "read rc=0 actual=3 bytes=0xd8,0xd8,0xd8", "write rc=0 actual=1",
             "close rc=0"}},
        DriverCase{
            "NoData",
            "emulated:reply=0",
            {kExpanded, kOpened, "read rc=0 actual=0 bytes=",
             "read rc=0 actual=0 bytes=", "write rc=0 actual=1", "close rc=0"}},
        DriverCase{"OpenRefused",
                   "emulated:fail=open",
                   {kExpanded, "open rc=5 h=0 action=0"}},
        DriverCase{"ReadAndWriteFail",
                   "emulated:fail=read,fail=write",
                   {kExpanded, kOpened, "read rc=30 actual=0 bytes=",
                    "read rc=30 actual=0 bytes=", "write rc=29 actual=0",
                    "close rc=0"}},
        DriverCase{"CloseFails",
                   "emulated:fail=close",
                   {kExpanded, kOpened, "read rc=0 actual=1 bytes=0x7f",
                    "read rc=0 actual=1 bytes=0x7f", "write rc=0 actual=1",
                    "close rc=31"}}),
    RowName{});

TEST(HostSettingsAtStart, NoneMakesPioportAnOrdinaryFileInTheCurrentDirectory) {
  ScratchDirectory directory;
  Outcome child =
      run_child({"device"}, {"PIOPORT_DRIVER=none"}, directory.path);
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  Lines out = lines_of(child.output);
  ASSERT_EQ(out.size(), 6u) << child.output;
  EXPECT_TRUE(out[0].starts_with("expand rc=0 full=\\"));
  EXPECT_TRUE(out[0].ends_with("\\PIOPORT$")) << out[0];
  EXPECT_EQ(out[1], "open rc=0 h=3 action=2") << "created";
  EXPECT_EQ(out[2], "read rc=0 actual=0 bytes=");
  EXPECT_EQ(out[4], "write rc=0 actual=1");
  EXPECT_EQ(out[5], "close rc=0");
  EXPECT_EQ(file_content(directory.file("PIOPORT$")), "\xFF");
}

TEST(HostSettingsAtStart, AreReadOnceAtTheFirstRequest) {
  Outcome child = run_child({"read-once"}, {});
  EXPECT_EQ(lines_of(child.output),
            (Lines{"before \\DEV\\PIOPORT$", "after \\DEV\\PIOPORT$"}));
}

struct MalformedCase {
  const char* name;
  std::string setting;
  const char* named;

  friend void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.setting;
  }
};

class MalformedSetting : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedSetting, EndsTheProcessWithStatus2BeforeAnyOutput) {
  Outcome child = run_child({"device"}, {GetParam().setting});
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exit_status, 2);
  EXPECT_EQ(child.output, "");
  EXPECT_EQ(
      child.error.rfind(std::string("piotest: ") + GetParam().named + ": ", 0),
      0u)
      << child.error;
  EXPECT_EQ(lines_of(child.error).size(), 1u) << child.error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedSetting,
    testing::Values(MalformedCase{"UnknownService",
                                  "PIOPORT_FAIL=DosOpenFile=4", "PIOPORT_FAIL"},
                    MalformedCase{
                        "TraceCannotBeCreated",
                        "PIOPORT_TRACE=/nonexistent-piotest-directory/trace",
                        "PIOPORT_TRACE"}),
    RowName{});

TEST(Trace, HasOneLinePerRequestInOrderWithHandlesAsWithoutIt) {
  ScratchDirectory directory;
  std::string trace = directory.file("trace.txt");
  write_file(trace, "left from an earlier run\n");
  Outcome child = run_child({"device"}, {"PIOPORT_TRACE=" + trace});
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(lines_of(file_content(trace)),
            (Lines{"DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 "
                   "full=\\DEV\\PIOPORT$",
                   "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x12 "
                   "mode=0x20a2 -> rc=0 h=3 action=1",
                   "DosRead h=3 n=4096 -> rc=0 actual=1",
                   "DosRead h=3 n=4096 -> rc=0 actual=1",
                   "DosWrite h=3 n=1 -> rc=0 actual=1", "DosClose h=3 -> rc=0",
                   "DosExit action=1 result=0"}));
}

TEST(Trace, IsCompleteWhenARaisedSignalEndsTheProcess) {
  ScratchDirectory directory;
  std::string trace = directory.file("trace.txt");
  Outcome child = run_child({"raise-unhandled"}, {"PIOPORT_TRACE=" + trace});
  EXPECT_FALSE(child.exited);
  EXPECT_EQ(child.signal, SIGTERM);
  EXPECT_EQ(child.output, "");
  EXPECT_EQ(lines_of(file_content(trace)),
            (Lines{"DosSetExceptionHandler -> rc=0",
                   "DosRaiseException num=0xc0010003 signal=3 -> rc=0"}));
}

struct FaultCase {
  const char* name;
  const char* list;
  Lines expected;

  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.list; }
};

class InjectedFailure : public testing::TestWithParam<FaultCase> {};

TEST_P(InjectedFailure, AnswersTheChosenCallsWithTheChosenCode) {
  ScratchDirectory directory;
  std::string trace = directory.file("trace.txt");
  Outcome child =
      run_child({"device"}, {std::string("PIOPORT_FAIL=") + GetParam().list,
                             "PIOPORT_TRACE=" + trace});
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0);
  Lines traced = lines_of(file_content(trace));
  // The trace shows the injected answers too; DosExit ends it.
  Lines expected = GetParam().expected;
  expected.push_back("DosExit action=1 result=0");
  EXPECT_EQ(traced, expected);
}

const char* kQueried =
    "DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 full=\\DEV\\PIOPORT$";
const char* kOpenedLine =
    "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x12 mode=0x20a2 -> "
    "rc=0 h=3 action=1";

INSTANTIATE_TEST_SUITE_P(
    Table, InjectedFailure,
    testing::Values(
        FaultCase{"FirstOpen",
                  "DosOpen#1=4",
                  {kQueried,
                   "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x12 "
                   "mode=0x20a2 -> rc=4"}},
        FaultCase{
            "EveryRead",
            "DosRead=30",
            {kQueried, kOpenedLine, "DosRead h=3 n=4096 -> rc=30 actual=0",
             "DosRead h=3 n=4096 -> rc=30 actual=0",
             "DosWrite h=3 n=1 -> rc=0 actual=1", "DosClose h=3 -> rc=0"}},
        FaultCase{
            "SecondReadAndTheClose",
            "DosRead#2=95,DosClose=31",
            {kQueried, kOpenedLine, "DosRead h=3 n=4096 -> rc=0 actual=1",
             "DosRead h=3 n=4096 -> rc=95 actual=0",
             "DosWrite h=3 n=1 -> rc=0 actual=1", "DosClose h=3 -> rc=31"}},
        FaultCase{"Expansion",
                  "DosQueryPathInfo=206",
                  {"DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=206"}}),
    RowName{});

// The program name alone, then every argument in one string with blanks
// between them, then one more zero; the environment as it was given.
TEST(InfoBlocks, HoldTheCommandLineInOs2FormAndTheEnvironment) {
  Outcome child = run_child({"info-blocks", "two words", "", "three"},
                            {"PIOTEST_PROBE=one", "PIOTEST_EMPTY="});
  ASSERT_TRUE(child.exited) << child.error;
  EXPECT_EQ(
      lines_of(child.output),
      (std::vector<std::string>{"info rc=0", "name=platform_child",
                                "arguments=info-blocks two words  three",
                                "after=zero", "environment PIOTEST_PROBE=one",
                                "environment PIOTEST_EMPTY="}));
}

}  // namespace
