// SPDX-License-Identifier: MIT
#include "tests/stream/channel_fixture.h"

namespace {

using ReadByteTest = ChannelTest;

TEST_F(ReadByteTest, RefillsWithOneRead4096OnlyWhenTheBufferIsEmpty) {
  Stream* stream = open_device();
  recording::queue_read(kDeviceHandle, {NO_ERROR, {0x7F, 0x01, 0x02}});
  recording::queue_read(kDeviceHandle, {NO_ERROR, {0x55}});

  EXPECT_EQ(stream_read_byte(stream), 0x7F);
  EXPECT_EQ(recording::file_requests(),
            Lines{"DosRead h=3 n=4096 -> rc=0 actual=3"});
  EXPECT_EQ(stream->last_operation, LastOperation::read);
  EXPECT_EQ(stream->count, 2u);

  EXPECT_EQ(stream_read_byte(stream), 0x01);
  EXPECT_EQ(recording::file_requests().size(), 1u);
}

// The command loop's read: the flush drops what the driver sent beyond the
// status byte, and the next read asks the driver again.
TEST_F(ReadByteTest, FlushDropsTheRestOfAnAnswerWithoutRequest) {
  Stream* stream = open_device();
  recording::queue_read(kDeviceHandle, {NO_ERROR, {0x7F, 0x01, 0x02}});
  recording::queue_read(kDeviceHandle, {NO_ERROR, {0x78}});

  EXPECT_EQ(stream_read_byte(stream), 0x7F);
  EXPECT_EQ(stream_flush(stream), 0);
  EXPECT_EQ(stream->count, 0u);
  EXPECT_EQ(stream->last_operation, LastOperation::flushed);
  EXPECT_EQ(stream_read_byte(stream), 0x78);

  EXPECT_EQ(recording::file_requests(),
            (Lines{"DosRead h=3 n=4096 -> rc=0 actual=3",
                   "DosRead h=3 n=4096 -> rc=0 actual=1"}));
}

TEST_F(ReadByteTest, ReadThatBringsNothingSetsEndOfDataAndTheNextAsksAgain) {
  Stream* stream = open_device();
  recording::queue_read(kDeviceHandle, {NO_ERROR, {}});
  recording::queue_read(kDeviceHandle, {NO_ERROR, {0x7F}});

  EXPECT_EQ(stream_read_byte(stream), -1);
  EXPECT_EQ(stream->indicators, kEndOfData);
  EXPECT_EQ(stream->last_operation, LastOperation::none);

  EXPECT_EQ(stream_read_byte(stream), 0x7F);
  EXPECT_EQ(recording::file_requests(),
            (Lines{"DosRead h=3 n=4096 -> rc=0 actual=0",
                   "DosRead h=3 n=4096 -> rc=0 actual=1"}));
}

// A failed read blocks the stream, but close still reaches the handle: the
// last operation is not a write, so nothing is pending.
TEST_F(ReadByteTest, FailedReadBlocksTheStreamButCloseStillClosesTheHandle) {
  Stream* stream = open_device();
  recording::queue_read(kDeviceHandle, {ERROR_READ_FAULT, {}});

  EXPECT_EQ(stream_read_byte(stream), -1);
  EXPECT_NE(stream->indicators & kError, 0);
  EXPECT_EQ(stream->last_operation, LastOperation::none);

  EXPECT_EQ(stream_read_byte(stream), -1);
  EXPECT_EQ(stream_write_byte(0xFF, stream), -1);
  EXPECT_EQ(stream_flush(stream), -1);
  EXPECT_EQ(recording::file_requests(),
            Lines{"DosRead h=3 n=4096 -> rc=30 actual=0"});

  EXPECT_EQ(stream_close(stream), 0);
  EXPECT_EQ(recording::file_requests().back(), "DosClose h=3 -> rc=0");
}

// What a failed read counted is not data: nothing of it is left to read.
TEST_F(ReadByteTest, FailedReadLeavesNothingUnreadOfWhatItCounted) {
  Stream* stream = open_device();
  recording::queue_read(kDeviceHandle, {ERROR_READ_FAULT, {0x7F, 0x01}});

  EXPECT_EQ(stream_read_byte(stream), -1);
  EXPECT_EQ(recording::file_requests(),
            Lines{"DosRead h=3 n=4096 -> rc=30 actual=2"});
  EXPECT_EQ(stream->count, 0u);
  EXPECT_NE(stream->indicators & kError, 0);
}

}  // namespace
