// SPDX-License-Identifier: MIT
#include "tests/support/scratch_directory.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>

ScratchDirectory::ScratchDirectory() : owner(getpid()) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "piotest-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) {
    path = pattern;
  }
}

ScratchDirectory::~ScratchDirectory() {
  if (!path.empty() && getpid() == owner) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
}

std::string file_content(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_file(const std::filesystem::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out.flush());
}
