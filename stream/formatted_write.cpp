// SPDX-License-Identifier: MIT
#include <climits>
#include <cstdarg>
#include <cstring>
#include <new>

#include "stream/console_text.h"
#include "stream/format_text.h"
#include "stream/interrupt_guard.h"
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
