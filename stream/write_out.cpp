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

// LF becomes CR LF in the transfer area, which holds twice a full buffer,
// up to and including the last line feed; the text between line feeds
// moves in one piece. Returns the size of the translated lines (0 without
// a line feed); *rest is where the text after the last line feed starts,
// which holds no line feed and so needs no translation.
ULONG translate_lines(const unsigned char* from, const unsigned char* end,
                      unsigned char* out, const unsigned char** rest) {
  unsigned char* start = out;
  while (from != end) {
    const auto* lf = static_cast<const unsigned char*>(
        std::memchr(from, kLf, static_cast<std::size_t>(end - from)));
    if (lf == nullptr) {
      break;
    }
    const auto run = static_cast<std::size_t>(lf - from);
    // Line feeds together, as after an echo its prompt's, leave no run.
    if (run != 0) {
      std::memcpy(out, from, run);
      out += run;
    }
    *out++ = kCr;
    *out++ = kLf;
    from = lf + 1;
  }
  *rest = from;
  return static_cast<ULONG>(out - start);
}

// Two requests at most: the text up to and including its last line feed,
// then the rest, so that complete lines reach the handle on their own. The
// rest goes from the buffer itself.
bool text_write_out(Stream* stream, std::uint32_t n) {
  unsigned char* area = transfer_area();
  const unsigned char* end = stream->buffer + n;
  const unsigned char* rest = end;
  const ULONG lines_size = translate_lines(stream->buffer, end, area, &rest);
  if (!send(stream, area, lines_size)) {
    return false;
  }
  return send(stream, rest, static_cast<ULONG>(end - rest));
}

}  // namespace

bool stream_write_out(Stream* stream, std::uint32_t n) {
  if (stream->text_mode != 0) {
    return text_write_out(stream, n);
  }
  return send(stream, stream->buffer, n);
}
