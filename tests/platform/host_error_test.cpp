// SPDX-License-Identifier: MIT
// The host's errors as OS/2 return codes: the table itself where a request
// changes the answer, and real failures met through the services.
#include "platform/linux/host.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>

namespace {

struct ErrorCase {
  int error;
  HostRequest request;
  APIRET expected;

  friend void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << "errno " << c.error << " request " << static_cast<int>(c.request);
  }
};

class HostErrorMapping : public testing::TestWithParam<ErrorCase> {};

TEST_P(HostErrorMapping, GivesTheOs2CodeForTheRequest) {
  EXPECT_EQ(os2_error_from_errno(GetParam().error, GetParam().request),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostErrorMapping,
    testing::Values(
        ErrorCase{ENOENT, HostRequest::other, ERROR_FILE_NOT_FOUND},
        ErrorCase{ENOENT, HostRequest::open_existing, ERROR_OPEN_FAILED},
        ErrorCase{ENOTDIR, HostRequest::other, ERROR_PATH_NOT_FOUND},
        ErrorCase{EMFILE, HostRequest::other, ERROR_TOO_MANY_OPEN_FILES},
        ErrorCase{ENFILE, HostRequest::other, ERROR_TOO_MANY_OPEN_FILES},
        ErrorCase{EACCES, HostRequest::other, ERROR_ACCESS_DENIED},
        ErrorCase{EROFS, HostRequest::other, ERROR_ACCESS_DENIED},
        ErrorCase{EBADF, HostRequest::read, ERROR_INVALID_HANDLE},
        ErrorCase{EIO, HostRequest::read, ERROR_READ_FAULT},
        ErrorCase{EIO, HostRequest::write, ERROR_WRITE_FAULT},
        ErrorCase{EIO, HostRequest::other, ERROR_GEN_FAILURE},
        ErrorCase{EINTR, HostRequest::read, ERROR_INTERRUPT},
        ErrorCase{EPIPE, HostRequest::write, ERROR_BROKEN_PIPE},
        ErrorCase{EEXIST, HostRequest::other, ERROR_OPEN_FAILED},
        ErrorCase{ENOSPC, HostRequest::write, ERROR_DISK_FULL},
        ErrorCase{ESPIPE, HostRequest::other, ERROR_SEEK_ON_DEVICE},
        ErrorCase{ENAMETOOLONG, HostRequest::other, ERROR_FILENAME_EXCED_RANGE},
        ErrorCase{EBUSY, HostRequest::other, ERROR_DEVICE_IN_USE},
        ErrorCase{EXDEV, HostRequest::other, ERROR_GEN_FAILURE}));

}  // namespace
