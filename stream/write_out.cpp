// SPDX-License-Identifier: MIT
#include <algorithm>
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
// The text between line feeds moves in one piece.
ULONG translate(const unsigned char* from, const unsigned char* end,
                unsigned char* out) {
  unsigned char* start = out;
  while (from != end) {
    const auto left = static_cast<std::size_t>(end - from);
    const auto* lf =
        static_cast<const unsigned char*>(std::memchr(from, kLf, left));
    const std::size_t run =
        lf == nullptr ? left : static_cast<std::size_t>(lf - from);
    std::memcpy(out, from, run);
    out += run;
    if (lf == nullptr) {
      break;
    }
    *out++ = kCr;
    *out++ = kLf;
    from = lf + 1;
  }
  return static_cast<ULONG>(out - start);
}

// Two requests at most: the text up to and including its last line feed,
// then the rest, so that complete lines reach the handle on their own.
bool text_write_out(Stream* stream, std::uint32_t n) {
  const unsigned char* begin = stream->buffer;
  const unsigned char* end = begin + n;
  const unsigned char* last_lf =
      std::find(std::make_reverse_iterator(end),
                std::make_reverse_iterator(begin), kLf)
          .base();
  unsigned char* area = transfer_area();
  if (last_lf != begin && last_lf != end) {
    if (!send(stream, area, translate(begin, last_lf, area))) {
      return false;
    }
    begin = last_lf;
  }
  return send(stream, area, translate(begin, end, area));
}

}  // namespace

bool stream_write_out(Stream* stream, std::uint32_t n) {
  if (stream->text_mode != 0) {
    return text_write_out(stream, n);
  }
  return send(stream, stream->buffer, n);
}
