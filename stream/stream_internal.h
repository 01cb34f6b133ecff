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

// The one area every refill is read into before it reaches a stream buffer,
// and every text write out translates into before it goes to the handle
// (obtained and released through process_streams.h).
unsigned char* transfer_area();

// Direction changes. Each returns false, with the error indicator set, when
// the rules refuse the change; a read after a write is refused, not flushed.
bool stream_to_read(Stream* stream);
bool stream_to_write(Stream* stream);

// Refills an empty buffer through the transfer area, by the binary or text
// input rules. Returns the bytes now unread in the buffer; 0 means nothing
// came, with the end-of-data or error indicator set.
std::uint32_t stream_refill(Stream* stream);

// Writes out the first n buffered bytes (text streams translate LF to CR LF
// on the way). 0 bytes makes no request. Returns false with the error
// indicator set when the handle did not take them all.
bool stream_write_out(Stream* stream, std::uint32_t n);

// Flush and close without the interrupt guard, for operations that already
// hold it and for the close-all at process end.
int stream_flush_unguarded(Stream* stream);
int stream_close_unguarded(Stream* stream);
