// SPDX-License-Identifier: MIT
// Text from outside (a setting's value, a path) made fit for a one-line
// message: no byte of it may end the line or reach the terminal as a
// control.
#pragma once

#include <string>
#include <string_view>

// The text with every byte that is not part of a well-formed UTF-8
// character (by Unicode's table of well-formed byte sequences: no overlong
// form, no surrogate, nothing above U+10FFFF), and every control (0x00 to
// 0x1f, 0x7f, and the C1 controls U+0080 to U+009F, in their UTF-8 form
// 0xc2 0x80 to 0xc2 0x9f or as bare bytes), written as an escape: \n, \r,
// \t, or \xNN for each byte; a backslash is doubled, so that an escape
// cannot be told from the same characters typed. Every other character is
// kept whole.
std::string printable_text(std::string_view text);

// printable_text between double quotes, a double quote in it escaped too.
std::string quoted_text(std::string_view text);
