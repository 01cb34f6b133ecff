// SPDX-License-Identifier: MIT
// The small pieces of text handling that the host settings and the
// drivers' own options share.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drivers/printable_text.h"

// A value in a message, quoted with its control bytes escaped, so that the
// message stays one line whatever the environment held.
inline std::string quoted(std::string_view text) { return quoted_text(text); }

// Whole text as a number in `base`, no sign, no blanks.
inline bool parse_number(std::string_view text, int base,
                         unsigned long* value) {
  if (text.empty()) {
    return false;
  }
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, *value, base);
  return error == std::errc() && stop == end;
}

inline std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t comma = text.find(',');
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(comma + 1);
  }
}
