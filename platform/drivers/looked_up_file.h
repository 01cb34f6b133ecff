// SPDX-License-Identifier: MIT
// A device path looked up once. Whether a driver opens it at all, and how
// long its open may wait, is decided from what the lookup found; the open
// that follows goes to that same file through the lookup's descriptor,
// never through the name again, so that a path changed in between (a
// symbolic link flipped to a FIFO) cannot slip something else in.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drivers/open_failure_report.h"

// The error of an open that found another file than the lookup: only
// where /proc is missing, so that the name had to be opened again.
inline constexpr int kChangedWhileOpening = ESTALE;

class LookedUpFile {
 public:
  explicit LookedUpFile(const std::string& path);
  ~LookedUpFile();
  LookedUpFile(const LookedUpFile&) = delete;
  LookedUpFile& operator=(const LookedUpFile&) = delete;
  LookedUpFile(LookedUpFile&&) = delete;
  LookedUpFile& operator=(LookedUpFile&&) = delete;

  // The host error of the lookup, 0 when it found the file.
  int error() const { return error_; }
  // The file's type and permission bits, as stat(2) gives them.
  unsigned mode() const { return mode_; }
  // Which device a device file stands for, as stat(2) gives it.
  std::uint64_t device_number() const { return device_number_; }
  // The descriptor that names the file without opening it (O_PATH).
  int handle() const { return handle_; }

  // Opens the file found, as open(2) with `flags` would: -1 with errno on
  // failure, kChangedWhileOpening when the name was opened again and led
  // elsewhere. Async-signal-safe, for a fork that keeps handle() open.
  int open(int flags) const;

 private:
  std::string path_;
  int handle_ = -1;
  int error_ = 0;
  unsigned mode_ = 0;
  std::uint64_t device_number_ = 0;
  // Where the file lies: its file system and its number there.
  std::uint64_t file_system_ = 0;
  std::uint64_t file_number_ = 0;
  // /proc/self/fd/N of the handle, made before any fork.
  char through_proc_[32] = {};
};

// What a file that is no character device is, for the line that refuses
// it, by its `mode` bits; null for a character device.
const char* not_a_character_device(unsigned mode);

// The reason for a line on standard error when opening `path` as `device`
// failed: open_failure_reason's, or what kChangedWhileOpening means here.
std::string open_error_text(int error, std::string_view path,
                            PortDevice device);
