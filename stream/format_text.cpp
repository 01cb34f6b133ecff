// SPDX-License-Identifier: MIT
#include "stream/format_text.h"

#include <algorithm>
#include <cstring>

namespace {

// Appends to the text, keeping count past its capacity.
struct TextSink {
  char* text;
  std::size_t capacity;
  std::size_t length;
};

void put(TextSink* sink, const char* characters, std::size_t n) {
  if (sink->length < sink->capacity) {
    std::memcpy(sink->text + sink->length, characters,
                std::min(n, sink->capacity - sink->length));
  }
  sink->length += n;
}

void put_hexadecimal(TextSink* sink, unsigned value) {
  char digits[2 * sizeof value];
  char* first = digits + sizeof digits;
  do {
    *--first = "0123456789abcdef"[value % 16];
    value /= 16;
  } while (value != 0);
  put(sink, first, static_cast<std::size_t>(digits + sizeof digits - first));
}

}  // namespace

long format_text(char* text, std::size_t capacity, const char* format,
                 va_list values) {
  TextSink sink{text, capacity, 0};
  const char* at = format;
  for (;;) {
    const char* end = std::strchr(at, '%');
    if (end == nullptr) {
      put(&sink, at, std::strlen(at));
      return static_cast<long>(sink.length);
    }
    put(&sink, at, static_cast<std::size_t>(end - at));
    switch (end[1]) {
      case 'x':
        put_hexadecimal(&sink, va_arg(values, unsigned));
        break;
      case 's': {
        const char* string = va_arg(values, const char*);
        put(&sink, string, std::strlen(string));
        break;
      }
      case '%':
        put(&sink, "%", 1);
        break;
      default:  // Another conversion, or a lone % at the end.
        return -1;
    }
    at = end + 2;
  }
}
