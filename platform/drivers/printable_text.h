// SPDX-License-Identifier: MIT
// Text from outside (a setting's value, a path) made fit for a one-line
// message: no byte of it may end the line or reach the terminal as a
// control.
#pragma once

#include <string>
#include <string_view>

// The text with each control byte (0x00 to 0x1f, 0x7f, and the C1
// controls 0x80 to 0x9f, alone or in their UTF-8 form 0xc2 0x80 to 0xc2
// 0x9f) written as an escape: \n, \r, \t, or \xNN; a backslash is
// doubled, so that an escape cannot be told from the same characters
// typed. Every other byte is kept, every other UTF-8 character whole.
std::string printable_text(std::string_view text);

// printable_text between double quotes, a double quote in it escaped too.
std::string quoted_text(std::string_view text);
