// SPDX-License-Identifier: MIT
// Names: DosQueryPathInfo, and which full names are the registered
// devices'.
#include <algorithm>
#include <cstring>
#include <string>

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

}  // namespace

bool names_device(const std::string& full) {
  return full.starts_with(kDevicePrefix) &&
         is_device(full.substr(kDevicePrefix.size()));
}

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
