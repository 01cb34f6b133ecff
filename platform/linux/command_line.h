// SPDX-License-Identifier: MIT
// The process's command line as the host started it: the program name,
// then each argument.
#pragma once

#include <string>
#include <vector>

// Empty when the host cannot tell.
std::vector<std::string> host_command_line();
