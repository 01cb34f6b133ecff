// SPDX-License-Identifier: MIT
// The buffered stream: one record per open stream, shared by the device
// stream on the port driver and by the three standard streams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os2.h"

// The standard handles every process owns.
inline constexpr HFILE kStandardInputHandle = 0;
inline constexpr HFILE kStandardOutputHandle = 1;
inline constexpr HFILE kStandardErrorHandle = 2;

// A stream's buffer holds this many of the program's characters.
inline constexpr std::uint32_t kStreamBufferSize = 4096;
// The one transfer area: every refill reads through it (no read request is
// larger than a stream's buffer or than the area; a text refill may read one
// byte past a buffer's worth). It holds twice kStreamBufferSize: start-up's
// request for it is part of every session's trace.
inline constexpr std::uint32_t kTransferAreaSize = 2 * kStreamBufferSize;

// Bits of Stream::indicators.
inline constexpr std::uint8_t kEndOfData = 0x01;
inline constexpr std::uint8_t kError = 0x02;

enum class LastOperation : std::uint8_t { none, read, write, flushed };

// Bits of Stream::access.
inline constexpr std::uint32_t kAccessRead = 0x01;
inline constexpr std::uint32_t kAccessWrite = 0x02;
inline constexpr std::uint32_t kAccessUpdate = 0x04;

enum class Buffering : std::uint32_t { full, line };

// Bits of Stream::markers.
inline constexpr std::uint32_t kStandardStream = 0x01;  // static, never closed
inline constexpr std::uint32_t kNotDiskFile = 0x02;     // never positioned
inline constexpr std::uint32_t kEndOfText = 0x04;       // Ctrl+Z seen

inline constexpr std::int16_t kNoHeldBack = -1;

struct Stream {
  // Reading: the next byte to hand out. Writing: the next free place.
  unsigned char* position;
  // Reading: bytes still unread in the buffer. Writing: the program's
  // characters waiting to go; a text stream stores each LF as the CR LF the
  // handle takes, so its bytes waiting run from buffer to position.
  std::uint32_t count;
  // Writing a text stream: the bytes waiting up to and including the last
  // CR LF stored, 0 when none; they go out ahead of the rest. Always 0 for
  // a binary stream.
  std::uint32_t lines_size;
  // kEndOfData and kError. Set only where a platform request returns (or a
  // direction rule refuses); once set they stay until the stream is closed.
  std::uint8_t indicators;
  std::uint32_t buffer_size;
  LastOperation last_operation;
  HFILE handle;
  // Links in the list of open streams, newest first.
  Stream* next;
  Stream* previous;
  // The expanded full name that was opened; owned. Null for standard streams.
  char* name;
  // Nonzero for a text stream: LF becomes CR LF on output, CR LF becomes LF
  // and Ctrl+Z ends the text on input.
  std::uint8_t text_mode;
  // A raw CR kept back by a text refill that ended on it, or kNoHeldBack.
  std::int16_t held_back;
  std::uint32_t access;
  Buffering buffering;
  std::uint32_t markers;
  // Where DosSetFilePtr last left the handle (disk files only).
  ULONG file_position;
  // stream_buffer_bytes() bytes, owned by the stream (static for standard
  // streams): buffer_size characters, which a text stream that writes may
  // store in up to twice as many bytes.
  unsigned char* buffer;
};

// The device byte channel. Open, read byte, write byte, flush and close
// each run under an interrupt guard of their own, from the first check of
// their arguments to their result (for open: the name's expansion, DosOpen
// and its retry, the classification, the positioning and the buffer), and
// report their outcome only through that result. Not guarded: the question
// stream_on_device asks of the record (it makes no request); the close of
// the remaining streams at process end, once the guards have stopped
// holding; and any operation whose guard the platform would not register,
// which then holds no signal back.

// mode: "r" or "w", then "b" and "+" in either order, each optional.
// Returns the new stream, or null when it cannot be opened.
Stream* stream_open(const char* name, const char* mode);
// The next byte, 0 to 255; -1 on failure or when no data comes.
int stream_read_byte(Stream* stream);
// Stores the low 8 bits of byte; returns them, 0 to 255, or -1 on failure.
int stream_write_byte(int byte, Stream* stream);
// 0, or -1 on failure.
int stream_flush(Stream* stream);
// 0, or -1 on failure (the stream then stays open).
int stream_close(Stream* stream);
// True when the stream sits on a character device rather than a disk file
// or a pipe.
bool stream_on_device(const Stream* stream);
