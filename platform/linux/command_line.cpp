// SPDX-License-Identifier: MIT
#include "platform/linux/command_line.h"

#include <fstream>
#include <iterator>

// Read from /proc rather than taken from main, so that the host knows it
// before the program has made its first request.
std::vector<std::string> host_command_line() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(file)),
                  std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) {
      end = raw.size();
    }
    words.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return words;
}
