// SPDX-License-Identifier: MIT
#include "stream/interrupt_guard.h"
#include "stream/stream_internal.h"
#include "stream/text_bytes.h"

namespace {

void discard(Stream* stream) {
  stream->position = stream->buffer;
  stream->count = 0;
  stream->lines_size = 0;
}

// Unread bytes of a disk file go back to the file, so that whoever reads
// the handle next finds them; a text stream's LFs stood for CR LF there.
// A device or a pipe takes nothing back.
bool give_back_unread(Stream* stream) {
  if ((stream->markers & kNotDiskFile) != 0) {
    return true;
  }
  LONG unread = static_cast<LONG>(stream->count);
  if (stream->held_back != kNoHeldBack) {
    ++unread;
  }
  if (stream->text_mode != 0) {
    for (std::uint32_t i = 0; i < stream->count; ++i) {
      unread += stream->position[i] == kLf ? 1 : 0;
    }
  }
  return unread == 0 || DosSetFilePtr(stream->handle, -unread, FILE_CURRENT,
                                      &stream->file_position) == NO_ERROR;
}

int flush_after_read(Stream* stream) {
  if (!give_back_unread(stream)) {
    return -1;  // Nothing dropped: the buffer is still the file's.
  }
  discard(stream);
  stream->held_back = kNoHeldBack;
  stream->last_operation = LastOperation::flushed;
  return 0;
}

int flush_after_write(Stream* stream) {
  const bool written = stream_write_out(stream);
  discard(stream);
  if (!written) {
    return -1;
  }
  stream->last_operation = LastOperation::flushed;
  return 0;
}

}  // namespace

int stream_flush_unguarded(Stream* stream) {
  if ((stream->indicators & kError) != 0) {
    return -1;
  }
  // A flush follows a write far most often: standard output's before each
  // line read, the device's after each byte written.
  if (stream->last_operation == LastOperation::write) {
    return flush_after_write(stream);
  }
  if (stream->last_operation == LastOperation::read) {
    return flush_after_read(stream);
  }
  // Nothing done yet, or nothing since the last flush: nothing waits.
  stream->last_operation = LastOperation::flushed;
  return 0;
}

int stream_flush(Stream* stream) {
  return guarded([&] { return stream_flush_unguarded(stream); });
}
