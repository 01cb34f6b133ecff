// SPDX-License-Identifier: MIT
// The console's own formats, looked at while the program is built.
#pragma once

#include <cstddef>

// A part of a format's text as the handle takes it, each LF as CR LF. It
// is copied into a stream's buffer whole, kConsoleFormatPartBytes whatever
// its size: the bytes after its size are overwritten by what follows or lie
// past the text made, in the room every standard stream's buffer keeps for
// it (kMadeTextSlack).
inline constexpr std::size_t kConsoleFormatPartBytes = 32;
struct HandleTextPart {
  char bytes[kConsoleFormatPartBytes];
  std::size_t size;
  // Bytes up to and including its last CR LF, 0 without one.
  std::size_t lines_size;
};

// Adds one character of a format to a part; false when it does not fit.
consteval bool handle_text_add(HandleTextPart& part, char c) {
  const std::size_t needs = c == '\n' ? 2 : 1;
  if (part.size + needs > kConsoleFormatPartBytes) {
    return false;
  }
  if (c == '\n') {
    part.bytes[part.size++] = '\r';
    part.bytes[part.size++] = '\n';
    part.lines_size = part.size;
  } else {
    part.bytes[part.size++] = c;
  }
  return true;
}

// A format of the console's own texts, looked at once, where it is written,
// while the program is built: its text, its length, and the place of its
// one conversion, %x (its length when it has none). A format with any other
// conversion, or with two, or longer than kConsoleFormatLongest, does not
// build.
//
// It also carries its text as the handle takes it, in two parts around the
// digits of the %x: its prompt or echo is made in the buffer by copying
// them in around the digits. A format whose parts do not fit carries none
// (handle_text_held false) and is made as any text is.
struct ConsoleFormat {
  const char* text;
  std::size_t size;
  std::size_t conversion;
  bool handle_text_held;
  HandleTextPart before;
  HandleTextPart after;
};
// The longest format text, in characters.
inline constexpr std::size_t kConsoleFormatLongest = 4096;
// Not constant: a format that reaches them does not build.
void console_format_holds_another_conversion();
void console_format_is_too_long();
consteval ConsoleFormat console_format(const char* text) {
  ConsoleFormat format{};
  format.text = text;
  format.handle_text_held = true;
  bool converted = false;
  std::size_t& size = format.size;
  for (; text[size] != '\0'; ++size) {
    if (text[size] == '%') {
      if (text[size + 1] != 'x' || converted) {
        console_format_holds_another_conversion();
      }
      format.conversion = size;
      converted = true;
      ++size;
    } else if (!handle_text_add(converted ? format.after : format.before,
                                text[size])) {
      format.handle_text_held = false;
    }
  }
  if (!converted) {
    format.conversion = size;
  }
  if (size > kConsoleFormatLongest) {
    console_format_is_too_long();
  }
  return format;
}

// How far past the end of a text made from a format's parts the copies of
// the parts may write: each ends at most a whole part past it.
inline constexpr std::size_t kMadeTextSlack = kConsoleFormatPartBytes;
