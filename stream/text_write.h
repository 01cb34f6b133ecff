// SPDX-License-Identifier: MIT
// Text writes to a standard stream, shared by the line and formatted writes.
#pragma once

#include <cstddef>

#include "stream/stream.h"

// Stores n characters in the stream's buffer, writing the buffer out when it
// fills and, under line buffering, up to the last line feed the characters
// bring. On a failed write-out the pending bytes are dropped and the error
// indicator is set. Returns false when anything failed or was refused.
bool text_write(Stream* stream, const char* text, std::size_t n);
