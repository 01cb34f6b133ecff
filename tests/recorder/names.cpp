// SPDX-License-Identifier: MIT
// DosQueryPathInfo, DosOpen and DosSetRelMaxFH: names and new handles.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/shared/handle_limit.h"
#include "platform/shared/request_text.h"
#include "tests/recorder/recorder_state.h"

namespace recording {
namespace {

const std::string kDevicePrefix = "\\DEV\\";
const std::string kWorkingDirectory = "C:\\WORK\\";

bool is_device(const std::string& name) {
  const auto& devices = recorder().devices;
  return std::find(devices.begin(), devices.end(), name) != devices.end();
}

bool names_device(const std::string& full) {
  return full.starts_with(kDevicePrefix) &&
         is_device(full.substr(kDevicePrefix.size()));
}

HFILE lowest_free_handle() {
  HFILE handle = 3;
  while (known_handle(handle) != nullptr) {
    ++handle;
  }
  return handle;
}

APIRET serve_path_info(PCSZ name, ULONG level, PVOID buffer, ULONG size) {
  if (level != FIL_QUERYFULLNAME) {
    return ERROR_INVALID_LEVEL;
  }
  std::string full;
  if (auto found = recorder().path_answers.find(name);
      found != recorder().path_answers.end()) {
    if (found->second.rc != NO_ERROR) {
      return found->second.rc;
    }
    full = found->second.full;
  } else {
    full = (is_device(name) ? kDevicePrefix : kWorkingDirectory) + name;
  }
  if (full.size() + 1 > size) {
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  return NO_ERROR;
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

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf,
                        ULONG cbInfoBuf) {
  return recording::serve(
      Service::DosQueryPathInfo,
      [&] {
        return recording::serve_path_info(pszPathName, ulInfoLevel, pInfoBuf,
                                          cbInfoBuf);
      },
      [&](APIRET rc) {
        return request_text::query_path_info(
            pszPathName, ulInfoLevel, cbInfoBuf, rc,
            rc == NO_ERROR ? static_cast<PCSZ>(pInfoBuf) : nullptr);
      });
}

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
