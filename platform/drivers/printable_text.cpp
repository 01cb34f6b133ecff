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

// The length of the whole UTF-8 character that starts text, 0 when no
// such character starts it (an ASCII byte, a lone or cut-off byte).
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
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
      return 0;
    }
  }
  return length;
}

void append_escaped(std::string_view text, bool in_quotes, std::string* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t length = utf8_length(text.substr(i));
    if (c == '\\' || (in_quotes && c == '"')) {
      *out += '\\';
      *out += c;
    } else if (c == '\n') {
      *out += "\\n";
    } else if (c == '\r') {
      *out += "\\r";
    } else if (c == '\t') {
      *out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f ||
               (length == 0 && is_c1_control(byte))) {
      append_hex(byte, out);
    } else if (length > 0) {
      // U+0080 to U+009F are the C1 controls again.
      const bool control =
          byte == 0xc2 &&
          is_c1_control(static_cast<unsigned char>(text[i + 1]));
      for (std::size_t k = 0; k < length; ++k) {
        if (control) {
          append_hex(static_cast<unsigned char>(text[i + k]), out);
        } else {
          *out += text[i + k];
        }
      }
      i += length - 1;
    } else {
      *out += c;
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
