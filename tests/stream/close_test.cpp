// SPDX-License-Identifier: MIT
#include "tests/stream/channel_fixture.h"

namespace {

using CloseTest = ChannelTest;

TEST_F(CloseTest, CloseSendsWhatAWriteLeftPendingThenClosesTheHandle) {
  struct Before {
    const char* what;
    bool write;
    bool flush;
    Lines requests;
  };
  const Before cases[] = {
      {"a write",
       true,
       false,
       {"DosWrite h=3 n=1 -> rc=0 actual=1", "DosClose h=3 -> rc=0"}},
      {"a flushed write",
       true,
       true,
       {"DosWrite h=3 n=1 -> rc=0 actual=1", "DosClose h=3 -> rc=0"}},
      {"nothing", false, false, {"DosClose h=3 -> rc=0"}},
  };
  for (const Before& before : cases) {
    SCOPED_TRACE(before.what);
    start_over();
    Stream* stream = open_device();
    if (before.write) {
      ASSERT_EQ(stream_write_byte(0xFF, stream), 0xFF);
    }
    if (before.flush) {
      ASSERT_EQ(stream_flush(stream), 0);
    }

    EXPECT_EQ(stream_close(stream), 0);
    EXPECT_EQ(recording::file_requests(), before.requests);
    EXPECT_EQ(open_streams_newest(), nullptr);
  }
}

TEST_F(CloseTest, FailedDosCloseKeepsTheStreamOnTheListWithItsErrorSet) {
  Stream* stream = open_device();
  recording::fail_call(recording::Service::DosClose, 1, ERROR_GEN_FAILURE);

  EXPECT_EQ(stream_close(stream), -1);
  EXPECT_EQ(recording::file_requests(), Lines{"DosClose h=3 -> rc=31"});
  EXPECT_NE(stream->indicators & kError, 0);
  EXPECT_EQ(open_streams_newest(), stream);
}

TEST_F(CloseTest, StreamNotOnTheListIsRefusedWithoutRequest) {
  Stream stranger{};
  stranger.handle = kDeviceHandle;

  EXPECT_EQ(stream_close(nullptr), -1);
  EXPECT_EQ(stream_close(&stranger), -1);
  EXPECT_EQ(recording::file_requests(), Lines{});
}

}  // namespace
