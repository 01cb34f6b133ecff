// SPDX-License-Identifier: MIT
// Text writes to a standard stream, shared by the line and formatted writes.
// The buffer holds the text as the handle takes it: each LF is stored as
// CR LF as it comes in.
#pragma once

#include <cstddef>

#include "stream/stream.h"

// Stores n characters in the stream's buffer, writing the buffer out when it
// fills (at buffer_size characters) and, under line buffering, up to the
// last line feed the characters bring. On a failed write-out the pending
// bytes are dropped and the error indicator is set. Returns false when
// anything failed or was refused.
bool text_write(Stream* stream, const char* text, std::size_t n);

// A text made in the buffer itself, after the pending bytes, rather than
// made elsewhere and copied in: where it starts, and how many characters it
// may hold. The buffer has room for each of them to be a line end.
struct TextRoom {
  unsigned char* first;
  std::size_t characters;
};

// The room of a stream that the rules let write now; false, with the error
// indicator set, when they refuse the write.
bool text_room(Stream* stream, TextRoom* room);

// A text made at the room's first place, as text_write would have stored it.
struct MadeText {
  std::size_t characters;
  // What it takes in the buffer, each line end as CR LF.
  std::size_t bytes;
  // Its bytes up to and including its last CR LF, 0 when it holds none.
  std::size_t lines_size;
};

// Takes the made text as written: under line buffering everything up to its
// last line end goes out. Returns false when that write-out failed.
bool text_made(Stream* stream, const MadeText& text);
