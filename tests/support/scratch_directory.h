// SPDX-License-Identifier: MIT
// A fresh directory of its own for one test or one run of a program,
// removed with everything in it when the test is done, by the process that
// made it (a forked child that ends through exit leaves it in place).
#pragma once

#include <filesystem>
#include <string>

struct ScratchDirectory {
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  // The host path of a file in the directory.
  std::string file(const std::string& name) const {
    return (path / name).string();
  }

  // Empty when no directory could be made.
  std::filesystem::path path;
  int owner;
};

// The whole content of a file, or an empty text when it cannot be read.
std::string file_content(const std::filesystem::path& file);
// Creates or empties file and gives it content; false when that fails.
bool write_file(const std::filesystem::path& file, const std::string& content);
