// SPDX-License-Identifier: MIT
#include "stream/stream_internal.h"

void streams_release_all() {
  Stream* stream = open_streams_newest();
  while (stream != nullptr) {
    Stream* older = stream->next;
    if ((stream->markers & kStandardStream) != 0) {
      open_streams_unlink(stream);  // Static: only its buffer is owned.
    } else {
      stream_release(stream);
    }
    stream = older;
  }
  standard_streams_release();
  transfer_area_release();
}
