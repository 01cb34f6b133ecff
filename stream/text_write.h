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

// A text made in the buffer itself, after the pending bytes, rather than
// made elsewhere and copied in: the room it may take, from first up to end.
struct TextRoom {
  unsigned char* first;
  unsigned char* end;
};

// The room of a stream that the rules let write now; false, with the error
// indicator set, when they refuse the write.
bool text_room(Stream* stream, TextRoom* room);

// Takes the n characters made at the room's first place as written, as
// text_write would have stored them. after_lf is the place after their last
// line feed, or null when they hold none: under line buffering everything up
// to there goes out. Returns false when that write-out failed.
bool text_made(Stream* stream, std::size_t n, const unsigned char* after_lf);
