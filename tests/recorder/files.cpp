// SPDX-License-Identifier: MIT
// Files and handles: DosOpen, DosRead, DosWrite, DosClose, DosQueryHType,
// DosSetFilePtr and DosSetRelMaxFH on the handles the test scripted or
// DosOpen opened.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/shared/handle_limit.h"
#include "platform/shared/request_text.h"
#include "tests/recorder/recorder_state.h"

namespace recording {
namespace {

// The open handle's state, or null when the handle is unknown.
HandleState* known_handle(HFILE handle) {
  auto found = recorder().handles.find(handle);
  if (found == recorder().handles.end() || !found->second.open) {
    return nullptr;
  }
  return &found->second;
}

HFILE lowest_free_handle() {
  HFILE handle = 3;
  while (known_handle(handle) != nullptr) {
    ++handle;
  }
  return handle;
}

APIRET serve_open(PCSZ name, PHFILE handle, PULONG action) {
  RecorderState& state = recorder();
  if (!state.open_rcs.empty()) {
    const APIRET rc = state.open_rcs.front();
    state.open_rcs.pop_front();
    if (rc != NO_ERROR) {
      return rc;
    }
  }
  OpenAnswer answer{NO_ERROR, lowest_free_handle(),
                    names_device(name) ? HANDTYPE_DEVICE : HANDTYPE_FILE};
  if (auto found = state.open_answers.find(name);
      found != state.open_answers.end()) {
    answer = found->second;
  }
  if (answer.rc != NO_ERROR) {
    return answer.rc;
  }
  HandleState& opened = state.handles[answer.handle];
  opened.open = true;
  opened.type = answer.type;
  opened.position = 0;
  *handle = answer.handle;
  // Nothing exists in the recorder's file system, so a file is always new.
  *action = (answer.type & 0xFF) == HANDTYPE_FILE ? FILE_CREATED : FILE_EXISTED;
  return NO_ERROR;
}

APIRET serve_read(HFILE handle, PVOID buffer, ULONG size, PULONG actual) {
  if (signal_arrives_during(Service::DosRead, handle)) {
    return ERROR_INTERRUPT;
  }
  HandleState* state = known_handle(handle);
  if (state == nullptr) {
    return ERROR_INVALID_HANDLE;
  }
  // A file's read never waits, so a dismissed signal cannot keep it waiting.
  if (recorder().dismissed_since_registration != 0 &&
      (state->type & 0xFF) != HANDTYPE_FILE) {
    return ERROR_INTERRUPT;
  }
  if (state->reads.empty()) {
    return NO_ERROR;
  }
  ReadAnswer& answer = state->reads.front();
  const auto n =
      static_cast<ULONG>(std::min<std::size_t>(answer.bytes.size(), size));
  if (n > 0) {  // An empty answer may have no storage to copy from.
    std::memcpy(buffer, answer.bytes.data(), n);
  }
  *actual = n;
  state->position += n;
  if (n < answer.bytes.size()) {
    answer.bytes.erase(answer.bytes.begin(), answer.bytes.begin() + n);
    return NO_ERROR;
  }
  const APIRET rc = answer.rc;
  state->reads.pop_front();
  return rc;
}

APIRET serve_write(HFILE handle, const VOID* buffer, ULONG size,
                   PULONG actual) {
  HandleState* state = known_handle(handle);
  if (state == nullptr) {
    return ERROR_INVALID_HANDLE;
  }
  WriteAnswer answer{NO_ERROR, kTakeAll};
  if (!state->writes.empty()) {
    answer = state->writes.front();
    state->writes.pop_front();
  }
  const ULONG taken = std::min(answer.taken, size);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  state->written.insert(state->written.end(), bytes, bytes + taken);
  state->position += taken;
  *actual = taken;
  return answer.rc;
}

APIRET serve_close(HFILE handle) {
  HandleState* state = known_handle(handle);
  if (state == nullptr) {
    return ERROR_INVALID_HANDLE;
  }
  state->open = false;
  return NO_ERROR;
}

APIRET serve_query_htype(HFILE handle, PULONG type) {
  const HandleState* state = known_handle(handle);
  if (state == nullptr) {
    return ERROR_INVALID_HANDLE;
  }
  *type = state->type;
  return NO_ERROR;
}

APIRET serve_set_file_ptr(HFILE handle, LONG offset, ULONG method,
                          PULONG position) {
  HandleState* state = known_handle(handle);
  if (state == nullptr) {
    return ERROR_INVALID_HANDLE;
  }
  if (state->file_pointer_rc) {
    return *state->file_pointer_rc;
  }
  if ((state->type & 0xFF) != HANDTYPE_FILE) {
    return ERROR_SEEK_ON_DEVICE;
  }
  std::int64_t base = 0;
  switch (method) {
    case FILE_BEGIN:
      break;
    case FILE_CURRENT:
      base = state->position;
      break;
    case FILE_END:
      base = static_cast<std::int64_t>(state->written.size());
      break;
    default:
      return ERROR_INVALID_FUNCTION;
  }
  const std::int64_t moved = base + offset;
  if (moved < 0) {
    return ERROR_NEGATIVE_SEEK;
  }
  state->position = static_cast<ULONG>(moved);
  *position = state->position;
  return NO_ERROR;
}

APIRET serve_set_rel_max_fh(LONG change, PULONG maximum) {
  RecorderState& state = recorder();
  ULONG lowest = 0;
  for (const auto& [handle, open] : state.handles) {
    if (open.open) {
      lowest = std::max<ULONG>(lowest, handle + 1);
    }
  }
  state.handle_limit = moved_handle_limit(state.handle_limit, change, lowest);
  *maximum = state.handle_limit;
  return NO_ERROR;
}

}  // namespace
}  // namespace recording

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
               ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode,
               PEAOP2 /*peaop2*/) {
  *phf = 0;
  *pulAction = 0;
  return recording::serve(
      Service::DosOpen,
      [&] { return recording::serve_open(pszFileName, phf, pulAction); },
      [&](APIRET rc) {
        return request_text::open(pszFileName, cbFile, ulAttribute, fsOpenFlags,
                                  fsOpenMode, rc, *phf, *pulAction);
      });
}

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
  *pcbActual = 0;
  return recording::serve(
      Service::DosRead,
      [&] { return recording::serve_read(hFile, pBuffer, cbRead, pcbActual); },
      [&](APIRET rc) {
        return request_text::read(hFile, cbRead, rc, *pcbActual);
      });
}

APIRET DosWrite(HFILE hFile, const VOID* pBuffer, ULONG cbWrite,
                PULONG pcbActual) {
  *pcbActual = 0;
  return recording::serve(
      Service::DosWrite,
      [&] {
        return recording::serve_write(hFile, pBuffer, cbWrite, pcbActual);
      },
      [&](APIRET rc) {
        return request_text::write(hFile, cbWrite, rc, *pcbActual);
      });
}

APIRET DosClose(HFILE hFile) {
  return recording::serve(
      Service::DosClose, [&] { return recording::serve_close(hFile); },
      [&](APIRET rc) { return request_text::close(hFile, rc); });
}

APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr) {
  *pType = 0;
  *pAttr = 0;
  return recording::serve(
      Service::DosQueryHType,
      [&] { return recording::serve_query_htype(hFile, pType); },
      [&](APIRET rc) {
        return request_text::query_htype(hFile, rc, *pType, *pAttr);
      });
}

APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual) {
  *ibActual = 0;
  return recording::serve(
      Service::DosSetFilePtr,
      [&] {
        return recording::serve_set_file_ptr(hFile, ib, method, ibActual);
      },
      [&](APIRET rc) {
        return request_text::set_file_ptr(hFile, ib, method, rc, *ibActual);
      });
}

APIRET DosSetRelMaxFH(PLONG pcbReqCount, PULONG pcbCurMaxFH) {
  *pcbCurMaxFH = 0;
  return recording::serve(
      Service::DosSetRelMaxFH,
      [&] {
        return recording::serve_set_rel_max_fh(*pcbReqCount, pcbCurMaxFH);
      },
      [&](APIRET rc) {
        return request_text::set_rel_max_fh(*pcbReqCount, rc, *pcbCurMaxFH);
      });
}
