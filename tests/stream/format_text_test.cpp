// SPDX-License-Identifier: MIT
// The text a formatted write produces: the conversions the console's texts
// use, the length past a short buffer, and every other conversion refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>

#include "stream/format_text.h"

namespace {

struct Formatted {
  long length;
  std::string text;  // What was stored: at most the capacity.
};

Formatted format(std::size_t capacity, const char* format, ...) {
  std::string text(capacity, '\0');
  va_list values;
  va_start(values, format);
  const long length = format_text(text.data(), capacity, format, values);
  va_end(values);
  if (length >= 0) {
    text.resize(std::min(capacity, static_cast<std::size_t>(length)));
  }
  return {length, text};
}

TEST(FormatText, HexadecimalIsLowercaseWithoutPrefixSignOrPadding) {
  const struct {
    unsigned value;
    const char* text;
  } rows[] = {{0x00U, "echo read: 0\n"},
              {0x0fU, "echo read: f\n"},
              {0x7fU, "echo read: 7f\n"},
              {0xffU, "echo read: ff\n"},
              {0x100U, "echo read: 100\n"},
              {0xabcdU, "echo read: abcd\n"},
              {0xffffffffU, "echo read: ffffffff\n"}};
  for (const auto& row : rows) {
    const Formatted made = format(64, "echo read: %x\n", row.value);
    EXPECT_EQ(made.text, row.text) << row.value;
    EXPECT_EQ(made.length, static_cast<long>(made.text.size())) << row.value;
  }
}

TEST(FormatText, StringsAndPercentSignsAreCopied) {
  const Formatted made = format(64, "%s: 100%% 0x%x%s", "echo", 0xffU, "");
  EXPECT_EQ(made.text, "echo: 100% 0xff");
  EXPECT_EQ(made.length, 15);
}

TEST(FormatText, ATextLongerThanTheBufferGivesItsWholeLengthAndItsStart) {
  const Formatted made = format(4, "echo write 0x%x: ok\n", 0xffU);
  EXPECT_EQ(made.length, 20);
  EXPECT_EQ(made.text, "echo");
}

TEST(FormatText, AnyOtherConversionIsRefused) {
  for (const char* refused : {"%d", "%u", "%02x", "%lx", "%X", "%c", "a %"}) {
    EXPECT_EQ(format(64, refused, 1U).length, -1) << refused;
  }
}

}  // namespace
