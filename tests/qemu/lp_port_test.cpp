// SPDX-License-Identifier: MIT
// The lp driver on a host without a printer: every way its device file can
// fail to open, an open that would wait for ever, and requests made without
// an open device. The printers themselves are tested in the QEMU guest
// (qemu_port_test.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/drivers/lp_port.h"
#include "platform/drivers/port_driver.h"
#include "platform/os2.h"
#include "tests/support/scratch_directory.h"

namespace {

class LpPortOpen : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_file(scratch_.file("plain-file"), "not a printer"));
  }

  std::string path(const char* name) const { return scratch_.file(name); }

  ScratchDirectory scratch_;
};

struct OpenFailure {
  const char* name;  // Inside the test's directory.
  APIRET rc;
  const char* reason;
};

TEST_F(LpPortOpen, FailedOpenNamesTheDeviceAndTheHostReasonOnStandardError) {
  const OpenFailure failures[] = {
      {"missing", ERROR_FILE_NOT_FOUND, "No such file or directory"},
      // A file that is no printer answers no printer requests.
      {"plain-file", ERROR_GEN_FAILURE, "Inappropriate ioctl for device"},
      {".", ERROR_ACCESS_DENIED, "Is a directory"},
  };
  for (const OpenFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    LpPort port(path(failure.name), 2000);
    testing::internal::CaptureStderr();
    APIRET rc = port.open();
    std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, failure.rc);
    EXPECT_EQ(diagnostic,
              "piotest: " + path(failure.name) + ": " + failure.reason + "\n");
  }
}

// A FIFO without a reader makes open(2) sleep as lp's open does while
// another program holds the port. The open must come back, failed.
TEST_F(LpPortOpen, OpenThatWouldWaitForEverFailsAfterTheWaitNamingTheDevice) {
  std::string fifo = path("held");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  LpPort port(fifo, 300);
  testing::internal::CaptureStderr();
  APIRET rc = port.open();
  std::string diagnostic = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, ERROR_DEVICE_IN_USE);
  EXPECT_EQ(diagnostic, "piotest: " + fifo +
                            ": Device or resource busy, still waiting after "
                            "300 ms\n");
  // A reader lets the abandoned open finish; it closes what it opened.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_GE(reader, 0);
  close(reader);
}

// The console raises its handle limit and opens again after too many open
// files: a retry that fails the same way says nothing new.
TEST_F(LpPortOpen, AnOpenTriedAgainForTheSameReasonAddsNoSecondLine) {
  LpPort port(path("missing"), 2000);
  testing::internal::CaptureStderr();
  EXPECT_EQ(port.open(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(port.open(), ERROR_FILE_NOT_FOUND);
  std::string diagnostic = testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostic,
            "piotest: " + path("missing") + ": No such file or directory\n");
}

TEST_F(LpPortOpen, RequestsWithoutAnOpenDeviceAreRefusedAsABadHandle) {
  LpPort port(path("plain-file"), 2000);
  testing::internal::CaptureStderr();
  ASSERT_NE(port.open(), NO_ERROR);
  testing::internal::GetCapturedStderr();

  BYTE byte = 0xff;
  ULONG actual = 99;
  EXPECT_EQ(port.read(&byte, 4096, &actual), ERROR_INVALID_HANDLE);
  EXPECT_EQ(actual, 0u);
  actual = 99;
  EXPECT_EQ(port.write(&byte, 1, &actual), ERROR_INVALID_HANDLE);
  EXPECT_EQ(actual, 0u);
  EXPECT_EQ(port.close(), ERROR_INVALID_HANDLE);
}

}  // namespace
