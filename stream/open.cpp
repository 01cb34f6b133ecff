// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <new>

#include "stream/interrupt_guard.h"
#include "stream/stream_internal.h"

namespace {

constexpr ULONG kHandleLimitStep = 64;

struct OpenMode {
  std::uint32_t access;
  std::uint8_t text_mode;
  ULONG open_flags;
  ULONG open_mode;
};

// An access letter, then "b" and "+" in either order, each at most once.
bool parse_mode(const char* mode, OpenMode* parsed) {
  if (mode == nullptr) {
    return false;
  }
  ULONG os2_access = 0;
  switch (*mode) {
    case 'r':
      parsed->access = kAccessRead;
      parsed->open_flags = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
      os2_access = OPEN_ACCESS_READONLY;
      break;
    case 'w':
      parsed->access = kAccessWrite;
      parsed->open_flags =
          OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
      os2_access = OPEN_ACCESS_WRITEONLY;
      break;
    default:
      return false;
  }
  bool binary = false;
  bool update = false;
  for (const char* c = mode + 1; *c != '\0'; ++c) {
    if (*c == 'b' && !binary) {
      binary = true;
    } else if (*c == '+' && !update) {
      update = true;
    } else {
      return false;
    }
  }
  if (update) {
    parsed->access |= kAccessUpdate;
    os2_access = OPEN_ACCESS_READWRITE;
  }
  parsed->text_mode = binary ? 0 : 1;
  parsed->open_mode = OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NOINHERIT |
                      OPEN_SHARE_DENYWRITE | os2_access;
  return true;
}

bool is_trailing_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

char* copy_without_trailing_space(const char* name) {
  std::size_t length = std::strlen(name);
  while (length > 0 && is_trailing_space(name[length - 1])) {
    --length;
  }
  auto* copy = new (std::nothrow) char[length + 1];
  if (copy != nullptr) {
    std::memcpy(copy, name, length);
    copy[length] = '\0';
  }
  return copy;
}

Stream* new_stream(char* name, const OpenMode& mode) {
  Stream* stream = new (std::nothrow) Stream{};
  if (stream == nullptr) {
    return nullptr;
  }
  stream->buffering = Buffering::full;
  stream->buffer_size = kStreamBufferSize;
  stream->held_back = kNoHeldBack;
  stream->access = mode.access;
  stream->text_mode = mode.text_mode;
  stream->last_operation = LastOperation::none;
  stream->name = name;
  open_streams_link(stream);
  return stream;
}

Stream* release(Stream* stream) {
  stream_release(stream);
  return nullptr;
}

// The platform's full name for the stored name, with forward slashes made
// backslashes, replaces the stored copy.
bool expand_name(Stream* stream) {
  if (std::strlen(stream->name) >= CCHMAXPATH) {
    return false;
  }
  auto* full = new (std::nothrow) char[CCHMAXPATH]{};
  if (full == nullptr) {
    return false;
  }
  if (DosQueryPathInfo(stream->name, FIL_QUERYFULLNAME, full, CCHMAXPATH) !=
      NO_ERROR) {
    delete[] full;
    return false;
  }
  full[CCHMAXPATH - 1] = '\0';
  std::replace(full, full + std::strlen(full), '/', '\\');
  delete[] stream->name;
  stream->name = full;
  return true;
}

APIRET open_handle(Stream* stream, const OpenMode& mode) {
  ULONG action = 0;
  APIRET rc = DosOpen(stream->name, &stream->handle, &action, 0, FILE_NORMAL,
                      mode.open_flags, mode.open_mode, nullptr);
  if (rc == ERROR_TOO_MANY_OPEN_FILES) {
    LONG change = kHandleLimitStep;
    ULONG maximum = 0;
    if (DosSetRelMaxFH(&change, &maximum) != NO_ERROR) {
      return rc;
    }
    rc = DosOpen(stream->name, &stream->handle, &action, 0, FILE_NORMAL,
                 mode.open_flags, mode.open_mode, nullptr);
  }
  return rc;
}

Stream* open_unguarded(const char* name, const char* mode) {
  OpenMode parsed{};
  if (name == nullptr || *name == '\0' || !parse_mode(mode, &parsed)) {
    return nullptr;
  }
  char* copy = copy_without_trailing_space(name);
  if (copy == nullptr) {
    return nullptr;
  }
  Stream* stream = new_stream(copy, parsed);
  if (stream == nullptr) {
    delete[] copy;
    return nullptr;
  }
  if (!expand_name(stream) || open_handle(stream, parsed) != NO_ERROR) {
    return release(stream);
  }
  stream_classify_handle(stream);
  // A failure after DosOpen makes no further request: the handle stays with
  // the process, which releases it when it ends.
  if ((stream->markers & kNotDiskFile) == 0 &&
      DosSetFilePtr(stream->handle, 0, FILE_BEGIN, &stream->file_position) !=
          NO_ERROR) {
    return release(stream);
  }
  stream->buffer =
      new (std::nothrow) unsigned char[stream_buffer_bytes(stream)];
  if (stream->buffer == nullptr) {
    return release(stream);
  }
  stream->position = stream->buffer;
  stream->count = 0;
  return stream;
}

}  // namespace

Stream* stream_open(const char* name, const char* mode) {
  return guarded([&] { return open_unguarded(name, mode); });
}

bool stream_on_device(const Stream* stream) {
  return (stream->markers & kNotDiskFile) != 0 &&
         stream->buffering == Buffering::line;
}
