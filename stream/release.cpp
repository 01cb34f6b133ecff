// SPDX-License-Identifier: MIT
#include "stream/stream_internal.h"

void stream_release(Stream* stream) {
  open_streams_unlink(stream);
  delete[] stream->buffer;
  delete[] stream->name;
  delete stream;
}
