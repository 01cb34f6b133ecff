// SPDX-License-Identifier: MIT
#include <initializer_list>
#include <new>

#include "stream/console_text.h"
#include "stream/stream_internal.h"

namespace {

Stream input{};
Stream output{};
Stream error_output{};

void set_up(Stream* stream, HFILE handle, std::uint32_t access,
            Buffering buffering) {
  *stream = Stream{};
  stream->handle = handle;
  stream->access = access;
  stream->buffering = buffering;
  stream->buffer_size = kStreamBufferSize;
  stream->held_back = kNoHeldBack;
  stream->text_mode = 1;
  stream->markers = kStandardStream;
  stream->last_operation = LastOperation::none;
}

}  // namespace

Stream* standard_input() { return &input; }
Stream* standard_output() { return &output; }
Stream* standard_error() { return &error_output; }

int standard_streams_setup() {
  set_up(&input, kStandardInputHandle, kAccessRead, Buffering::full);
  set_up(&output, kStandardOutputHandle, kAccessWrite, Buffering::full);
  set_up(&error_output, kStandardErrorHandle, kAccessWrite, Buffering::line);
  Stream* const streams[] = {&input, &output, &error_output};
  for (Stream* stream : streams) {
    stream_classify_handle(stream);
  }
  for (Stream* stream : streams) {
    // Room past the buffer for the copy of a console format's parts.
    stream->buffer =
        new (std::nothrow) unsigned char[stream_buffer_bytes(stream) +
                                         kMadeTextSlack];
    if (stream->buffer == nullptr) {
      standard_streams_release();
      return -1;
    }
    stream->position = stream->buffer;
  }
  for (Stream* stream : streams) {
    open_streams_link(stream);
  }
  return 0;
}

void standard_streams_release() {
  for (Stream* stream : {&input, &output, &error_output}) {
    if (open_streams_contains(stream)) {
      open_streams_unlink(stream);
    }
    delete[] stream->buffer;
    stream->buffer = nullptr;
    stream->position = nullptr;
    stream->count = 0;
  }
}
