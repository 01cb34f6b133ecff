// SPDX-License-Identifier: MIT
#include "stream/stream_internal.h"

// A character device (the console, a port) gets line buffering so that
// every line reaches it at once; a pipe is only marked as never positioned,
// keeping its buffering; a failed query leaves the stream a disk file.
void stream_classify_handle(Stream* stream) {
  ULONG type = 0;
  ULONG attribute = 0;
  if (DosQueryHType(stream->handle, &type, &attribute) != NO_ERROR) {
    return;
  }
  const ULONG kind = type & 0xFF;
  if (kind != HANDTYPE_FILE) {
    stream->markers |= kNotDiskFile;
  }
  if (kind == HANDTYPE_DEVICE) {
    stream->buffering = Buffering::line;
  }
}
