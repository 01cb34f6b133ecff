// SPDX-License-Identifier: MIT
#include "stream/interrupt_guard.h"
#include "stream/stream_internal.h"
#include "stream/text_bytes.h"

namespace {

// Pending bytes stay in the buffer when the write-out fails: only a flush
// drops them.
bool write_out_all(Stream* stream) {
  if (!stream_write_out(stream, stream->count)) {
    return false;
  }
  stream->position = stream->buffer;
  stream->count = 0;
  return true;
}

int write_byte_unguarded(int byte, Stream* stream) {
  if (!stream_to_write(stream)) {
    return -1;
  }
  if (stream->count >= stream->buffer_size && !write_out_all(stream)) {
    return -1;
  }
  const auto value = static_cast<unsigned char>(byte);
  *stream->position++ = value;
  ++stream->count;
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
