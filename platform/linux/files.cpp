// SPDX-License-Identifier: MIT
// Files and handles: DosOpen, DosRead, DosWrite, DosClose, DosQueryHType,
// DosSetFilePtr and DosSetRelMaxFH on host descriptors and on the port
// device. How a host file is opened: files_open.cpp; how a host descriptor
// is read and written: files_transfer.cpp.
#include "platform/linux/host.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/os2.h"
#include "platform/shared/request_text.h"

// DosOpen: the port device by name, otherwise a host file with the OS/2
// open flags and open mode turned into host flags.

namespace {

OpenedFile open_port_device() {
  // The descriptor only reserves a handle number; the driver does the work.
  int reserved = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (reserved < 0) {
    return open_failed(os2_error_from_errno(errno));
  }
  PortDriver* driver = port_device_driver();
  // Caught here and not only around DosOpen, so that the reserved
  // descriptor is closed when the driver cannot allocate.
  APIRET rc = host_work([&] { return driver->open(); });
  if (rc != NO_ERROR) {
    close(reserved);
    return open_failed(rc);
  }
  rc = device_handle_opened(reserved, driver);
  if (rc != NO_ERROR) {
    driver->close();
    close(reserved);
    return open_failed(rc);
  }
  return {NO_ERROR, reserved, FILE_EXISTED};
}

}  // namespace

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
               ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode,
               PEAOP2 /*peaop2*/) {
  OpenedFile opened = open_failed(NO_ERROR);
  HFILE handle = 0;
  const auto open_named = [&] {
    if (APIRET wrong = files_check_open_arguments(fsOpenFlags, fsOpenMode);
        wrong != NO_ERROR) {
      opened = open_failed(wrong);
    } else if (names_port_device(pszFileName)) {
      opened = open_port_device();
    } else {
      // Its names are built before the host opens anything, so a failed
      // allocation leaves no descriptor behind.
      opened =
          files_open_host_file(pszFileName, cbFile, fsOpenFlags, fsOpenMode);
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

// DosRead: one host read (files_transfer.cpp), or the driver's answer on
// the port device. A read that a signal interrupts ends with
// ERROR_INTERRUPT, since the platform's signal handlers do not restart it.
// (The drivers' reads answer from a status register at once and never
// wait.)

namespace {

// A handle with a driver is always one of the program's, so the device,
// the frequent kind here, is asked for first.
APIRET read_handle(HFILE handle, PVOID buffer, ULONG size, ULONG* actual) {
  const HostHandle host = host_handle(handle);
  if (PortDriver* driver = host.driver) {
    return driver->read(buffer, size, actual);
  }
  const int descriptor = host.descriptor;
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  return files_read_descriptor(descriptor, buffer, size, actual);
}

}  // namespace

// The count goes straight to the caller's, nought until the work gives
// one: a count kept in this frame, whose address the work takes, is one
// the hardened build would guard on every request.
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
  *pcbActual = 0;
  return serve(
      Service::DosRead,
      [&] { return read_handle(hFile, pBuffer, cbRead, pcbActual); },
      [&](APIRET code) {
        return request_text::read(hFile, cbRead, code, *pcbActual);
      });
}

// DosWrite: host writes until every byte is taken or the host refuses
// (files_transfer.cpp), or the driver's answer on the port device. Bytes
// taken before a refusal count, with NO_ERROR, as OS/2 reports a short
// write. A write that must wait for room waits in the one wait, and gives
// up when a focus signal comes: ERROR_INTERRUPT, or the bytes taken before
// it as a short count. Without a signal it waits as long as it must, and
// every byte the trace counts has reached the handle.

namespace {

// The device first, as in read_handle.
APIRET write_handle(HFILE handle, const VOID* bytes, ULONG size,
                    ULONG* actual) {
  const HostHandle host = host_handle(handle);
  if (PortDriver* driver = host.driver) {
    return driver->write(bytes, size, actual);
  }
  const int descriptor = host.descriptor;
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  return files_write_descriptor(descriptor, bytes, size, actual);
}

}  // namespace

// The count goes straight to the caller's, as DosRead's does.
APIRET DosWrite(HFILE hFile, const VOID* pBuffer, ULONG cbWrite,
                PULONG pcbActual) {
  *pcbActual = 0;
  return serve(
      Service::DosWrite,
      [&] { return write_handle(hFile, pBuffer, cbWrite, pcbActual); },
      [&](APIRET code) {
        return request_text::write(hFile, cbWrite, code, *pcbActual);
      });
}

// DosClose: the driver first on a device handle, then the descriptor. A
// device whose driver refuses the close stays open, so it can be tried
// again.

namespace {

APIRET close_handle(HFILE handle) {
  const HostHandle host = host_handle(handle);
  const int descriptor = host.descriptor;
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  if (PortDriver* driver = host.driver) {
    APIRET rc = driver->close();
    if (rc != NO_ERROR) {
      return rc;
    }
    device_handle_closed(descriptor);
  }
  if (descriptor < kStandardHandles) {
    files_close_private_descriptions(descriptor);
    return standard_handle_close(descriptor, platform().standard_closed);
  }
  // The descriptor is gone even when close reports an error, except EBADF.
  return close(descriptor) == 0 ? NO_ERROR : os2_error_from_errno(errno);
}

}  // namespace

APIRET DosClose(HFILE hFile) {
  return serve(
      Service::DosClose, [&] { return close_handle(hFile); },
      [&](APIRET rc) { return request_text::close(hFile, rc); });
}

// DosSetFilePtr on a host descriptor. Devices and pipes cannot be moved.

namespace {

APIRET move_file_pointer(HFILE handle, LONG offset, ULONG method,
                         ULONG* position) {
  const HostHandle host = host_handle(handle);
  const int descriptor = host.descriptor;
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  int whence = SEEK_SET;
  switch (method) {
    case FILE_BEGIN:
      whence = SEEK_SET;
      break;
    case FILE_CURRENT:
      whence = SEEK_CUR;
      break;
    case FILE_END:
      whence = SEEK_END;
      break;
    default:
      return ERROR_INVALID_FUNCTION;
  }
  if (host.driver != nullptr) {
    return ERROR_SEEK_ON_DEVICE;
  }
  off_t moved = lseek(descriptor, offset, whence);
  if (moved < 0) {
    // With a valid origin the host refuses only a place before the start.
    return errno == EINVAL ? ERROR_NEGATIVE_SEEK : os2_error_from_errno(errno);
  }
  if (moved > static_cast<off_t>(UINT32_MAX)) {
    return ERROR_INVALID_PARAMETER;
  }
  *position = static_cast<ULONG>(moved);
  return NO_ERROR;
}

}  // namespace

APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual) {
  ULONG position = 0;
  const APIRET rc = serve(
      Service::DosSetFilePtr,
      [&] { return move_file_pointer(hFile, ib, method, &position); },
      [&](APIRET code) {
        return request_text::set_file_ptr(hFile, ib, method, code, position);
      });
  *ibActual = position;
  return rc;
}

// DosQueryHType: what kind of object a handle is open on.

APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr) {
  // The host keeps no device attribute word.
  constexpr ULONG kAttribute = 0;
  ULONG type = 0;
  const APIRET rc = serve(
      Service::DosQueryHType, [&] { return host_handle_type(hFile, &type); },
      [&](APIRET code) {
        return request_text::query_htype(hFile, code, type, kAttribute);
      });
  *pType = type;
  *pAttr = kAttribute;
  return rc;
}

// DosSetRelMaxFH: the process's handle limit is the host's soft limit on
// descriptors, moved by the requested change: up within the hard limit,
// down to no fewer than the handles now open keep.

namespace {

// The lowest limit at or above `wanted` that leaves every descriptor below
// `limit` that is open inside the limit.
rlim_t lowest_limit_keeping_open(rlim_t wanted, rlim_t limit) {
  for (rlim_t descriptor = limit; descriptor > wanted; --descriptor) {
    if (fcntl(static_cast<int>(descriptor - 1), F_GETFD) != -1) {
      return descriptor;
    }
  }
  return wanted;
}

APIRET change_handle_limit(LONG change, ULONG* maximum) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return os2_error_from_errno(errno);
  }
  const rlim_t current = limit.rlim_cur;
  if (change > 0) {
    const rlim_t room = limit.rlim_max - current;
    limit.rlim_cur += std::min<rlim_t>(static_cast<rlim_t>(change), room);
  } else if (change < 0) {
    const auto lowered = static_cast<rlim_t>(-static_cast<long long>(change));
    limit.rlim_cur = lowest_limit_keeping_open(
        current > lowered ? current - lowered : 0, current);
  }
  if (limit.rlim_cur != current && setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return os2_error_from_errno(errno);
  }
  *maximum = static_cast<ULONG>(std::min<rlim_t>(limit.rlim_cur, UINT32_MAX));
  return NO_ERROR;
}

}  // namespace

APIRET DosSetRelMaxFH(PLONG pcbReqCount, PULONG pcbCurMaxFH) {
  const LONG change = *pcbReqCount;
  ULONG maximum = 0;
  const APIRET rc = serve(
      Service::DosSetRelMaxFH,
      [&] { return change_handle_limit(change, &maximum); },
      [&](APIRET code) {
        return request_text::set_rel_max_fh(change, code, maximum);
      });
  *pcbCurMaxFH = maximum;
  return rc;
}
