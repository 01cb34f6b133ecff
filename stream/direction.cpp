// SPDX-License-Identifier: MIT
#include "stream/stream_internal.h"

namespace {
bool refuse(Stream* stream) {
  stream->indicators |= kError;
  return false;
}
}  // namespace

// A read directly after a write is refused rather than flushed: the caller
// must flush in between, so that a refused byte is never hidden by a read.
bool stream_to_read(Stream* stream) {
  if ((stream->indicators & kError) != 0 ||
      stream->last_operation == LastOperation::write ||
      (stream->access & (kAccessRead | kAccessUpdate)) == 0) {
    return refuse(stream);
  }
  return true;
}

// A write directly after a read is refused too, unless the read found no
// data: then nothing unread can be lost and the read buffer is discarded.
bool stream_to_write(Stream* stream) {
  if ((stream->indicators & kError) != 0 ||
      (stream->access & (kAccessWrite | kAccessUpdate)) == 0) {
    return refuse(stream);
  }
  if (stream->last_operation == LastOperation::read) {
    if ((stream->indicators & kEndOfData) == 0) {
      return refuse(stream);
    }
    stream->position = stream->buffer;
    stream->count = 0;
  }
  return true;
}
