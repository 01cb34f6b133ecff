// SPDX-License-Identifier: MIT
#include "stream/interrupt_guard.h"
#include "stream/stream_internal.h"
#include "stream/text_bytes.h"

namespace {

// Pending bytes stay in the buffer when the write-out fails: only a flush
// drops them.
bool write_out_all(Stream* stream) {
  if (!stream_write_out(stream)) {
    return false;
  }
  stream->position = stream->buffer;
  stream->count = 0;
  stream->lines_size = 0;
  return true;
}

// A text stream stores a line feed as the CR LF its handle takes.
void store(Stream* stream, unsigned char value) {
  if (value == kLf && stream->text_mode != 0) {
    *stream->position++ = kCr;
    *stream->position++ = kLf;
    stream->lines_size =
        static_cast<std::uint32_t>(stream->position - stream->buffer);
  } else {
    *stream->position++ = value;
  }
  ++stream->count;
}

int write_byte_unguarded(int byte, Stream* stream) {
  if (!stream_to_write(stream)) {
    return -1;
  }
  if (stream->count >= stream->buffer_size && !write_out_all(stream)) {
    return -1;
  }
  const auto value = static_cast<unsigned char>(byte);
  store(stream, value);
  if (stream->buffering == Buffering::line && value == kLf &&
      !write_out_all(stream)) {
    return -1;
  }
  stream->last_operation = LastOperation::write;
  return value;
}

}  // namespace

int stream_write_byte(int byte, Stream* stream) {
  return guarded([&] { return write_byte_unguarded(byte, stream); });
}
