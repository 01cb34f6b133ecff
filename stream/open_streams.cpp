// SPDX-License-Identifier: MIT
#include "stream/stream_internal.h"

namespace {
Stream* newest = nullptr;
}

Stream* open_streams_newest() { return newest; }

void open_streams_link(Stream* stream) {
  stream->previous = nullptr;
  stream->next = newest;
  if (newest != nullptr) {
    newest->previous = stream;
  }
  newest = stream;
}

void open_streams_unlink(Stream* stream) {
  if (stream->previous != nullptr) {
    stream->previous->next = stream->next;
  } else if (newest == stream) {
    newest = stream->next;
  }
  if (stream->next != nullptr) {
    stream->next->previous = stream->previous;
  }
  stream->next = nullptr;
  stream->previous = nullptr;
}

bool open_streams_contains(const Stream* stream) {
  for (const Stream* s = newest; s != nullptr; s = s->next) {
    if (s == stream) {
      return true;
    }
  }
  return false;
}
