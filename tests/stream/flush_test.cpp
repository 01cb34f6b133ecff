// SPDX-License-Identifier: MIT
#include "tests/stream/channel_fixture.h"

namespace {

using FlushTest = ChannelTest;

// Unread bytes of a disk file go back to the file; a device or a pipe is
// never positioned, its unread bytes are simply dropped.
TEST_F(FlushTest, FlushAfterReadMovesOnlyADiskFileBackOverTheUnreadBytes) {
  struct Kind {
    ULONG type;
    int reads;
    Lines in_flush;
  };
  const Kind cases[] = {
      {HANDTYPE_FILE,
       1,
       {"DosSetFilePtr h=3 offset=-4 method=1 -> rc=0 pos=1"}},
      {HANDTYPE_FILE,
       4,
       {"DosSetFilePtr h=3 offset=-1 method=1 -> rc=0 pos=4"}},
      {HANDTYPE_FILE, 5, {}},
      {HANDTYPE_DEVICE, 1, {}},
      {HANDTYPE_PIPE, 1, {}},
  };
  for (const Kind& kind : cases) {
    SCOPED_TRACE(testing::Message()
                 << "type " << kind.type << ", " << kind.reads << " read");
    start_over();
    recording::answer_open(R"(C:\WORK\data)",
                           {NO_ERROR, kDeviceHandle, kind.type});
    Stream* stream = open_file("data", "rb+");
    recording::queue_read(kDeviceHandle, {NO_ERROR, {1, 2, 3, 4, 5}});
    for (int i = 0; i < kind.reads; ++i) {
      ASSERT_EQ(stream_read_byte(stream), i + 1);
    }
    recording::forget_requests();

    EXPECT_EQ(stream_flush(stream), 0);
    EXPECT_EQ(recording::file_requests(), kind.in_flush);
    EXPECT_EQ(stream->count, 0u);
    EXPECT_EQ(stream->last_operation, LastOperation::flushed);
  }
}

TEST_F(FlushTest, FailedRepositioningKeepsTheUnreadBytes) {
  Stream* stream = open_file("data", "rb+");
  recording::queue_read(kDeviceHandle, {NO_ERROR, {1, 2, 3}});
  ASSERT_EQ(stream_read_byte(stream), 1);
  recording::fail_file_pointer(kDeviceHandle, ERROR_NEGATIVE_SEEK);
  recording::forget_requests();

  EXPECT_EQ(stream_flush(stream), -1);
  EXPECT_EQ(recording::file_requests(),
            Lines{"DosSetFilePtr h=3 offset=-2 method=1 -> rc=131"});
  EXPECT_EQ(stream->last_operation, LastOperation::read);
  EXPECT_EQ(stream->count, 2u);
  EXPECT_EQ(stream_read_byte(stream), 2);
  EXPECT_EQ(recording::file_requests().size(), 1u);
}

// A handle that refuses the pending byte, or takes fewer than it was given:
// the flush reports it, drops the bytes, and the stream is blocked for
// good, close included.
TEST_F(FlushTest, FailedWriteOutDropsThePendingBytesAndBlocksTheStream) {
  struct Failure {
    const char* how;
    recording::WriteAnswer answer;
    Bytes pending;
    const char* request;
    Bytes taken;
  };
  const Failure cases[] = {
      {"refused",
       {ERROR_WRITE_FAULT, 0},
       {0xFF},
       "DosWrite h=3 n=1 -> rc=29 actual=0",
       {}},
      {"nothing taken",
       {NO_ERROR, 0},
       {0x00},
       "DosWrite h=3 n=1 -> rc=0 actual=0",
       {}},
      {"short",
       {NO_ERROR, 1},
       {0x01, 0x02},
       "DosWrite h=3 n=2 -> rc=0 actual=1",
       {0x01}},
  };
  for (const Failure& failure : cases) {
    SCOPED_TRACE(failure.how);
    start_over();
    Stream* stream = open_device();
    for (unsigned char byte : failure.pending) {
      ASSERT_EQ(stream_write_byte(byte, stream), byte);
    }
    recording::queue_write(kDeviceHandle, failure.answer);

    EXPECT_EQ(stream_flush(stream), -1);
    EXPECT_EQ(recording::file_requests(), Lines{failure.request});
    EXPECT_EQ(recording::written(kDeviceHandle), failure.taken);
    EXPECT_NE(stream->indicators & kError, 0);
    EXPECT_EQ(stream->count, 0u);
    EXPECT_EQ(stream->last_operation, LastOperation::write);

    EXPECT_EQ(stream_read_byte(stream), -1);
    EXPECT_EQ(stream_write_byte(0xFF, stream), -1);
    EXPECT_EQ(stream_flush(stream), -1);
    EXPECT_EQ(stream_close(stream), -1);
    EXPECT_EQ(recording::file_requests(), Lines{failure.request});
    EXPECT_EQ(open_streams_newest(), stream);
  }
}

TEST_F(FlushTest, FlushWithNothingPendingMakesNoRequest) {
  Stream* stream = open_device();

  EXPECT_EQ(stream_flush(stream), 0);
  EXPECT_EQ(stream->last_operation, LastOperation::flushed);
  ASSERT_EQ(stream_write_byte(0xFF, stream), 0xFF);
  EXPECT_EQ(stream_flush(stream), 0);
  EXPECT_EQ(stream_flush(stream), 0);

  EXPECT_EQ(recording::file_requests(),
            Lines{"DosWrite h=3 n=1 -> rc=0 actual=1"});
  EXPECT_EQ(stream->last_operation, LastOperation::flushed);
}

}  // namespace
