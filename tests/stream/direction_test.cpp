// SPDX-License-Identifier: MIT
#include "tests/stream/channel_fixture.h"

namespace {

using DirectionTest = ChannelTest;

// Reading over a pending byte would hide it from the flush that reports a
// refusal, so the read is refused and the stream blocked.
TEST_F(DirectionTest, ReadDirectlyAfterWriteIsRefusedForGood) {
  Stream* stream = open_device();
  ASSERT_EQ(stream_write_byte(0xFF, stream), 0xFF);
  recording::queue_read(kDeviceHandle, {NO_ERROR, {0x7F}});

  EXPECT_EQ(stream_read_byte(stream), -1);
  EXPECT_NE(stream->indicators & kError, 0);
  EXPECT_EQ(stream_flush(stream), -1);
  EXPECT_EQ(stream_read_byte(stream), -1);
  EXPECT_EQ(recording::file_requests(), Lines{});
}

TEST_F(DirectionTest, WriteDirectlyAfterReadIsRefusedUnlessNoDataCame) {
  struct Reads {
    const char* what;
    std::vector<recording::ReadAnswer> answers;
    int reads;
    int write_result;
    Lines flush_requests;
  };
  const Reads cases[] = {
      {"a byte came", {{NO_ERROR, {0x7F}}}, 1, -1, {}},
      {"no data came",
       {{NO_ERROR, {}}},
       1,
       0xFF,
       {"DosWrite h=3 n=1 -> rc=0 actual=1"}},
      // End of data stays set, and the write drops the unread bytes.
      {"no data, then bytes that stay unread",
       {{NO_ERROR, {}}, {NO_ERROR, {1, 2, 3}}},
       2,
       0xFF,
       {"DosWrite h=3 n=1 -> rc=0 actual=1"}},
  };
  for (const Reads& before : cases) {
    SCOPED_TRACE(before.what);
    start_over();
    Stream* stream = open_device();
    for (const recording::ReadAnswer& answer : before.answers) {
      recording::queue_read(kDeviceHandle, answer);
    }
    for (int i = 0; i < before.reads; ++i) {
      stream_read_byte(stream);
    }
    recording::forget_requests();

    EXPECT_EQ(stream_write_byte(0xFF, stream), before.write_result);
    EXPECT_EQ(recording::file_requests(), Lines{});
    EXPECT_EQ((stream->indicators & kError) != 0, before.write_result == -1);
    EXPECT_EQ(stream_flush(stream), before.write_result == -1 ? -1 : 0);
    EXPECT_EQ(recording::file_requests(), before.flush_requests);
    if (before.write_result != -1) {
      EXPECT_EQ(recording::written(kDeviceHandle), Bytes{0xFF});
    }
  }
}

TEST_F(DirectionTest, FlushBetweenReadAndWriteLetsBothThrough) {
  Stream* stream = open_device();
  recording::queue_read(kDeviceHandle, {NO_ERROR, {0x7F}});

  EXPECT_EQ(stream_read_byte(stream), 0x7F);
  EXPECT_EQ(stream_flush(stream), 0);
  EXPECT_EQ(stream_write_byte(0x00, stream), 0x00);
  EXPECT_EQ(stream_flush(stream), 0);
  EXPECT_EQ(stream_read_byte(stream), -1);  // The driver has no more data.

  EXPECT_EQ(recording::file_requests(),
            (Lines{"DosRead h=3 n=4096 -> rc=0 actual=1",
                   "DosWrite h=3 n=1 -> rc=0 actual=1",
                   "DosRead h=3 n=4096 -> rc=0 actual=0"}));
  EXPECT_EQ(stream->indicators, kEndOfData);
}

TEST_F(DirectionTest, StreamWithoutTheAccessRefusesTheDirection) {
  recording::register_device("LPT1");
  Stream* reader = open_file("LPT1", "rb");
  Stream* writer = open_file("LPT1", "wb");

  EXPECT_EQ(stream_write_byte(0xFF, reader), -1);
  EXPECT_EQ(stream_read_byte(writer), -1);
  EXPECT_NE(reader->indicators & kError, 0);
  EXPECT_NE(writer->indicators & kError, 0);
  EXPECT_EQ(recording::file_requests(), Lines{});
}

}  // namespace
