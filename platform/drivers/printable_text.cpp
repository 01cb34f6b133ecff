// SPDX-License-Identifier: MIT
#include "platform/drivers/printable_text.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_hex(unsigned char byte, std::string* out) {
  *out += "\\x";
  *out += kHexDigits[byte >> 4];
  *out += kHexDigits[byte & 0xf];
}

// A C1 control (0x80 to 0x9f), which some terminals obey.
bool is_c1_control(unsigned char byte) { return byte >= 0x80 && byte <= 0x9f; }

// The range of bytes that may follow a lead byte as its first continuation,
// by Unicode's table of well-formed UTF-8 byte sequences: the narrow ones
// shut out overlong forms (e0, f0), the surrogates (ed) and code points
// above U+10FFFF (f4).
struct FirstContinuation {
  unsigned char low;
  unsigned char high;
};

FirstContinuation first_continuation(unsigned char lead) {
  switch (lead) {
    case 0xe0:
      return {0xa0, 0xbf};
    case 0xed:
      return {0x80, 0x9f};
    case 0xf0:
      return {0x90, 0xbf};
    case 0xf4:
      return {0x80, 0x8f};
    default:
      return {0x80, 0xbf};
  }
}

// The length of the well-formed UTF-8 character that starts text, 0 when
// none starts it (an ASCII byte, a lone, cut-off or ill-formed sequence,
// an overlong form, a surrogate).
std::size_t utf8_length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
  }
  if (length == 0 || text.size() < length) {
    return 0;
  }
  const FirstContinuation first = first_continuation(lead);
  const auto second = static_cast<unsigned char>(text[1]);
  if (second < first.low || second > first.high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
      return 0;
    }
  }
  return length;
}

// True when the well-formed character of `length` bytes at text is a C1
// control, U+0080 to U+009F.
bool is_c1_character(std::string_view text, std::size_t length) {
  return length == 2 && static_cast<unsigned char>(text[0]) == 0xc2 &&
         is_c1_control(static_cast<unsigned char>(text[1]));
}

// Copies text, each byte raw only inside a well-formed UTF-8 character that
// is no control: every other byte (C0, DEL, C1 in either form, and each
// byte of a sequence that is not well formed) as an escape.
void append_escaped(std::string_view text, bool in_quotes, std::string* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || (in_quotes && c == '"')) {
      *out += '\\';
      *out += c;
    } else if (c == '\n') {
      *out += "\\n";
    } else if (c == '\r') {
      *out += "\\r";
    } else if (c == '\t') {
      *out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      append_hex(byte, out);
    } else if (byte < 0x80) {
      *out += c;
    } else {
      const std::size_t length = utf8_length(text.substr(i));
      if (length == 0) {
        // This byte alone: what follows it is looked at afresh, so that a
        // control after a lead byte without its continuation is escaped.
        append_hex(byte, out);
      } else if (is_c1_character(text.substr(i), length)) {
        append_hex(byte, out);
        append_hex(static_cast<unsigned char>(text[i + 1]), out);
        ++i;
      } else {
        out->append(text.substr(i, length));
        i += length - 1;
      }
    }
  }
}

}  // namespace

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(text, false, &out);
  return out;
}

std::string quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  append_escaped(text, true, &out);
  out += '"';
  return out;
}
