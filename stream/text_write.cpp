// SPDX-License-Identifier: MIT
#include "stream/text_write.h"

#include <algorithm>
#include <cstring>

#include "stream/stream_internal.h"
#include "stream/text_bytes.h"

namespace {

void drop_pending(Stream* stream) {
  stream->position = stream->buffer;
  stream->count = 0;
  stream->lines_size = 0;
}

// A full buffer goes out whole; what it held is gone either way.
bool write_out_full(Stream* stream) {
  const bool written = stream_write_out(stream);
  drop_pending(stream);
  return written;
}

// The complete lines go out; the text after them, which holds no line
// feed and so is as many bytes as characters, moves to the front. An echo
// ends in its line end: then nothing is left to move.
bool write_out_lines(Stream* stream) {
  if (!stream_write_out_lines(stream)) {
    drop_pending(stream);
    return false;
  }
  const unsigned char* rest = stream->buffer + stream->lines_size;
  const auto rest_size = static_cast<std::uint32_t>(stream->position - rest);
  if (rest_size != 0) {
    std::memmove(stream->buffer, rest, rest_size);
  }
  stream->count = rest_size;
  stream->position = stream->buffer + rest_size;
  stream->lines_size = 0;
  return true;
}

// Stores n characters, which the buffer has room for, each LF as CR LF; the
// text between line feeds moves in one piece.
void store(Stream* stream, const unsigned char* from, std::size_t n) {
  const unsigned char* end = from + n;
  unsigned char* out = stream->position;
  for (;;) {
    const auto left = static_cast<std::size_t>(end - from);
    const auto* lf =
        static_cast<const unsigned char*>(std::memchr(from, kLf, left));
    const std::size_t run =
        lf == nullptr ? left : static_cast<std::size_t>(lf - from);
    std::memcpy(out, from, run);
    out += run;
    if (lf == nullptr) {
      break;
    }
    *out++ = kCr;
    *out++ = kLf;
    stream->lines_size = static_cast<std::uint32_t>(out - stream->buffer);
    from = lf + 1;
  }
  stream->position = out;
  stream->count += static_cast<std::uint32_t>(n);
}

// Under line buffering the lines a text brought go out at once. Lines are
// never left waiting there otherwise: each text's go out after it, and a
// failed write-out refuses every write after it.
bool write_out_brought_lines(Stream* stream) {
  if (stream->buffering != Buffering::line || stream->lines_size == 0) {
    return true;
  }
  return write_out_lines(stream);
}

}  // namespace

bool text_write(Stream* stream, const char* text, std::size_t n) {
  if (!stream_to_write(stream)) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = bytes + n;
  while (bytes != end) {
    if (stream->count == stream->buffer_size && !write_out_full(stream)) {
      return false;
    }
    const auto room =
        static_cast<std::size_t>(stream->buffer_size - stream->count);
    const std::size_t chunk =
        std::min(room, static_cast<std::size_t>(end - bytes));
    store(stream, bytes, chunk);
    bytes += chunk;
  }
  stream->last_operation = LastOperation::write;
  return write_out_brought_lines(stream);
}

bool text_room(Stream* stream, TextRoom* room) {
  if (!stream_to_write(stream)) {
    return false;
  }
  room->first = stream->position;
  room->characters = stream->buffer_size - stream->count;
  return true;
}

bool text_made(Stream* stream, const MadeText& text) {
  if (text.lines_size != 0) {
    stream->lines_size =
        static_cast<std::uint32_t>(stream->position - stream->buffer) +
        static_cast<std::uint32_t>(text.lines_size);
  }
  stream->position += text.bytes;
  stream->count += static_cast<std::uint32_t>(text.characters);
  stream->last_operation = LastOperation::write;
  return write_out_brought_lines(stream);
}
