// SPDX-License-Identifier: MIT
#include "platform/linux/full_name.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/linux/device_namespace.h"
#include "platform/linux/host_error.h"
#include "platform/linux/host_path.h"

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

APIRET expand_full_name(PCSZ name, std::string* full) {
  if (names_port_device(name)) {
    *full = kPortDeviceFullName;
    return NO_ERROR;
  }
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
