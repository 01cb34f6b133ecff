// SPDX-License-Identifier: MIT
// The text of a formatted write, produced from its format and values.
#pragma once

#include <cstdarg>
#include <cstddef>

// The conversions the console's texts use, and nothing more:
//   %x  the next value, an unsigned int, in lowercase hexadecimal without
//       prefix, sign or padding (0 is "0");
//   %s  the next value, a zero-ended string;
//   %%  one percent sign.
// Stores at most capacity characters of the text in text, with no ending
// zero, and returns the length of the whole text, which may exceed
// capacity. Returns -1, having stored nothing of use, when the format holds
// any other conversion.
long format_text(char* text, std::size_t capacity, const char* format,
                 va_list values);
