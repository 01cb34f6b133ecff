// SPDX-License-Identifier: MIT
// Writes the benchmark's inputs to standard output, so that they can be
// piped into piotest rather than stored.
//
//   generate_input commands LINES   LINES command lines, r, 1 and 0 in turn
//   generate_input short BYTES      BYTES of 64-byte lines, each an r
//                                   command padded with dots
//   generate_input single BYTES     one line of BYTES bytes, its line feed
//                                   included
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kChunk = 1 << 16;

bool put(const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(1, bytes, n);
    if (done <= 0) {
      return false;
    }
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// Repeats pattern until total bytes are out, the last copy cut short.
bool repeat(const std::string& pattern, unsigned long long total) {
  std::string chunk;
  while (chunk.size() + pattern.size() <= kChunk) {
    chunk += pattern;
  }
  while (total > 0) {
    const std::size_t n =
        total < chunk.size() ? static_cast<std::size_t>(total) : chunk.size();
    if (!put(chunk.data(), n)) {
      return false;
    }
    total -= n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: generate_input commands|short|single N\n");
    return 2;
  }
  const unsigned long long n = std::strtoull(argv[2], nullptr, 10);
  bool ok = false;
  if (std::strcmp(argv[1], "commands") == 0) {
    // Whole groups of three lines, then the rest of one.
    ok = repeat("r\n1\n0\n", n * 2);
  } else if (std::strcmp(argv[1], "short") == 0) {
    ok = repeat("r" + std::string(62, '.') + "\n", n);
  } else if (std::strcmp(argv[1], "single") == 0) {
    ok = n > 0 && repeat("x", n - 1) && put("\n", 1);
  }
  return ok ? 0 : 1;
}
