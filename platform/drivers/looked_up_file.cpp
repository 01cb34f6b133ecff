// SPDX-License-Identifier: MIT
#include "platform/drivers/looked_up_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

LookedUpFile::LookedUpFile(const std::string& path) : path_(path) {
  handle_ = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  struct stat status {};
  if (handle_ < 0 || fstat(handle_, &status) != 0) {
    error_ = errno;
    return;
  }
  mode_ = status.st_mode;
  device_number_ = status.st_rdev;
  file_system_ = status.st_dev;
  file_number_ = status.st_ino;
  std::snprintf(through_proc_, sizeof through_proc_, "/proc/self/fd/%d",
                handle_);
}

LookedUpFile::~LookedUpFile() {
  if (handle_ >= 0) {
    ::close(handle_);
  }
}

int LookedUpFile::open(int flags) const {
  int opened = ::open(through_proc_, flags);
  if (opened >= 0 || errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) {
    return opened;
  }
  // No /proc (a chroot or a sandbox): only the name is left, so what it
  // opens is checked to be the file found.
  opened = ::open(path_.c_str(), flags);
  if (opened < 0) {
    return -1;
  }
  struct stat found {};
  if (fstat(opened, &found) != 0 || found.st_dev != file_system_ ||
      found.st_ino != file_number_) {
    ::close(opened);
    errno = kChangedWhileOpening;
    return -1;
  }
  return opened;
}

const char* not_a_character_device(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFCHR:
      return nullptr;
    case S_IFIFO:
      return "is a FIFO, not a character device";
    case S_IFREG:
      return "is a regular file, not a character device";
    case S_IFDIR:
      return "is a directory, not a character device";
    case S_IFSOCK:
      return "is a socket, not a character device";
    case S_IFBLK:
      return "is a block device, not a character device";
    default:
      return "is not a character device";
  }
}

std::string open_error_text(int error, std::string_view path,
                            PortDevice device) {
  if (error == kChangedWhileOpening) {
    return "changed while it was being opened";
  }
  return open_failure_reason(error, path, device);
}
