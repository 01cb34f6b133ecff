// SPDX-License-Identifier: MIT
#include "platform/linux/host_path.h"

#include <algorithm>

std::string host_path(const char* os2_name) {
  std::string path(os2_name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}
