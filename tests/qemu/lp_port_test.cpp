// SPDX-License-Identifier: MIT
// The lp driver on a host without a printer: every way its device file can
// fail to open, paths that are no device, and requests made without an
// open device. The printers themselves are tested in the QEMU guest
// (qemu_port_test.cpp).
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/drivers/lp_port.h"
#include "platform/drivers/open_failure_report.h"
#include "platform/drivers/port_driver.h"
#include "platform/os2.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/row_name.h"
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
      // A node by a printer's name, with the modules that make it.
      {"lp9", ERROR_FILE_NOT_FOUND,
       "No such file or directory (the kernel modules parport_pc and lp "
       "provide it: sudo modprobe parport_pc lp)"},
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

// A character device that is no printer gets as far as the open, and
// answers no printer requests; the descriptor opened is closed again.
TEST(LpPortOnADevice, ThatIsNoPrinterFailsAtItsFirstPrinterRequest) {
  LpPort port("/dev/null", 2000);
  const int descriptors = open_descriptors();
  testing::internal::CaptureStderr();
  EXPECT_EQ(port.open(), ERROR_GEN_FAILURE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "piotest: /dev/null: Inappropriate ioctl for device\n");
  EXPECT_EQ(open_descriptors(), descriptors);
}

struct PathKind {
  const char* name;
  // Makes the path; false when it cannot.
  bool (*make)(const std::string& path);
  const char* what;
};

void PrintTo(const PathKind& kind, std::ostream* out) { *out << kind.name; }

bool make_fifo(const std::string& path) {
  return mkfifo(path.c_str(), 0600) == 0;
}
bool make_file(const std::string& path) {
  return write_file(path, "not a printer");
}
bool make_directory(const std::string& path) {
  return mkdir(path.c_str(), 0700) == 0;
}
bool make_socket(const std::string& path) {
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (listener < 0 || path.size() >= sizeof address.sun_path) {
    return false;
  }
  path.copy(address.sun_path, path.size());
  const bool bound = bind(listener, reinterpret_cast<const sockaddr*>(&address),
                          sizeof address) == 0;
  close(listener);
  return bound;
}

class LpPortPathKind : public testing::TestWithParam<PathKind> {};

// Refused for what it is, before any open: the FIFO has a reader, so an
// open would succeed and fail only at the first printer request.
TEST_P(LpPortPathKind, ThatIsNoCharacterDeviceIsRefusedBeforeAnyOpen) {
  ScratchDirectory scratch;
  const std::string target = scratch.file("port");
  ASSERT_TRUE(GetParam().make(target));
  const int reader = open(target.c_str(), O_RDONLY | O_NONBLOCK);
  LpPort port(target, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(port.open(), ERROR_GEN_FAILURE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "piotest: " + target + ": " + GetParam().what + "\n");
  if (reader >= 0) {
    close(reader);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , LpPortPathKind,
    testing::Values(
        PathKind{"Fifo", make_fifo, "is a FIFO, not a character device"},
        PathKind{"RegularFile", make_file,
                 "is a regular file, not a character device"},
        PathKind{"Directory", make_directory,
                 "is a directory, not a character device"},
        PathKind{"Socket", make_socket, "is a socket, not a character device"}),
    RowName());

// The console raises its handle limit and opens again after too many open
// files: a retry that fails the same way says nothing new, another reason
// does.
TEST_F(LpPortOpen, AnOpenTriedAgainForTheSameReasonAddsNoSecondLine) {
  LpPort port(path("port"), 2000);
  testing::internal::CaptureStderr();
  EXPECT_EQ(port.open(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(port.open(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(write_file(scratch_.file("port"), "not a printer"));
  EXPECT_EQ(port.open(), ERROR_GEN_FAILURE);
  std::string diagnostic = testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostic, "piotest: " + path("port") +
                            ": No such file or directory\n"
                            "piotest: " +
                            path("port") +
                            ": is a regular file, not a character device\n");
}

// A retry's failure is no news, but the same failure after an open that
// succeeded is: the device was had and lost again.
TEST(OpenFailureReport, AfterAnOpenThatSucceededTheSameFailureIsToldAgain) {
  OpenFailureReport report;
  testing::internal::CaptureStderr();
  report_open_failure(&report, "/dev/lp0", "Device or resource busy");
  report_open_failure(&report, "/dev/lp0", "Device or resource busy");
  report_open_succeeded(&report);
  report_open_failure(&report, "/dev/lp0", "Device or resource busy");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "piotest: /dev/lp0: Device or resource busy\n"
            "piotest: /dev/lp0: Device or resource busy\n");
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
