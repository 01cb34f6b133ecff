// SPDX-License-Identifier: MIT
// The ppdev driver on a host without a parallel port: every way its device
// file can fail to open, and requests made without an open port. The port
// itself is tested in the QEMU guest (qemu_port_test.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/drivers/port_driver.h"
#include "platform/drivers/ppdev_port.h"
#include "platform/os2.h"
#include "tests/support/scratch_directory.h"

namespace {

class PpdevPortOpen : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_file(scratch_.file("plain-file"), "not a port"));
    ASSERT_EQ(mkfifo(scratch_.file("fifo").c_str(), 0600), 0);
    // With a reader, an open of the FIFO would succeed at once.
    reader_ = open(scratch_.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  }
  void TearDown() override { close(reader_); }

  std::string path(const char* name) const { return scratch_.file(name); }

  ScratchDirectory scratch_;
  int reader_ = -1;
};

constexpr char kNotAParallelPort[] =
    "Inappropriate ioctl for device (not a parallel port: printer-class "
    "devices and USB adapters take PIOPORT_DRIVER=lp:PATH)";

struct OpenFailure {
  const char* name;  // Inside the test's directory.
  APIRET rc;
  const char* reason;
};

TEST_F(PpdevPortOpen, FailedOpenNamesThePathAndTheHostReasonOnStandardError) {
  const OpenFailure failures[] = {
      {"missing", ERROR_FILE_NOT_FOUND, "No such file or directory"},
      // A node by a parallel port's name, with the modules that make it.
      {"parport9", ERROR_FILE_NOT_FOUND,
       "No such file or directory (the kernel modules parport_pc and ppdev "
       "provide it: sudo modprobe parport_pc ppdev)"},
      // Refused for what it is before any open, as lp refuses it.
      {"plain-file", ERROR_GEN_FAILURE,
       "is a regular file, not a character device"},
      {".", ERROR_GEN_FAILURE, "is a directory, not a character device"},
      {"fifo", ERROR_GEN_FAILURE, "is a FIFO, not a character device"},
  };
  for (const OpenFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    PpdevPort port(path(failure.name));
    testing::internal::CaptureStderr();
    APIRET rc = port.open();
    std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, failure.rc);
    EXPECT_EQ(diagnostic,
              "piotest: " + path(failure.name) + ": " + failure.reason + "\n");
  }
}

// The console raises its handle limit and opens again after too many open
// files: a retry that fails the same way says nothing new, another reason
// does.
TEST_F(PpdevPortOpen, AnOpenTriedAgainForTheSameReasonAddsNoSecondLine) {
  PpdevPort port(path("port"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(port.open(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(port.open(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(write_file(scratch_.file("port"), "not a port"));
  EXPECT_EQ(port.open(), ERROR_GEN_FAILURE);
  std::string diagnostic = testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostic, "piotest: " + path("port") +
                            ": No such file or directory\n"
                            "piotest: " +
                            path("port") +
                            ": is a regular file, not a character device\n");
}

// A character device that is no ppdev device answers no port requests.
TEST(PpdevPortOnADevice, ThatIsNoPortFailsAtItsFirstPortRequest) {
  PpdevPort port("/dev/null");
  testing::internal::CaptureStderr();
  EXPECT_EQ(port.open(), ERROR_GEN_FAILURE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("piotest: /dev/null: ") + kNotAParallelPort + "\n");
}

TEST_F(PpdevPortOpen, RequestsWithoutAnOpenPortAreRefusedAsABadHandle) {
  PpdevPort port(path("plain-file"));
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
