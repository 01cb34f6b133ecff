// SPDX-License-Identifier: MIT
#include <cstring>

#include "stream/console_text.h"
#include "stream/interrupt_guard.h"
#include "stream/stream_internal.h"
#include "stream/text_bytes.h"

namespace {

// Lines come out of the stream buffer whole; characters beyond the caller's
// buffer are consumed and dropped, so the next read starts at the next line.
char* line_read_unguarded(char* buffer, std::size_t size) {
  Stream* in = standard_input();
  if (!stream_to_read(in)) {
    return nullptr;
  }
  const std::size_t capacity = size - 1;
  std::size_t stored = 0;
  bool consumed = false;
  for (;;) {
    if (in->count == 0 && stream_refill(in) == 0) {
      break;
    }
    // A command is a character or two: copied as the line feed is looked
    // for, in one pass. Once the caller's buffer is full, the rest of a
    // long line is only looked through.
    unsigned char* begin = in->position;
    unsigned char* end = begin + in->count;
    unsigned char* at = begin;
    while (at != end && *at != kLf && stored != capacity) {
      buffer[stored++] = static_cast<char>(*at++);
    }
    if (at != end && *at != kLf) {
      auto* lf = static_cast<unsigned char*>(
          std::memchr(at, kLf, static_cast<std::size_t>(end - at)));
      at = lf == nullptr ? end : lf;
    }
    consumed = true;
    const bool ended = at != end;
    unsigned char* taken = ended ? at + 1 : end;
    in->count -= static_cast<std::uint32_t>(taken - begin);
    in->position = taken;
    if (ended) {
      break;
    }
  }
  if (!consumed) {
    return nullptr;
  }
  buffer[stored] = '\0';
  in->last_operation = LastOperation::read;
  return (in->indicators & kError) != 0 ? nullptr : buffer;
}

}  // namespace

char* console_line_read(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) {
    return nullptr;
  }
  return guarded([&] { return line_read_unguarded(buffer, size); });
}
