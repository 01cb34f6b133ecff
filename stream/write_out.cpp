// SPDX-License-Identifier: MIT
#include "stream/stream_internal.h"

namespace {

// What the handle took of the request in hand, which DosWrite always
// sets. Each request is looked at as soon as it returns, before another is
// made, so one count serves them all and no frame keeps one.
ULONG written = 0;

bool send(Stream* stream, const unsigned char* bytes, ULONG n) {
  if (n == 0) {
    return true;
  }
  if (DosWrite(stream->handle, bytes, n, &written) != NO_ERROR ||
      written != n) {
    stream->indicators |= kError;
    return false;
  }
  return true;
}

}  // namespace

// The buffer already holds what the handle takes (a text stream stored its
// line ends as CR LF): complete lines reach the handle on their own, ahead
// of the text after the last one. A binary stream keeps no lines, so its
// bytes go in one request.
bool stream_write_out(Stream* stream) {
  const ULONG lines = stream->lines_size;
  const auto waiting = static_cast<ULONG>(stream->position - stream->buffer);
  return send(stream, stream->buffer, lines) &&
         send(stream, stream->buffer + lines, waiting - lines);
}

bool stream_write_out_lines(Stream* stream) {
  return send(stream, stream->buffer, stream->lines_size);
}
