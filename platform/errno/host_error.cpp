// SPDX-License-Identifier: MIT
#include "platform/errno/host_error.h"

#include <fcntl.h>

#include <cerrno>

APIRET os2_error_from_errno(int error, HostRequest request) {
  switch (error) {
    case 0:
      // The drivers hand over 0 for a request that succeeded (a close).
      return NO_ERROR;
    case ENOENT:
      // OS/2 answers an open that may not create with "open failed".
      return request == HostRequest::open_existing ? ERROR_OPEN_FAILED
                                                   : ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EIO:
      if (request == HostRequest::write) {
        return ERROR_WRITE_FAULT;
      }
      return request == HostRequest::read ? ERROR_READ_FAULT
                                          : ERROR_GEN_FAILURE;
    case EINTR:
      return ERROR_INTERRUPT;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case EEXIST:
      return ERROR_OPEN_FAILED;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ESPIPE:
      return ERROR_SEEK_ON_DEVICE;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY:
      return ERROR_DEVICE_IN_USE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_GEN_FAILURE;
  }
}

APIRET os2_transfer_error(int error, int descriptor, HostRequest request) {
  if (error == EBADF && fcntl(descriptor, F_GETFD) != -1) {
    return ERROR_ACCESS_DENIED;
  }
  return os2_error_from_errno(error, request);
}
