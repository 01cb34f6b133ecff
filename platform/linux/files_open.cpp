// SPDX-License-Identifier: MIT
// DosOpen's host files (files.cpp): a name opened with the OS/2 open flags
// and open mode turned into host flags, and the rules both a device and a
// file check first.
#include "platform/linux/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os2.h"

namespace {

constexpr ULONG kIfExistsBits = 0x000F;
constexpr ULONG kIfNewBits = 0x00F0;
constexpr ULONG kAccessBits = 0x0007;

bool parent_directory_exists(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string parent = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : path.substr(0, slash);
  struct stat status {};
  return stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

APIRET open_error(int error, const std::string& path, HostRequest request) {
  // The host says ENOENT for a missing directory too; OS/2 tells them apart.
  if (error == ENOENT && !parent_directory_exists(path)) {
    error = ENOTDIR;
  }
  return os2_error_from_errno(error, request);
}

// OS/2 gives a new or replaced file the size asked for.
APIRET finish_open(int descriptor, ULONG size, ULONG action) {
  // The host opens a directory for reading only; OS/2 refuses it with any
  // access, as the host does for writing.
  struct stat status {};
  if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    close(descriptor);
    return ERROR_ACCESS_DENIED;
  }
  if (size > 0 && action != FILE_EXISTED && ftruncate(descriptor, size) != 0) {
    int error = errno;
    close(descriptor);
    return os2_error_from_errno(error);
  }
  return NO_ERROR;
}

}  // namespace

APIRET files_check_open_arguments(ULONG flags, ULONG mode) {
  ULONG if_exists = flags & kIfExistsBits;
  ULONG if_new = flags & kIfNewBits;
  if ((flags & ~(kIfExistsBits | kIfNewBits)) != 0 ||
      if_exists > OPEN_ACTION_REPLACE_IF_EXISTS ||
      (if_new != OPEN_ACTION_FAIL_IF_NEW &&
       if_new != OPEN_ACTION_CREATE_IF_NEW) ||
      (if_exists == OPEN_ACTION_FAIL_IF_EXISTS &&
       if_new == OPEN_ACTION_FAIL_IF_NEW)) {
    return ERROR_INVALID_PARAMETER;
  }
  if ((mode & kAccessBits) > OPEN_ACCESS_READWRITE) {
    return ERROR_INVALID_ACCESS;
  }
  return NO_ERROR;
}

OpenedFile files_open_host_file(PCSZ name, ULONG size, ULONG flags,
                                ULONG mode) {
  ULONG if_exists = flags & kIfExistsBits;
  ULONG if_new = flags & kIfNewBits;
  // A terminal opened by name never becomes the controlling terminal.
  int host_flags = O_NOCTTY;
  switch (mode & kAccessBits) {
    case OPEN_ACCESS_READONLY:
      host_flags |= O_RDONLY;
      break;
    case OPEN_ACCESS_WRITEONLY:
      host_flags |= O_WRONLY;
      break;
    default:
      host_flags |= O_RDWR;
      break;
  }
  if ((mode & OPEN_FLAGS_NOINHERIT) != 0) {
    host_flags |= O_CLOEXEC;
  }
  // Share modes and the other flags of the mode are accepted as given: the
  // host does not enforce them.
  std::string path = host_path(name);
  bool may_create = if_new == OPEN_ACTION_CREATE_IF_NEW;
  // Two tries settle a file that appears or vanishes between them.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (if_exists != OPEN_ACTION_FAIL_IF_EXISTS) {
      bool replace = if_exists == OPEN_ACTION_REPLACE_IF_EXISTS;
      int descriptor = open(path.c_str(), host_flags | (replace ? O_TRUNC : 0));
      if (descriptor >= 0) {
        ULONG action = replace ? FILE_TRUNCATED : FILE_EXISTED;
        APIRET rc = finish_open(descriptor, size, action);
        return rc == NO_ERROR ? OpenedFile{rc, descriptor, action}
                              : open_failed(rc);
      }
      if (errno != ENOENT || !may_create) {
        return open_failed(open_error(
            errno, path,
            may_create ? HostRequest::other : HostRequest::open_existing));
      }
    }
    int descriptor = open(path.c_str(), host_flags | O_CREAT | O_EXCL, 0666);
    if (descriptor >= 0) {
      APIRET rc = finish_open(descriptor, size, FILE_CREATED);
      return rc == NO_ERROR ? OpenedFile{rc, descriptor, FILE_CREATED}
                            : open_failed(rc);
    }
    if (errno != EEXIST || if_exists == OPEN_ACTION_FAIL_IF_EXISTS) {
      return open_failed(open_error(errno, path, HostRequest::other));
    }
  }
  return open_failed(ERROR_OPEN_FAILED);
}
