// SPDX-License-Identifier: MIT
// OS/2 names on the host's file system: backslashes become slashes.
#pragma once

#include <string>

std::string host_path(const char* os2_name);
