// SPDX-License-Identifier: MIT
// Names: DosQueryPathInfo, which knows the device's name alone.
#include <cstring>

#include "console/command_loop.h"
#include "fuzz/platform/fuzz_run.h"
#include "platform/shared/port_device_name.h"
#include "platform/shared/request_text.h"

namespace {

// Forward slashes in the platform's answer become backslashes before the
// open; this answer checks that they do.
constexpr char kSlashedDeviceName[] = "/DEV/PIOPORT$";

// Decision: 7 fails, 6 answers with forward slashes.
APIRET expand_name(PCSZ name, ULONG level, PVOID buffer, ULONG size,
                   const char** full) {
  check(level == FIL_QUERYFULLNAME && size == CCHMAXPATH,
        "name expansion with another level or buffer size");
  if (std::strcmp(name, kDeviceName) != 0) {
    fuzz_fault("name expansion of a name other than the device's");
  }
  if (level != FIL_QUERYFULLNAME) {
    return ERROR_INVALID_LEVEL;
  }
  const std::uint8_t kind = decision() % 8;
  if (kind == 7) {
    return ERROR_FILE_NOT_FOUND;
  }
  const char* answer = kind == 6 ? kSlashedDeviceName : kPortDeviceFullName;
  if (std::strlen(answer) + 1 > size) {
    return ERROR_BUFFER_OVERFLOW;
  }
  *full = answer;
  std::memcpy(buffer, answer, std::strlen(answer) + 1);
  return NO_ERROR;
}

}  // namespace

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf,
                        ULONG cbInfoBuf) {
  const char* full = nullptr;
  return serve(
      Service::DosQueryPathInfo,
      [&] {
        return expand_name(pszPathName, ulInfoLevel, pInfoBuf, cbInfoBuf,
                           &full);
      },
      [&](APIRET rc) {
        return request_text::query_path_info(pszPathName, ulInfoLevel,
                                             cbInfoBuf, rc, full);
      });
}
