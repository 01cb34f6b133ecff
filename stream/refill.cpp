// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>

#include "stream/interrupt_guard.h"
#include "stream/stream_internal.h"
#include "stream/text_bytes.h"

namespace {

ULONG request_size(const Stream* stream) {
  return std::min(stream->buffer_size, kTransferAreaSize);
}

std::uint32_t nothing_came(Stream* stream, std::uint8_t indicator) {
  stream->indicators |= indicator;
  return 0;
}

// The read counts straight into the stream's count: a count kept in this
// frame, whose address the read takes, is one the hardened build would
// guard on every refill.
std::uint32_t binary_refill(Stream* stream) {
  if (interruptible_read(stream->handle, transfer_area(), request_size(stream),
                         &stream->count) != NO_ERROR) {
    stream->count = 0;  // Whatever a failed read counted, nothing came.
    return nothing_came(stream, kError);
  }
  if (stream->count == 0) {
    return nothing_came(stream, kEndOfData);
  }
  const unsigned char* area = transfer_area();
  // A port's answer is mostly its one status byte.
  if (stream->count == 1) {
    stream->buffer[0] = area[0];
  } else {
    std::memcpy(stream->buffer, area, stream->count);
  }
  return stream->count;
}

bool move_back_one(Stream* stream) {
  return DosSetFilePtr(stream->handle, -1, FILE_CURRENT,
                       &stream->file_position) == NO_ERROR;
}

// A disk file's Ctrl+Z ends the text only as the file's last byte. Drops it
// from `raw` when it is, and leaves the file so that the next read finds it
// alone. Returns false when a request failed.
bool trim_final_ctrl_z(Stream* stream, unsigned char* area, ULONG& raw,
                       ULONG got, ULONG requested) {
  if (got == 0 || area[raw - 1] != kCtrlZ) {
    return true;
  }
  if (got == 1 && got < requested) {
    raw -= 1;  // The Ctrl+Z alone: the text has ended.
    return true;
  }
  if (got == requested) {
    ULONG more = 0;
    if (interruptible_read(stream->handle, area + raw, 1, &more) != NO_ERROR) {
      return false;
    }
    if (more == 1) {
      return move_back_one(stream);  // Not the last byte: plain data.
    }
  }
  raw -= 1;
  return move_back_one(stream);
}

// From a device or a pipe the first Ctrl+Z ends the text for good.
bool cut_at_ctrl_z(Stream* stream, const unsigned char* from,
                   const unsigned char* end, ULONG& raw,
                   const unsigned char* area) {
  const unsigned char* ctrl_z = std::find(from, end, kCtrlZ);
  if (ctrl_z == end) {
    return false;
  }
  raw = static_cast<ULONG>(ctrl_z - area);
  stream->markers |= kEndOfText;
  return true;
}

// CR LF becomes LF. A CR that ends the bytes is held back for the next
// refill when more may come, so that a pair split across reads still joins.
// The bytes between CRs move in one piece.
std::uint32_t translate_line_ends(Stream* stream, const unsigned char* raw,
                                  ULONG n, bool may_hold_back) {
  unsigned char* out = stream->buffer;
  const unsigned char* from = raw;
  const unsigned char* end = raw + n;
  while (from != end) {
    const auto left = static_cast<std::size_t>(end - from);
    const auto* cr =
        static_cast<const unsigned char*>(std::memchr(from, kCr, left));
    const std::size_t run =
        cr == nullptr ? left : static_cast<std::size_t>(cr - from);
    std::memcpy(out, from, run);
    out += run;
    if (cr == nullptr) {
      break;
    }
    if (cr + 1 == end) {
      if (may_hold_back) {
        stream->held_back = kCr;
      } else {
        *out++ = kCr;
      }
      break;
    }
    // The LF that follows starts the next run; a CR before anything else
    // stays.
    if (cr[1] != kLf) {
      *out++ = kCr;
    }
    from = cr + 1;
  }
  return static_cast<std::uint32_t>(out - stream->buffer);
}

std::uint32_t text_refill(Stream* stream) {
  if ((stream->markers & kEndOfText) != 0) {
    return nothing_came(stream, kEndOfData);
  }
  unsigned char* area = transfer_area();
  ULONG raw = 0;
  if (stream->held_back != kNoHeldBack) {
    area[raw++] = static_cast<unsigned char>(stream->held_back);
    stream->held_back = kNoHeldBack;
  }
  const ULONG offset = raw;
  const ULONG requested = request_size(stream) - offset;
  ULONG got = 0;
  if (interruptible_read(stream->handle, area + offset, requested, &got) !=
      NO_ERROR) {
    return nothing_came(stream, kError);
  }
  raw += got;
  const bool disk_file = (stream->markers & kNotDiskFile) == 0;
  bool ended = got == 0;
  if (disk_file) {
    if (!trim_final_ctrl_z(stream, area, raw, got, requested)) {
      return nothing_came(stream, kError);
    }
    ended = ended || raw < offset + got;
  } else {
    ended =
        ended || cut_at_ctrl_z(stream, area + offset, area + raw, raw, area);
  }
  if (!ended && raw == 1 && area[0] == kCr) {
    // A lone CR: one byte more decides whether it starts a line end.
    ULONG more = 0;
    if (interruptible_read(stream->handle, area + 1, 1, &more) != NO_ERROR) {
      return nothing_came(stream, kError);
    }
    if (more == 1 && !disk_file && area[1] == kCtrlZ) {
      stream->markers |= kEndOfText;
      more = 0;
    }
    raw += more;
    ended = more == 0;  // Then the CR stays as it is.
  }
  stream->count = translate_line_ends(stream, area, raw, !ended);
  if (stream->count == 0) {
    return nothing_came(stream, kEndOfData);
  }
  return stream->count;
}

}  // namespace

std::uint32_t stream_refill(Stream* stream) {
  stream->position = stream->buffer;
  stream->count = 0;
  return stream->text_mode != 0 ? text_refill(stream) : binary_refill(stream);
}
