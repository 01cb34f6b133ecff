// SPDX-License-Identifier: MIT
// Names: DosOpen and DosQueryPathInfo. Names stay in OS/2 form until
// host_path turns one into a host path, here and nowhere else.
#include "platform/linux/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/shared/port_device_name.h"
#include "platform/shared/request_text.h"

// DosOpen: the port device by name, otherwise a host file with the OS/2
// open flags and open mode turned into host flags.

namespace {

// OS/2 names on the host's file system: backslashes become slashes.
std::string host_path(const char* os2_name) {
  std::string path(os2_name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

constexpr ULONG kIfExistsBits = 0x000F;
constexpr ULONG kIfNewBits = 0x00F0;
constexpr ULONG kAccessBits = 0x0007;

struct Opened {
  APIRET rc;
  int descriptor;
  ULONG action;
};

Opened failed(APIRET rc) { return {rc, -1, 0}; }

Opened open_port_device() {
  // The descriptor only reserves a handle number; the driver does the work.
  int reserved = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (reserved < 0) {
    return failed(os2_error_from_errno(errno));
  }
  PortDriver* driver = port_device_driver();
  // Caught here and not only around DosOpen, so that the reserved
  // descriptor is closed when the driver cannot allocate.
  APIRET rc = host_work([&] { return driver->open(); });
  if (rc != NO_ERROR) {
    close(reserved);
    return failed(rc);
  }
  rc = device_handle_opened(reserved, driver);
  if (rc != NO_ERROR) {
    driver->close();
    close(reserved);
    return failed(rc);
  }
  return {NO_ERROR, reserved, FILE_EXISTED};
}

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

// The same rules for devices and files.
APIRET check_open_arguments(ULONG flags, ULONG mode) {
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

Opened open_file(PCSZ name, ULONG size, ULONG flags, ULONG mode) {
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
        return rc == NO_ERROR ? Opened{rc, descriptor, action} : failed(rc);
      }
      if (errno != ENOENT || !may_create) {
        return failed(open_error(
            errno, path,
            may_create ? HostRequest::other : HostRequest::open_existing));
      }
    }
    int descriptor = open(path.c_str(), host_flags | O_CREAT | O_EXCL, 0666);
    if (descriptor >= 0) {
      APIRET rc = finish_open(descriptor, size, FILE_CREATED);
      return rc == NO_ERROR ? Opened{rc, descriptor, FILE_CREATED} : failed(rc);
    }
    if (errno != EEXIST || if_exists == OPEN_ACTION_FAIL_IF_EXISTS) {
      return failed(open_error(errno, path, HostRequest::other));
    }
  }
  return failed(ERROR_OPEN_FAILED);
}

}  // namespace

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
               ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode,
               PEAOP2 /*peaop2*/) {
  Opened opened = failed(NO_ERROR);
  HFILE handle = 0;
  const auto open_named = [&] {
    if (APIRET wrong = check_open_arguments(fsOpenFlags, fsOpenMode);
        wrong != NO_ERROR) {
      opened = failed(wrong);
    } else if (names_port_device(pszFileName)) {
      opened = open_port_device();
    } else {
      // Its names are built before the host opens anything, so a failed
      // allocation leaves no descriptor behind.
      opened = open_file(pszFileName, cbFile, fsOpenFlags, fsOpenMode);
    }
    if (opened.rc == NO_ERROR) {
      handle = static_cast<HFILE>(opened.descriptor);
    }
    return opened.rc;
  };
  const APIRET rc = serve(
      Service::DosOpen,
      // Names and the device table allocate.
      [&] { return host_work(open_named); },
      [&](APIRET code) {
        return request_text::open(pszFileName, cbFile, ulAttribute, fsOpenFlags,
                                  fsOpenMode, code, handle,
                                  code == NO_ERROR ? opened.action : 0);
      });
  *phf = handle;
  *pulAction = rc == NO_ERROR ? opened.action : 0;
  return rc;
}

// DosQueryPathInfo: only the fully qualified name is kept by the host.

namespace {

// A device name gives the device's full name. Any other name is made
// absolute from the current directory by its text alone: the file need
// not exist and links are not followed. "." and ".." are resolved, and
// the result uses backslashes.
APIRET expand_full_name(PCSZ name, std::string* full) {
  if (names_port_device(name)) {
    *full = kPortDeviceFullName;
    return NO_ERROR;
  }
  // stream_open hands on a name of blanks empty, once it has dropped its
  // trailing blanks: it names no file, not the current directory.
  if (*name == '\0') {
    return ERROR_FILE_NOT_FOUND;
  }
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) {
    return os2_error_from_errno(errno);
  }
  *full = absolute_name(host_path(name), directory);
  std::replace(full->begin(), full->end(), '/', '\\');
  return NO_ERROR;
}

APIRET query_full_name(PCSZ name, ULONG level, PVOID buffer, ULONG size,
                       std::string* full) {
  if (level != FIL_QUERYFULLNAME) {
    return ERROR_INVALID_LEVEL;
  }
  APIRET rc = expand_full_name(name, full);
  if (rc != NO_ERROR) {
    return rc;
  }
  if (full->size() + 1 > size) {
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(buffer, full->c_str(), full->size() + 1);
  return NO_ERROR;
}

}  // namespace

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf,
                        ULONG cbInfoBuf) {
  std::string full;
  const APIRET rc = serve(
      Service::DosQueryPathInfo,
      [&] {
        return host_work([&] {
          return query_full_name(pszPathName, ulInfoLevel, pInfoBuf, cbInfoBuf,
                                 &full);
        });
      },
      [&](APIRET code) {
        return request_text::query_path_info(pszPathName, ulInfoLevel,
                                             cbInfoBuf, code, full.c_str());
      });
  // A failed query leaves nothing in the caller's buffer, as every failed
  // request leaves its outputs zero.
  if (rc != NO_ERROR) {
    std::memset(pInfoBuf, 0, cbInfoBuf);
  }
  return rc;
}

std::string absolute_name(const std::string& path,
                          const std::string& directory) {
  std::string whole = path.starts_with('/') ? path : directory + "/" + path;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= whole.size()) {
    std::size_t slash = whole.find('/', start);
    if (slash == std::string::npos) {
      slash = whole.size();
    }
    std::string part = whole.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string result;
  for (const std::string& part : parts) {
    result += "/" + part;
  }
  return result.empty() ? "/" : result;
}
