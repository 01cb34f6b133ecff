// SPDX-License-Identifier: MIT
#include "stream/text_write.h"

#include <algorithm>
#include <cstring>

#include "stream/stream_internal.h"
#include "stream/text_bytes.h"

namespace {

bool write_out(Stream* stream, std::uint32_t n) {
  if (!stream_write_out(stream, n)) {
    stream->position = stream->buffer;
    stream->count = 0;
    return false;
  }
  // What follows the bytes sent moves to the front of the buffer.
  std::memmove(stream->buffer, stream->buffer + n, stream->count - n);
  stream->count -= n;
  stream->position = stream->buffer + stream->count;
  return true;
}

}  // namespace

bool text_write(Stream* stream, const char* text, std::size_t n) {
  if (!stream_to_write(stream)) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = bytes + n;
  while (bytes != end) {
    if (stream->count == stream->buffer_size &&
        !write_out(stream, stream->count)) {
      return false;
    }
    const auto room =
        static_cast<std::size_t>(stream->buffer_size - stream->count);
    const std::size_t chunk =
        std::min(room, static_cast<std::size_t>(end - bytes));
    std::memcpy(stream->position, bytes, chunk);
    stream->position += chunk;
    stream->count += static_cast<std::uint32_t>(chunk);
    bytes += chunk;
  }
  stream->last_operation = LastOperation::write;
  if (stream->buffering != Buffering::line ||
      std::memchr(text, kLf, n) == nullptr) {
    return true;
  }
  const unsigned char* after_lf =
      std::find(std::make_reverse_iterator(stream->position),
                std::make_reverse_iterator(stream->buffer), kLf)
          .base();
  return write_out(stream,
                   static_cast<std::uint32_t>(after_lf - stream->buffer));
}

bool text_room(Stream* stream, TextRoom* room) {
  if (!stream_to_write(stream)) {
    return false;
  }
  room->first = stream->position;
  room->end = stream->buffer + stream->buffer_size;
  return true;
}

bool text_made(Stream* stream, std::size_t n, const unsigned char* after_lf) {
  stream->position += n;
  stream->count += static_cast<std::uint32_t>(n);
  stream->last_operation = LastOperation::write;
  if (stream->buffering != Buffering::line || after_lf == nullptr) {
    return true;
  }
  return write_out(stream,
                   static_cast<std::uint32_t>(after_lf - stream->buffer));
}
