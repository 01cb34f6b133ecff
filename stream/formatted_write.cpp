// SPDX-License-Identifier: MIT
#include <climits>
#include <cstdarg>
#include <cstring>
#include <new>

#include "stream/console_text.h"
#include "stream/format_text.h"
#include "stream/interrupt_guard.h"
#include "stream/text_bytes.h"
#include "stream/text_write.h"

namespace {

// Texts this short, as all of the console's are, are produced on the stack.
constexpr std::size_t kShortText = 512;

// The console's own texts, a prompt or an echo, use no conversion but one
// %x: they are made straight into the stream's buffer, the format's text
// copied in at most two pieces around the digits, with no text to copy in
// after. The end of the text made, or null when the format holds another
// conversion or its text does not fit in the room: nothing is taken as
// written then, and the general path makes the text.
unsigned char* make_in_place(TextRoom room, const char* format,
                             va_list values) {
  const std::size_t size = std::strlen(format);
  const auto room_size = static_cast<std::size_t>(room.end - room.first);
  const auto* percent =
      static_cast<const char*>(std::memchr(format, '%', size));
  if (percent == nullptr) {
    if (size > room_size) {
      return nullptr;
    }
    std::memcpy(room.first, format, size);
    return room.first + size;
  }
  if (percent[1] != 'x') {
    return nullptr;
  }
  const char* rest = percent + 2;
  const auto rest_size = static_cast<std::size_t>(format + size - rest);
  if (std::memchr(rest, '%', rest_size) != nullptr) {
    return nullptr;
  }
  const unsigned value = va_arg(values, unsigned);
  std::size_t digits = 1;
  for (unsigned rest_of_value = value / 16; rest_of_value != 0;
       rest_of_value /= 16) {
    ++digits;
  }
  const auto before_size = static_cast<std::size_t>(percent - format);
  if (before_size + digits + rest_size > room_size) {
    return nullptr;
  }
  unsigned char* at = room.first;
  std::memcpy(at, format, before_size);
  at += before_size + digits;
  // The digits from the last one back.
  unsigned char* digit = at;
  for (unsigned left = value; digit != at - digits; left /= 16) {
    *--digit = static_cast<unsigned char>("0123456789abcdef"[left % 16]);
  }
  std::memcpy(at, rest, rest_size);
  return at + rest_size;
}

// The place after the last line feed of a text, or null without one.
const unsigned char* after_last_lf(const unsigned char* first,
                                   const unsigned char* end) {
  const unsigned char* at = end;
  while (at != first) {
    if (*--at == kLf) {
      return at + 1;
    }
  }
  return nullptr;
}

// Any text: made on the stack, or on the heap when it is longer, then
// written as a line write writes its text.
int formatted_write_made_apart(Stream* out, const char* format,
                               va_list values) {
  char short_text[kShortText];
  va_list again;
  va_copy(again, values);
  const long length =
      format_text(short_text, sizeof short_text, format, values);
  if (length < 0 || length > INT_MAX) {
    va_end(again);
    return -1;
  }
  const auto size = static_cast<std::size_t>(length);
  char* text = short_text;
  if (size > sizeof short_text) {
    text = new (std::nothrow) char[size];
    if (text == nullptr) {
      va_end(again);
      return -1;  // Nothing is written without the whole text.
    }
    format_text(text, size, format, again);
  }
  va_end(again);
  const bool written = text_write(out, text, size);
  if (text != short_text) {
    delete[] text;
  }
  return written ? static_cast<int>(length) : -1;
}

int formatted_write_unguarded(const char* format, va_list values) {
  Stream* out = standard_output();
  if ((out->indicators & kError) != 0) {
    return -1;
  }
  TextRoom room{};
  if (!text_room(out, &room)) {
    return -1;
  }
  va_list again;
  va_copy(again, values);
  unsigned char* made = make_in_place(room, format, again);
  va_end(again);
  if (made == nullptr) {
    return formatted_write_made_apart(out, format, values);
  }
  // Only line buffering asks where the lines end.
  const unsigned char* lines_end = out->buffering == Buffering::line
                                       ? after_last_lf(room.first, made)
                                       : nullptr;
  const auto size = static_cast<std::size_t>(made - room.first);
  return text_made(out, size, lines_end) ? static_cast<int>(size) : -1;
}

}  // namespace

int console_formatted_write(const char* format, ...) {
  InterruptGuard guard;
  interrupt_guard_enter(&guard);
  va_list values;
  va_start(values, format);
  const int result = formatted_write_unguarded(format, values);
  va_end(values);
  interrupt_guard_leave(&guard);
  return result;
}
