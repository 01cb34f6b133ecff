// SPDX-License-Identifier: MIT
#include "stream/stream_internal.h"

int stream_close_all() {
  Stream* stream = open_streams_newest();
  while (stream != nullptr) {
    Stream* older = stream->next;
    if ((stream->markers & kStandardStream) == 0 &&
        stream_close_unguarded(stream) != 0) {
      return -1;
    }
    stream = older;
  }
  return 0;
}
