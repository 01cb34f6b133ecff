// SPDX-License-Identifier: MIT
#include <cstring>

#include "stream/console_text.h"
#include "stream/interrupt_guard.h"
#include "stream/text_write.h"

namespace {

int line_write_unguarded(const char* text) {
  Stream* out = standard_output();
  if ((out->indicators & kError) != 0) {
    return -1;
  }
  const std::size_t length = std::strlen(text);
  if (length > 0 && !text_write(out, text, length)) {
    return -1;
  }
  // The line feed is added whatever the text ends with.
  if (!text_write(out, "\n", 1)) {
    return -1;
  }
  return static_cast<int>(length + 1);
}

}  // namespace

int console_line_write(const char* text) {
  return guarded([&] { return line_write_unguarded(text); });
}
