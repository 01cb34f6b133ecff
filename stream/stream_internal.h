// SPDX-License-Identifier: MIT
// Machinery shared by the stream operations; not for callers of streams.
#pragma once

#include <cstdint>

#include "platform/os2.h"
#include "stream/process_streams.h"
#include "stream/stream.h"

// The list of open streams, newest first.
Stream* open_streams_newest();
void open_streams_link(Stream* stream);
void open_streams_unlink(Stream* stream);
bool open_streams_contains(const Stream* stream);
// Sets the buffering and the not-a-disk-file marker from DosQueryHType.
void stream_classify_handle(Stream* stream);
// Unlinks an opened stream and frees it with its buffer and name.
void stream_release(Stream* stream);

// The one area every refill is read into before it reaches a stream buffer
// (obtained and released through process_streams.h).
unsigned char* transfer_area();

// The bytes a stream's buffer takes: a text stream that writes stores each
// LF as CR LF, so its buffer_size characters may need twice as many.
inline std::uint32_t stream_buffer_bytes(const Stream* stream) {
  const bool writes = (stream->access & (kAccessWrite | kAccessUpdate)) != 0;
  return stream->text_mode != 0 && writes ? 2 * stream->buffer_size
                                          : stream->buffer_size;
}

// Direction changes. Each returns false, with the error indicator set, when
// the rules refuse the change; a read after a write is refused, not flushed.
bool stream_to_read(Stream* stream);
bool stream_to_write(Stream* stream);

// Refills an empty buffer through the transfer area, by the binary or text
// input rules. Returns the bytes now unread in the buffer; 0 means nothing
// came, with the end-of-data or error indicator set.
std::uint32_t stream_refill(Stream* stream);

// Writes out the bytes waiting, as they are stored, in two requests at most:
// a text stream's complete lines (lines_size bytes), then the rest. An empty
// part makes no request. Leaves the buffer as it was. Returns false with the
// error indicator set when the handle did not take them all.
bool stream_write_out(Stream* stream);
// Writes out only the complete lines, in one request when there are any.
bool stream_write_out_lines(Stream* stream);

// Flush and close without the interrupt guard, for operations that already
// hold it and for the close-all at process end.
int stream_flush_unguarded(Stream* stream);
int stream_close_unguarded(Stream* stream);
