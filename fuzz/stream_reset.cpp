// SPDX-License-Identifier: MIT
#include "fuzz/stream_reset.h"

#include "stream/console_text.h"
#include "stream/stream_internal.h"

void streams_reset_for_next_run() {
  Stream* stream = open_streams_newest();
  while (stream != nullptr) {
    Stream* older = stream->next;
    if ((stream->markers & kStandardStream) == 0) {
      stream_release(stream);
    }
    stream = older;
  }
  standard_streams_release();
  transfer_area_release();
}
