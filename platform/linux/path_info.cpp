// SPDX-License-Identifier: MIT
// DosQueryPathInfo: only the fully qualified name is kept by the host.
#include <cstring>
#include <string>

#include "platform/linux/full_name.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/request_text.h"

namespace {

APIRET query_full_name(PCSZ name, ULONG level, PVOID buffer, ULONG size,
                       std::string* full) {
  if (level != FIL_QUERYFULLNAME) {
    return ERROR_INVALID_LEVEL;
  }
  if (name == nullptr || buffer == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  APIRET rc = expand_full_name(name, full);
  if (rc != NO_ERROR) {
    return rc;
  }
  if (full->size() + 1 > size) {
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(buffer, full->c_str(), full->size() + 1);
  return NO_ERROR;
}

}  // namespace

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf,
                        ULONG cbInfoBuf) {
  std::string full;
  APIRET rc = NO_ERROR;
  if (injected_failure(Service::DosQueryPathInfo, &rc)) {
    if (pInfoBuf != nullptr) {
      std::memset(pInfoBuf, 0, cbInfoBuf);
    }
  } else {
    rc = query_full_name(pszPathName, ulInfoLevel, pInfoBuf, cbInfoBuf, &full);
  }
  trace_request([=] {
    return request_text::query_path_info(pszPathName ? pszPathName : "",
                                         ulInfoLevel, cbInfoBuf, rc,
                                         full.c_str());
  });
  return rc;
}
