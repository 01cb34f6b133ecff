// SPDX-License-Identifier: MIT
#include "tests/stream/channel_fixture.h"

namespace {

using WriteByteTest = ChannelTest;

// The bytes the command loop writes wait in the buffer; the flush carries
// each one to the driver alone.
TEST_F(WriteByteTest, ByteWaitsForTheFlushWhichSendsItAlone) {
  struct Written {
    int given;
    int result;  // The low 8 bits of what was given.
  };
  const Written cases[] = {
      {0xFF, 255}, {0x00, 0}, {0x7F, 0x7F}, {0x1FF, 255}, {-1, 255},
  };
  for (const Written& byte : cases) {
    SCOPED_TRACE(byte.given);
    start_over();
    Stream* stream = open_device();

    EXPECT_EQ(stream_write_byte(byte.given, stream), byte.result);
    EXPECT_EQ(recording::file_requests(), Lines{});
    EXPECT_EQ(stream->last_operation, LastOperation::write);

    EXPECT_EQ(stream_flush(stream), 0);
    EXPECT_EQ(recording::file_requests(),
              Lines{"DosWrite h=3 n=1 -> rc=0 actual=1"});
    EXPECT_EQ(recording::written(kDeviceHandle),
              Bytes{static_cast<unsigned char>(byte.result)});
    EXPECT_EQ(stream->last_operation, LastOperation::flushed);
    EXPECT_EQ(stream->count, 0u);
  }
}

TEST_F(WriteByteTest, LineFeedSendsThePendingBytesOnlyUnderLineBuffering) {
  struct Kind {
    ULONG type;
    Lines in_write_byte;
    Lines in_flush;
  };
  const Kind cases[] = {
      {HANDTYPE_DEVICE, {"DosWrite h=3 n=2 -> rc=0 actual=2"}, {}},
      {HANDTYPE_PIPE, {}, {"DosWrite h=3 n=2 -> rc=0 actual=2"}},
  };
  for (const Kind& kind : cases) {
    SCOPED_TRACE(kind.type);
    start_over();
    recording::answer_open(R"(\DEV\PIOPORT$)",
                           {NO_ERROR, kDeviceHandle, kind.type});
    Stream* stream = open_device();

    EXPECT_EQ(stream_write_byte('a', stream), 'a');
    EXPECT_EQ(stream_write_byte(0x0A, stream), 0x0A);
    EXPECT_EQ(recording::file_requests(), kind.in_write_byte);
    recording::forget_requests();

    EXPECT_EQ(stream_flush(stream), 0);
    EXPECT_EQ(recording::file_requests(), kind.in_flush);
    EXPECT_EQ(recording::written(kDeviceHandle), (Bytes{'a', 0x0A}));
  }
}

TEST_F(WriteByteTest, FullBufferIsWrittenOutBeforeTheNextByteIsStored) {
  Stream* stream = open_device();
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(stream_write_byte(0x55, stream), 0x55);
  }
  EXPECT_EQ(recording::file_requests(), Lines{});

  EXPECT_EQ(stream_write_byte(0xAA, stream), 0xAA);
  EXPECT_EQ(recording::file_requests(),
            Lines{"DosWrite h=3 n=4096 -> rc=0 actual=4096"});
  EXPECT_EQ(stream->count, 1u);

  EXPECT_EQ(stream_flush(stream), 0);
  EXPECT_EQ(recording::file_requests().back(),
            "DosWrite h=3 n=1 -> rc=0 actual=1");
  Bytes expected(4096, 0x55);
  expected.push_back(0xAA);
  EXPECT_EQ(recording::written(kDeviceHandle), expected);
}

// A text stream stores each line feed as the CR LF its handle takes. Its
// lines go out ahead of the text after them: under line buffering at the
// line feed itself, otherwise in the flush, as two requests.
TEST_F(WriteByteTest, TextStreamSendsItsCrLfLinesAheadOfTheRest) {
  struct Kind {
    const char* name;
    Lines in_write_byte;
    Lines in_flush;
  };
  const Kind cases[] = {
      {"PIOPORT$",
       {"DosWrite h=3 n=3 -> rc=0 actual=3"},
       {"DosWrite h=3 n=1 -> rc=0 actual=1"}},
      {"LOG.TXT",
       {},
       {"DosWrite h=3 n=3 -> rc=0 actual=3",
        "DosWrite h=3 n=1 -> rc=0 actual=1"}},
  };
  for (const Kind& kind : cases) {
    SCOPED_TRACE(kind.name);
    start_over();
    Stream* stream = open_file(kind.name, "w");
    EXPECT_EQ(stream_write_byte('a', stream), 'a');
    EXPECT_EQ(stream_write_byte(0x0A, stream), 0x0A);
    EXPECT_EQ(stream_write_byte('b', stream), 'b');
    EXPECT_EQ(recording::file_requests(), kind.in_write_byte);
    recording::forget_requests();

    EXPECT_EQ(stream_flush(stream), 0);
    EXPECT_EQ(recording::file_requests(), kind.in_flush);
    EXPECT_EQ(recording::written(kDeviceHandle), (Bytes{'a', 0x0D, 0x0A, 'b'}));
  }
}

// A text stream's buffer fills at its size in characters, however many of
// them are line feeds stored as two bytes each.
TEST_F(WriteByteTest,
       TextBufferFillsAtItsSizeInCharactersWhateverTheLineFeeds) {
  struct Fill {
    const char* how;
    int first;  // then 4095 of the second
    int second;
    Lines write_out;
  };
  const Fill cases[] = {
      {"line feeds", 0x0A, 0x0A, {"DosWrite h=3 n=8192 -> rc=0 actual=8192"}},
      {"one line, then its rest",
       0x0A,
       'a',
       {"DosWrite h=3 n=2 -> rc=0 actual=2",
        "DosWrite h=3 n=4095 -> rc=0 actual=4095"}},
  };
  for (const Fill& fill : cases) {
    SCOPED_TRACE(fill.how);
    start_over();
    Stream* stream = open_file("LOG.TXT", "w");
    ASSERT_EQ(stream_write_byte(fill.first, stream), fill.first);
    for (int i = 1; i < 4096; ++i) {
      ASSERT_EQ(stream_write_byte(fill.second, stream), fill.second);
    }
    EXPECT_EQ(recording::file_requests(), Lines{});

    EXPECT_EQ(stream_write_byte('x', stream), 'x');
    EXPECT_EQ(recording::file_requests(), fill.write_out);
    EXPECT_EQ(stream->count, 1u);
  }
}

// A write-out that fails inside write byte keeps the pending bytes (only a
// flush drops them) and leaves the last operation as it was.
TEST_F(WriteByteTest, FailedWriteOutInsideWriteByteKeepsThePendingBytes) {
  struct Failure {
    const char* how;
    recording::WriteAnswer answer;
    const char* request;
  };
  const Failure cases[] = {
      {"refused", {ERROR_WRITE_FAULT, 0}, "DosWrite h=3 n=1 -> rc=29 actual=0"},
      {"short", {NO_ERROR, 0}, "DosWrite h=3 n=1 -> rc=0 actual=0"},
  };
  for (const Failure& failure : cases) {
    SCOPED_TRACE(failure.how);
    start_over();
    Stream* stream = open_device();
    ASSERT_EQ(stream_flush(stream), 0);
    recording::queue_write(kDeviceHandle, failure.answer);

    EXPECT_EQ(stream_write_byte(0x0A, stream), -1);
    EXPECT_EQ(recording::file_requests(), Lines{failure.request});
    EXPECT_NE(stream->indicators & kError, 0);
    EXPECT_EQ(stream->count, 1u);
    EXPECT_EQ(stream->last_operation, LastOperation::flushed);

    EXPECT_EQ(stream_flush(stream), -1);
    EXPECT_EQ(stream->count, 1u);
    EXPECT_EQ(recording::file_requests().size(), 1u);
  }
}

}  // namespace
