// SPDX-License-Identifier: MIT
// Names: DosQueryPathInfo, and which names are the port device. Names stay
// in OS/2 form until host_path turns one into a host path, here and nowhere
// else.
#include "platform/linux/host.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os2.h"
#include "platform/shared/port_device_name.h"
#include "platform/shared/request_text.h"

std::string host_path(const char* os2_name) {
  std::string path(os2_name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

namespace {

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool names_port_device(PCSZ name) {
  if (port_device_driver() == nullptr) {
    return false;
  }
  std::string_view text(name);
  constexpr std::string_view kDevicePrefixes[] = {"\\DEV\\", "/DEV/"};
  for (std::string_view prefix : kDevicePrefixes) {
    if (text.size() > prefix.size() &&
        same_letters(text.substr(0, prefix.size()), prefix)) {
      text.remove_prefix(prefix.size());
      break;
    }
  }
  return same_letters(text, "PIOPORT$");
}

// DosQueryPathInfo: only the fully qualified name is kept by the host.

namespace {

// A device name gives the device's full name. Any other name is made
// absolute from the current directory by its text alone: the file need
// not exist and links are not followed. "." and ".." are resolved, and
// the result uses backslashes.
APIRET expand_full_name(PCSZ name, std::string* full) {
  if (names_port_device(name)) {
    *full = kPortDeviceFullName;
    return NO_ERROR;
  }
  // stream_open hands on a name of blanks empty, once it has dropped its
  // trailing blanks: it names no file, not the current directory.
  if (*name == '\0') {
    return ERROR_FILE_NOT_FOUND;
  }
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) {
    return os2_error_from_errno(errno);
  }
  *full = absolute_name(host_path(name), directory);
  std::replace(full->begin(), full->end(), '/', '\\');
  return NO_ERROR;
}

APIRET query_full_name(PCSZ name, ULONG level, PVOID buffer, ULONG size,
                       std::string* full) {
  if (level != FIL_QUERYFULLNAME) {
    return ERROR_INVALID_LEVEL;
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
  const APIRET rc = serve(
      Service::DosQueryPathInfo,
      [&] {
        return host_work([&] {
          return query_full_name(pszPathName, ulInfoLevel, pInfoBuf, cbInfoBuf,
                                 &full);
        });
      },
      [&](APIRET code) {
        return request_text::query_path_info(pszPathName, ulInfoLevel,
                                             cbInfoBuf, code, full.c_str());
      });
  // A failed query leaves nothing in the caller's buffer, as every failed
  // request leaves its outputs zero.
  if (rc != NO_ERROR) {
    std::memset(pInfoBuf, 0, cbInfoBuf);
  }
  return rc;
}

std::string absolute_name(const std::string& path,
                          const std::string& directory) {
  std::string whole = path.starts_with('/') ? path : directory + "/" + path;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= whole.size()) {
    std::size_t slash = whole.find('/', start);
    if (slash == std::string::npos) {
      slash = whole.size();
    }
    std::string part = whole.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string result;
  for (const std::string& part : parts) {
    result += "/" + part;
  }
  return result.empty() ? "/" : result;
}
