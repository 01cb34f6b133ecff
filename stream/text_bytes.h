// SPDX-License-Identifier: MIT
// The bytes that text streams treat apart: a line ends in LF, which the
// handle's text holds as CR LF, and Ctrl+Z ends the text.
#pragma once

inline constexpr unsigned char kCr = 0x0D;
inline constexpr unsigned char kLf = 0x0A;
inline constexpr unsigned char kCtrlZ = 0x1A;
