// SPDX-License-Identifier: MIT
#include "tests/stream/channel_fixture.h"

namespace {

using OpenStreamsTest = ChannelTest;

TEST_F(OpenStreamsTest, OpenPutsTheNewStreamFirstAndCloseTakesItOut) {
  Stream* older = open_device();
  Stream* newer = open_device();

  EXPECT_EQ(open_streams_newest(), newer);
  EXPECT_EQ(newer->next, older);
  EXPECT_EQ(older->previous, newer);
  EXPECT_EQ(older->next, nullptr);

  EXPECT_EQ(stream_close(newer), 0);
  EXPECT_EQ(open_streams_newest(), older);
  EXPECT_EQ(older->previous, nullptr);
}

// At process end: newest first, the standard streams passed by, stopping at
// the first stream that will not close; a stream that failed to close is
// tried again by the next close-all.
TEST_F(OpenStreamsTest,
       CloseAllStopsAtTheFirstFailureAndPassesStandardStreams) {
  Stream* oldest = open_device();  // Handle 3.
  Stream standard{};
  standard.handle = 1;
  standard.markers = kStandardStream;
  open_streams_link(&standard);
  Stream* middle = open_device();  // Handle 4.
  Stream* newest = open_device();  // Handle 5.
  recording::fail_call(recording::Service::DosClose, 2, ERROR_GEN_FAILURE);

  EXPECT_EQ(stream_close_all(), -1);
  EXPECT_EQ(recording::file_requests(),
            (Lines{"DosClose h=5 -> rc=0", "DosClose h=4 -> rc=31"}));
  EXPECT_EQ(open_streams_newest(), middle);
  EXPECT_EQ(middle->next, &standard);
  EXPECT_EQ(standard.next, oldest);
  EXPECT_FALSE(open_streams_contains(newest));
  recording::forget_requests();

  EXPECT_EQ(stream_close_all(), 0);
  EXPECT_EQ(recording::file_requests(),
            (Lines{"DosClose h=4 -> rc=0", "DosClose h=3 -> rc=0"}));
  EXPECT_EQ(open_streams_newest(), &standard);
  EXPECT_EQ(standard.next, nullptr);
  open_streams_unlink(&standard);  // The record dies with this test body.
}

TEST_F(OpenStreamsTest, CloseAllSendsWhatIsPendingBeforeEachClose) {
  Stream* stream = open_device();
  ASSERT_EQ(stream_write_byte(0x00, stream), 0x00);

  EXPECT_EQ(stream_close_all(), 0);
  EXPECT_EQ(
      recording::file_requests(),
      (Lines{"DosWrite h=3 n=1 -> rc=0 actual=1", "DosClose h=3 -> rc=0"}));
  EXPECT_EQ(open_streams_newest(), nullptr);
}

}  // namespace
