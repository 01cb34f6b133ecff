// SPDX-License-Identifier: MIT
#include <cstring>

#include "stream/stream_internal.h"
#include "stream/text_bytes.h"

namespace {

bool send(Stream* stream, const unsigned char* bytes, ULONG n) {
  if (n == 0) {
    return true;
  }
  ULONG written = 0;
  if (DosWrite(stream->handle, bytes, n, &written) != NO_ERROR ||
      written != n) {
    stream->indicators |= kError;
    return false;
  }
  return true;
}

// LF becomes CR LF in the transfer area, which holds twice a full buffer.
// The text between line feeds moves in one piece. Returns the size of the
// translated text; *lines_size is the size of its part up to and including
// the last line feed's CR LF (0 without a line feed).
ULONG translate(const unsigned char* from, const unsigned char* end,
                unsigned char* out, ULONG* lines_size) {
  unsigned char* start = out;
  *lines_size = 0;
  while (from != end) {
    const auto left = static_cast<std::size_t>(end - from);
    const auto* lf =
        static_cast<const unsigned char*>(std::memchr(from, kLf, left));
    const std::size_t run =
        lf == nullptr ? left : static_cast<std::size_t>(lf - from);
    // Line feeds together, as after an echo its prompt's, leave no run.
    if (run != 0) {
      std::memcpy(out, from, run);
      out += run;
    }
    if (lf == nullptr) {
      break;
    }
    *out++ = kCr;
    *out++ = kLf;
    *lines_size = static_cast<ULONG>(out - start);
    from = lf + 1;
  }
  return static_cast<ULONG>(out - start);
}

// Two requests at most: the text up to and including its last line feed,
// then the rest, so that complete lines reach the handle on their own.
bool text_write_out(Stream* stream, std::uint32_t n) {
  unsigned char* area = transfer_area();
  ULONG lines_size = 0;
  const ULONG size =
      translate(stream->buffer, stream->buffer + n, area, &lines_size);
  if (lines_size != 0 && lines_size != size) {
    if (!send(stream, area, lines_size)) {
      return false;
    }
    return send(stream, area + lines_size, size - lines_size);
  }
  return send(stream, area, size);
}

}  // namespace

bool stream_write_out(Stream* stream, std::uint32_t n) {
  if (stream->text_mode != 0) {
    return text_write_out(stream, n);
  }
  return send(stream, stream->buffer, n);
}
