// SPDX-License-Identifier: MIT
// The standard streams and the four console operations the command loop
// talks to the operator through.
#pragma once

#include <cstddef>

#include "stream/console_format.h"
#include "stream/stream.h"

Stream* standard_input();
Stream* standard_output();
Stream* standard_error();

// Writes text and one line feed to standard output. Characters written, the
// line feed included, or -1.
int console_line_write(const char* text);
// Writes the formatted text to standard output: %x, %s and %% as
// stream/format_text.h makes them (the printf attribute checks the values
// against them). Characters produced, or -1, also for any other conversion.
int console_formatted_write(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// The formatted write of a console format (stream/console_format.h), its
// %x made from value: the same characters, written as
// console_formatted_write writes them.
int console_formatted_write(const ConsoleFormat& format, unsigned value = 0);
// Hands everything pending on standard output to its handle. 0, or -1.
int console_flush_output();
// Reads the next line of standard input into buffer (size bytes, at least
// 1), without its line feed and ended by a zero byte. A longer line keeps its
// first size - 1 characters and the rest is discarded. Returns buffer, or
// null at the end of input or when reading fails.
char* console_line_read(char* buffer, std::size_t size);
