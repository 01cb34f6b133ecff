// SPDX-License-Identifier: MIT
// The console's own formats, looked at while the program is built.
#pragma once

#include <cstddef>

// A format of the console's own texts, looked at once, where it is written,
// while the program is built: its text, its length, and the place of its
// one conversion, %x (its length when it has none). A format with any other
// conversion, or with two, does not build.
//
// It also carries its text as the handle takes it, each LF as CR LF, in two
// parts around the digits of the %x: its prompt or echo is made in the
// buffer by copying them in around the digits. A format whose handle text
// is longer than kConsoleFormatBytes carries none (handle_text_held false)
// and is made as any text is.
inline constexpr std::size_t kConsoleFormatBytes = 64;
struct ConsoleFormat {
  const char* text;
  std::size_t size;
  std::size_t conversion;
  bool handle_text_held;
  char handle_text[kConsoleFormatBytes];
  // Bytes of handle_text before the digits and after them.
  std::size_t before_size;
  std::size_t after_size;
  // Bytes of each part up to and including its last CR LF, 0 without one.
  std::size_t lines_before;
  std::size_t lines_after;
};
// Not constant: a format that reaches it does not build.
void console_format_holds_another_conversion();
consteval ConsoleFormat console_format(const char* text) {
  ConsoleFormat format{};
  format.text = text;
  format.handle_text_held = true;
  bool converted = false;
  std::size_t& size = format.size;
  std::size_t held = 0;  // Bytes of handle_text made.
  for (; text[size] != '\0'; ++size) {
    if (text[size] == '%') {
      if (text[size + 1] != 'x' || converted) {
        console_format_holds_another_conversion();
      }
      format.conversion = size;
      format.before_size = held;
      converted = true;
      ++size;
      continue;
    }
    if (held + 2 > kConsoleFormatBytes) {
      format.handle_text_held = false;
      continue;
    }
    if (text[size] != '\n') {
      format.handle_text[held++] = text[size];
      continue;
    }
    format.handle_text[held++] = '\r';
    format.handle_text[held++] = '\n';
    if (converted) {
      format.lines_after = held - format.before_size;
    } else {
      format.lines_before = held;
    }
  }
  if (!converted) {
    format.conversion = size;
    format.before_size = held;
  }
  format.after_size = held - format.before_size;
  return format;
}
