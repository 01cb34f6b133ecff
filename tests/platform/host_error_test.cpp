// SPDX-License-Identifier: MIT
// The host's errors where the answer is more than a lookup: where the
// request that met the error changes the OS/2 code, and where a transfer's
// bad descriptor turns out to be an open handle used against its access.
#include "platform/errno/host_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/row_name.h"

namespace {

struct RequestCase {
  std::string name;
  int error;
  HostRequest request;
  APIRET expected;
};

class RequestChangesTheCode : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestChangesTheCode, GivesTheCodeOfThatRequest) {
  EXPECT_EQ(os2_error_from_errno(GetParam().error, GetParam().request),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    , RequestChangesTheCode,
    testing::Values(RequestCase{"MissingFileOnAnyRequest", ENOENT,
                                HostRequest::other, ERROR_FILE_NOT_FOUND},
                    RequestCase{"MissingFileOnAnOpenThatMayNotCreate", ENOENT,
                                HostRequest::open_existing, ERROR_OPEN_FAILED},
                    RequestCase{"InputOutputErrorOnARead", EIO,
                                HostRequest::read, ERROR_READ_FAULT},
                    RequestCase{"InputOutputErrorOnAWrite", EIO,
                                HostRequest::write, ERROR_WRITE_FAULT},
                    RequestCase{"InputOutputErrorOnAnotherRequest", EIO,
                                HostRequest::other, ERROR_GEN_FAILURE}),
    RowName{});

TEST(TransferError, BadDescriptorThatIsOpenIsAccessDenied) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_EQ(os2_transfer_error(EBADF, ends[0], HostRequest::write),
            ERROR_ACCESS_DENIED);
  close(ends[0]);
  close(ends[1]);
}

TEST(TransferError, BadDescriptorThatIsClosedIsAnInvalidHandle) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(os2_transfer_error(EBADF, ends[0], HostRequest::read),
            ERROR_INVALID_HANDLE);
}

TEST(TransferError, OtherErrorsKeepTheirRequestsCode) {
  EXPECT_EQ(os2_transfer_error(EIO, STDIN_FILENO, HostRequest::read),
            ERROR_READ_FAULT);
}

}  // namespace
