// SPDX-License-Identifier: MIT
#include <bit>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <new>

#include "stream/console_text.h"
#include "stream/format_text.h"
#include "stream/interrupt_guard.h"
#include "stream/stream_internal.h"
#include "stream/text_write.h"

namespace {

// Texts this short, as all of the console's are, are produced on the stack.
constexpr std::size_t kShortText = 512;

int formatted_write_unguarded(const char* format, va_list values) {
  Stream* out = standard_output();
  if ((out->indicators & kError) != 0) {
    return -1;
  }
  // A format without a conversion is its own text; the prompt, written
  // before every command, needs no formatting pass.
  if (std::strchr(format, '%') == nullptr) {
    const std::size_t size = std::strlen(format);
    const bool written = text_write(out, format, size);
    return written ? static_cast<int>(size) : -1;
  }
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

// How many digits %x makes of value: one for each four bits up to its
// highest set one; 0 has one, as 1 has.
std::size_t hexadecimal_digits(unsigned value) {
  return (static_cast<std::size_t>(std::bit_width(value | 1U)) + 3) / 4;
}

// Puts the digits of value, lowest last, in the places before end.
void put_digits(unsigned char* end, std::size_t digits, unsigned value) {
  for (unsigned char* digit = end; digit != end - digits; value /= 16) {
    *--digit = static_cast<unsigned char>("0123456789abcdef"[value % 16]);
  }
}

// Makes the text of a known format at text, which holds size characters:
// the digits and what follows them, then what comes before.
void make_known(unsigned char* text, const ConsoleFormat& format,
                unsigned value, std::size_t size) {
  if (format.conversion != format.size) {
    const std::size_t rest_size = format.size - format.conversion - 2;
    unsigned char* after_digits = text + size - rest_size;
    put_digits(after_digits, size - rest_size - format.conversion, value);
    std::memcpy(after_digits, format.text + format.conversion + 2, rest_size);
  }
  std::memcpy(text, format.text, format.conversion);
}

// A text that is not made in the room (the format carries no handle text,
// or the text is longer than the room left) is made apart in the transfer
// area, then copied in as any other. Only a refill reads through the area,
// and none runs while a text is written.
int known_write_apart(Stream* out, const ConsoleFormat& format, unsigned value,
                      std::size_t size) {
  unsigned char* text = transfer_area();
  make_known(text, format, value, size);
  return text_write(out, reinterpret_cast<const char*>(text), size)
             ? static_cast<int>(size)
             : -1;
}

// Makes the handle text of a format that carries one at text: the part
// before the digits, the digits, the part after them, each part copied
// whole (console_format.h). digits is 0 without a conversion. Returns the
// text as stored.
MadeText make_handle_text(unsigned char* text, const ConsoleFormat& format,
                          unsigned value, std::size_t digits) {
  std::memcpy(text, format.before.bytes, sizeof format.before.bytes);
  unsigned char* after_digits = text + format.before.size + digits;
  put_digits(after_digits, digits, value);
  std::memcpy(after_digits, format.after.bytes, sizeof format.after.bytes);
  MadeText made{};
  made.bytes = format.before.size + digits + format.after.size;
  if (format.after.lines_size != 0) {
    made.lines_size = format.before.size + digits + format.after.lines_size;
  } else {
    made.lines_size = format.before.lines_size;
  }
  return made;
}

// The console's own texts, a prompt or an echo, are made straight into the
// buffer's room when they fit, the format's handle text copied in around
// the digits, with no text to copy in or translate after.
int known_write_unguarded(const ConsoleFormat& format, unsigned value) {
  Stream* out = standard_output();
  const bool converts = format.conversion != format.size;
  const std::size_t digits = converts ? hexadecimal_digits(value) : 0;
  const std::size_t size = converts ? format.size - 2 + digits : format.size;
  TextRoom room{};
  if (!text_room(out, &room)) {
    return -1;  // The error indicator is set, or the rules refuse a write.
  }
  if (!format.handle_text_held || size > room.characters) {
    return known_write_apart(out, format, value, size);
  }
  MadeText made = make_handle_text(room.first, format, value, digits);
  made.characters = size;
  return text_made(out, made) ? static_cast<int>(size) : -1;
}

// The longest text a known format makes, eight digits in place of its %x,
// fits in the transfer area.
static_assert(kConsoleFormatLongest - 2 + 8 <= kTransferAreaSize);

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

int console_formatted_write(const ConsoleFormat& format, unsigned value) {
  return guarded([&] { return known_write_unguarded(format, value); });
}
