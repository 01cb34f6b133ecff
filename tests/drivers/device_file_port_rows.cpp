// SPDX-License-Identifier: MIT
#include "tests/drivers/device_file_port_rows.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/drivers/port_driver.h"
#include "platform/os2.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/scratch_directory.h"

namespace {

struct OpenFailure {
  const char* name;  // Inside the test's directory.
  APIRET rc;
  const char* reason;
};

TEST_P(DeviceFilePortOpen,
       FailedOpenNamesThePathAndTheHostReasonOnStandardError) {
  ScratchDirectory scratch;
  const OpenFailure failures[] = {
      {"missing", ERROR_FILE_NOT_FOUND, "No such file or directory"},
      {GetParam().named_node, ERROR_FILE_NOT_FOUND,
       GetParam().named_node_reason},
  };
  for (const OpenFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    std::unique_ptr<PortDriver> port =
        GetParam().make(scratch.file(failure.name));
    testing::internal::CaptureStderr();
    APIRET rc = port->open();
    std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, failure.rc);
    EXPECT_EQ(diagnostic, "piotest: " + scratch.file(failure.name) + ": " +
                              failure.reason + "\n");
  }
}

// A character device of another kind gets as far as the open, and answers
// none of the driver's requests; the descriptor opened is closed again.
TEST_P(DeviceFilePortOpen, ThatIsOfAnotherKindFailsAtTheDriversFirstRequest) {
  std::unique_ptr<PortDriver> port = GetParam().make("/dev/null");
  const int descriptors = open_descriptors();
  testing::internal::CaptureStderr();
  EXPECT_EQ(port->open(), ERROR_GEN_FAILURE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("piotest: /dev/null: ") +
                GetParam().other_device_reason + "\n");
  EXPECT_EQ(open_descriptors(), descriptors);
}

// The console raises its handle limit and opens again after too many open
// files: a retry that fails the same way says nothing new, another reason
// does.
TEST_P(DeviceFilePortOpen, AnOpenTriedAgainForTheSameReasonAddsNoSecondLine) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("port");
  std::unique_ptr<PortDriver> port = GetParam().make(path);
  testing::internal::CaptureStderr();
  EXPECT_EQ(port->open(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(port->open(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(write_file(path, "not a port"));
  EXPECT_EQ(port->open(), ERROR_GEN_FAILURE);
  std::string diagnostic = testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostic, "piotest: " + path +
                            ": No such file or directory\n"
                            "piotest: " +
                            path +
                            ": is a regular file, not a character device\n");
}

TEST_P(DeviceFilePortOpen, RequestsWithoutAnOpenDeviceAreRefusedAsABadHandle) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("plain-file");
  ASSERT_TRUE(write_file(path, "not a port"));
  std::unique_ptr<PortDriver> port = GetParam().make(path);
  testing::internal::CaptureStderr();
  ASSERT_NE(port->open(), NO_ERROR);
  testing::internal::GetCapturedStderr();

  BYTE byte = 0xff;
  ULONG actual = 99;
  EXPECT_EQ(port->read(&byte, 4096, &actual), ERROR_INVALID_HANDLE);
  EXPECT_EQ(actual, 0u);
  actual = 99;
  EXPECT_EQ(port->write(&byte, 1, &actual), ERROR_INVALID_HANDLE);
  EXPECT_EQ(actual, 0u);
  EXPECT_EQ(port->close(), ERROR_INVALID_HANDLE);
}

bool make_fifo(const std::string& path) {
  return mkfifo(path.c_str(), 0600) == 0;
}
bool make_file(const std::string& path) {
  return write_file(path, "not a port");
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

// Refused for what it is, before any open: the FIFO has a reader, so an
// open would succeed and fail only at the driver's first request.
TEST_P(DeviceFilePortPathKind, ThatIsNoCharacterDeviceIsRefusedBeforeAnyOpen) {
  const auto& [driver, kind] = GetParam();
  ScratchDirectory scratch;
  const std::string target = scratch.file("port");
  ASSERT_TRUE(kind.make(target));
  const int reader = open(target.c_str(), O_RDONLY | O_NONBLOCK);
  std::unique_ptr<PortDriver> port = driver.make(target);
  testing::internal::CaptureStderr();
  EXPECT_EQ(port->open(), ERROR_GEN_FAILURE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "piotest: " + target + ": " + kind.what + "\n");
  if (reader >= 0) {
    close(reader);
  }
}

}  // namespace

std::vector<PathKind> path_kinds() {
  return {
      PathKind{"Fifo", make_fifo, "is a FIFO, not a character device"},
      PathKind{"RegularFile", make_file,
               "is a regular file, not a character device"},
      PathKind{"Directory", make_directory,
               "is a directory, not a character device"},
      PathKind{"Socket", make_socket, "is a socket, not a character device"},
  };
}
