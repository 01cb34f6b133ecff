// SPDX-License-Identifier: MIT
#include "stream/interrupt_guard.h"
#include "stream/stream_internal.h"

namespace {

int read_byte_unguarded(Stream* stream) {
  if (!stream_to_read(stream)) {
    return -1;
  }
  if (stream->count == 0 && stream_refill(stream) == 0) {
    return -1;  // A failed read leaves the last operation as it was.
  }
  const int byte = *stream->position++;
  --stream->count;
  stream->last_operation = LastOperation::read;
  return byte;
}

}  // namespace

int stream_read_byte(Stream* stream) {
  return guarded([&] { return read_byte_unguarded(stream); });
}
