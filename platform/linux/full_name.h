// SPDX-License-Identifier: MIT
// The fully qualified OS/2 name of a file or device.
#pragma once

#include <string>

#include "platform/os2.h"

// A device name gives the device's full name. Any other name is made
// absolute from the current directory by its text alone: the file need
// not exist and links are not followed. "." and ".." are resolved, and
// the result uses backslashes.
APIRET expand_full_name(PCSZ name, std::string* full);

// The lexical part alone, on a host path: `directory` is absolute.
std::string absolute_name(const std::string& path,
                          const std::string& directory);
