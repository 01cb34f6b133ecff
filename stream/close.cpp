// SPDX-License-Identifier: MIT
#include "stream/interrupt_guard.h"
#include "stream/stream_internal.h"

int stream_close_unguarded(Stream* stream) {
  // The standard streams are static records that live as long as the
  // process.
  if (stream == nullptr || !open_streams_contains(stream) ||
      (stream->markers & kStandardStream) != 0) {
    return -1;
  }
  // A byte the handle refused keeps the stream open: closing it would
  // report the lost byte as a clean close.
  if (stream->last_operation == LastOperation::write &&
      stream_flush_unguarded(stream) != 0) {
    return -1;
  }
  if (DosClose(stream->handle) != NO_ERROR) {
    stream->indicators |= kError;
    return -1;
  }
  stream_release(stream);
  return 0;
}

int stream_close(Stream* stream) {
  return guarded([&] { return stream_close_unguarded(stream); });
}
