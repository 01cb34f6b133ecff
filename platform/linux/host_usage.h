// SPDX-License-Identifier: MIT
// The questions the host answers itself, before the program starts:
//   piotest --help (or -h)   a short usage on standard output
//   piotest --version        "piotest VERSION" on standard output
// Only the first argument counts; any other command line starts the
// program, which ignores its arguments.
#pragma once

#include <string>
#include <vector>

enum class HostAnswer { none, usage, version };

// What the command line (program name first) asks of the host.
HostAnswer host_answer_for(const std::vector<std::string>& command_line);

// The text that answers it, ending in a line feed; empty for none.
std::string host_answer_text(HostAnswer answer);
