// SPDX-License-Identifier: MIT
// Nothing of piotest's outlives it. The lp driver opens its device in a
// process of its own; the test adopts whatever piotest leaves, to see that
// nothing of it is still alive once piotest has ended.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/console_texts.h"
#include "tests/support/left_processes.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"

namespace {

struct LpDevice {
  const char* name;
  // The device path; a FIFO in the scratch directory when empty.
  const char* path;
  const char* reason;
  // A system call that fails throughout the run, as fail_system_call
  // names it with its error; null for none.
  const char* failing_call = nullptr;
  const char* failing_error = nullptr;
};

void PrintTo(const LpDevice& row, std::ostream* out) { *out << row.name; }

class LpOpenerAfterTheEnd : public testing::TestWithParam<LpDevice> {
 protected:
  void SetUp() override { adopt_orphans(true); }
  void TearDown() override { adopt_orphans(false); }
};

TEST_P(LpOpenerAfterTheEnd, LeavesNoProcessBehind) {
  ScratchDirectory scratch;
  std::string device = GetParam().path;
  if (device.empty()) {
    device = scratch.file("fifo");
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
  }
  Launch launch =
      from_file("r\nq\n", {{"PIOPORT_DRIVER", "lp:" + device + ",wait=0"}});
  if (GetParam().failing_call != nullptr) {
    launch.arguments = {GetParam().failing_call, GetParam().failing_error,
                        launch.program};
    launch.program = PIOTEST_FAIL_SYSTEM_CALL;
  }
  Outcome outcome = run_program(launch, scratch.path);
  EXPECT_TRUE(exited_with(outcome, 1));
  EXPECT_EQ(outcome.output, open_failed_output());
  EXPECT_EQ(outcome.error, "piotest: " + device + ": " + GetParam().reason);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
}

INSTANTIATE_TEST_SUITE_P(
    , LpOpenerAfterTheEnd,
    testing::Values(
        // Opened by the opener, which then ends; no printer requests.
        LpDevice{"CharacterDeviceThatIsNoPrinter", "/dev/null",
                 "Inappropriate ioctl for device\n"},
        // Whose open would wait for a reader for ever: never opened.
        LpDevice{"FifoThatNobodyReads", "",
                 "is a FIFO, not a character device\n"},
        // A kernel without close_range: the opener closes each handle.
        LpDevice{"WithoutCloseRange", "/dev/null",
                 "Inappropriate ioctl for device\n", "close_range", "ENOSYS"},
        // A filter that refuses the end at the bound: the opener is never
        // told to open, and the refusal is the reason.
        LpDevice{"WhoseEndWouldBeRefused", "/dev/null",
                 "Operation not permitted\n", "pidfd_send_signal", "EPERM"}),
    RowName());

}  // namespace
