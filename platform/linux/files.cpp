// SPDX-License-Identifier: MIT
// Files and handles: DosOpen, DosRead, DosWrite, DosClose, DosQueryHType,
// DosSetFilePtr and DosSetRelMaxFH on host descriptors and on the port
// device.
#include "platform/linux/host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>

#include "platform/drivers/signal_wait.h"
#include "platform/os2.h"
#include "platform/shared/request_text.h"

// DosOpen: the port device by name, otherwise a host file with the OS/2
// open flags and open mode turned into host flags.

namespace {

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

// DosRead: one host read, or the driver's answer on the port device. A
// read that a signal interrupts ends with ERROR_INTERRUPT, since the
// platform's signal handlers do not restart it. (The drivers' reads answer
// from a status register at once and never wait.)

namespace {

// How the one read after the wait is kept from waiting. Another process
// sharing the input may have taken what the wait saw, and a signal handled
// after the wait's last look at the flag would then be lost behind a read
// that waits again. So the read itself never waits, and EAGAIN sends the
// caller back to the wait, which looks at the flag again. Setting
// O_NONBLOCK on the handle instead would change the open file description
// itself, which every process that shares the input reads through: a shell
// or a sibling in the pipeline would meet EAGAIN meanwhile.
enum class ReadKind {
  // A plain read: of a file, which never waits for input, or of input that
  // nothing here can keep from waiting (see private_description).
  plain,
  // RWF_NOWAIT on this one call: a pipe, a FIFO or a socket.
  unwaited,
  // A plain read of the platform's own non-blocking open file description
  // of the same input, which answers EAGAIN instead of waiting: a terminal,
  // which refuses RWF_NOWAIT, or a pipe on a kernel that refuses it.
  private_description,
};

// How a read (or a write, below) on the descriptor goes. It can wait at
// all unless the descriptor is a file, is open for writing only when read
// (the read fails at once, and poll would never say ready for reading) or
// is one of the program's own in non-blocking mode (it answers EAGAIN). A
// standard handle another program left non-blocking is waited on as a
// blocking one is.
struct TransferWay {
  bool may_wait;
  ReadKind kind;
  // What the read reads from or the write writes to: the descriptor, or
  // its private description.
  int uses;
};

// A transfer's direction, by the access its private description needs.
int direction_of(int access) { return access == O_RDONLY ? 0 : 1; }

// A standard handle's own open file description, opened again through
// /proc with O_NONBLOCK: the same terminal or pipe, its data and (for a
// terminal) its line discipline shared, so reads go as through the handle,
// a line at a time, Ctrl+D and job control alike; only its non-blocking
// mode is its own, seen by no other process. (A terminal set to raw mode
// with a minimum count then answers with what has come rather than waiting
// for the count; the caller reads again.) Opened once, when the handle's
// way is first asked, so that no open comes between a wait and its read
// (but on a pipe's first refused RWF_NOWAIT, whose non-blocking open of a
// pipe never waits); kept high, as the trace is. The wait still watches
// the handle itself. -1 where it cannot be had: no /proc; a terminal whose
// mode lets this user read it only through the inherited handle, or that
// is held exclusively; a socket; no handle left. Such input is read as it
// always was, by a host call that a signal leaves from its handler
// (blocking_transfer). Of a character device only a terminal is opened again,
// and only when the new description is the very terminal: a handle opened as
// /dev/tty or /dev/console opens again as whatever that names now.
int private_description(int descriptor, bool character_device, int access) {
  unsigned int theirs = 0;
  if (character_device && ioctl(descriptor, TIOCGDEV, &theirs) != 0) {
    return -1;
  }
  char path[] = "/proc/self/fd/0";
  path[sizeof path - 2] = static_cast<char>('0' + descriptor);
  const int opened = open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) {
    return -1;
  }
  unsigned int ours = 0;
  if (character_device &&
      (ioctl(opened, TIOCGDEV, &ours) != 0 || ours != theirs)) {
    close(opened);
    return -1;
  }
  return move_platform_descriptor_high(opened);
}

int private_for(int descriptor, bool character_device, int access) {
  const int own = private_description(descriptor, character_device, access);
  if (own >= 0) {
    int* const kept[] = {platform().private_readers,
                         platform().private_writers};
    kept[direction_of(access)][descriptor] = own;
  }
  return own;
}

// A private description only for a standard handle, the one input and
// output that other processes share; a handle the program opened is its
// own. `access` is the direction: O_RDONLY or O_WRONLY.
TransferWay transfer_way_of(int descriptor, int access) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || (access == O_RDONLY && (flags & O_ACCMODE) == O_WRONLY)) {
    return {false, ReadKind::plain, descriptor};
  }
  const bool may_wait =
      (flags & O_NONBLOCK) == 0 || descriptor < kStandardHandles;
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    return {may_wait, ReadKind::plain, descriptor};
  }
  // A file never waits for input or room: it is read as it is, with no wait
  // before each refill (a signal during the read is the caller's to see).
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
    return {false, ReadKind::plain, descriptor};
  }
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    return {may_wait, ReadKind::unwaited, descriptor};
  }
  if (S_ISCHR(status.st_mode) && descriptor < kStandardHandles) {
    const int own = private_for(descriptor, true, access);
    if (own >= 0) {
      return {may_wait, ReadKind::private_description, own};
    }
  }
  return {may_wait, ReadKind::plain, descriptor};
}

// A standard handle's way is asked once a direction: its descriptor keeps
// its open file description for the life of the process (a closed one is
// held by a placeholder), the access mode and the kind of file of a
// description never change, and the one thing another process can change,
// O_NONBLOCK, does not count for a standard handle.
TransferWay standard_ways[2][kStandardHandles];
bool standard_way_known[2][kStandardHandles];

// Asks a way, and keeps a standard handle's. Out of line: its frame (the
// file's status, the private open) would otherwise be set up on every
// write of standard output, which only the first one needs.
[[gnu::noinline]] TransferWay learn_way(int descriptor, int access) {
  const TransferWay way = transfer_way_of(descriptor, access);
  if (descriptor < kStandardHandles) {
    standard_ways[direction_of(access)][descriptor] = way;
    standard_way_known[direction_of(access)][descriptor] = true;
  }
  return way;
}

TransferWay transfer_way(int descriptor, int access) {
  const int direction = direction_of(access);
  if (descriptor < kStandardHandles &&
      standard_way_known[direction][descriptor]) {
    return standard_ways[direction][descriptor];
  }
  return learn_way(descriptor, access);
}

// A pipe's RWF_NOWAIT refused, as by a kernel that offers it for files
// only: a standard handle uses its private description from now on (none
// for a socket: its transfers then wait in the host, as they always did).
void refuse_unwaited(int descriptor, int access, TransferWay* way) {
  *way = {way->may_wait, ReadKind::plain, descriptor};
  if (descriptor < kStandardHandles) {
    const int own = private_for(descriptor, false, access);
    if (own >= 0) {
      *way = {way->may_wait, ReadKind::private_description, own};
    }
    standard_ways[direction_of(access)][descriptor] = *way;
  }
}

// Closing a standard handle closes its private description with it, so
// that a pipe's writer sees its reader gone.
void close_private_descriptions(int descriptor) {
  for (int* own : {&platform().private_readers[descriptor],
                   &platform().private_writers[descriptor]}) {
    if (*own >= 0) {
      close(*own);
      *own = -1;
    }
  }
}

// The kernel's answers that refuse the no-wait read itself rather than
// report on the input: a kernel that offers it for files only (EOPNOTSUPP;
// ENOSYS before the call), or a container's or a service's system-call
// filter, which may answer with any error it likes (EPERM, EINVAL). A pipe
// never gives these for its data.
bool no_wait_read_refused(int error) {
  return error == EOPNOTSUPP || error == ENOSYS || error == EPERM ||
         error == EINVAL;
}

ssize_t read_after_the_wait(int descriptor, void* buffer, std::size_t size,
                            TransferWay* way) {
  if (way->kind == ReadKind::unwaited) {
    iovec into{buffer, size};
    const ssize_t got = preadv2(descriptor, &into, 1, -1, RWF_NOWAIT);
    if (got >= 0 || !no_wait_read_refused(errno)) {
      return got;
    }
    refuse_unwaited(descriptor, O_RDONLY, way);
  }
  // What nothing keeps from waiting is left at once by a focus signal.
  if (way->kind == ReadKind::plain && way->may_wait) {
    return blocking_transfer(HostTransfer::read, way->uses, buffer, size);
  }
  return read(way->uses, buffer, size);
}

APIRET read_handle(HFILE handle, PVOID buffer, ULONG size, ULONG* actual) {
  const HostHandle host = host_handle(handle);
  const int descriptor = host.descriptor;
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  if (PortDriver* driver = host.driver) {
    return driver->read(buffer, size, actual);
  }
  TransferWay way = transfer_way(descriptor, O_RDONLY);
  for (;;) {
    if (way.may_wait) {
      if (wait_for_descriptor(descriptor, WaitFor::input, nullptr) !=
          WaitEnd::ready) {
        return ERROR_INTERRUPT;
      }
      if (input_seen_ready != nullptr) {
        input_seen_ready(descriptor);
      }
    }
    const ssize_t got = read_after_the_wait(descriptor, buffer, size, &way);
    if (got >= 0) {
      *actual = static_cast<ULONG>(got);
      return NO_ERROR;
    }
    // Input another reader took first, or a non-blocking standard handle:
    // wait for more.
    if (!way.may_wait || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      return os2_transfer_error(errno, descriptor, HostRequest::read);
    }
  }
}

}  // namespace

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
  ULONG actual = 0;
  const APIRET rc = serve(
      Service::DosRead,
      [&] { return read_handle(hFile, pBuffer, cbRead, &actual); },
      [&](APIRET code) {
        return request_text::read(hFile, cbRead, code, actual);
      });
  *pcbActual = actual;
  return rc;
}

// DosWrite: host writes until every byte is taken or the host refuses, or
// the driver's answer on the port device. Bytes taken before a refusal
// count, with NO_ERROR, as OS/2 reports a short write. A write that must
// wait for room waits in the one wait, and gives up when a focus signal
// comes: ERROR_INTERRUPT, or the bytes taken before it as a short count.
// Without a signal it waits as long as it must, and every byte the trace
// counts has reached the handle.

namespace {

// A write is kept from waiting outside the one wait as a read is
// (read_after_the_wait): RWF_NOWAIT on a pipe, a FIFO or a socket; a
// standard handle's own non-blocking description of its terminal, or of a
// pipe whose kernel refuses RWF_NOWAIT; a plain write of a file, which
// never waits for room, or, left from the handler by a signal, of what
// nothing else keeps from waiting.
// Out of line, as the write of a file, the frequent kind, needs none of it.
// A standard handle's way changes only once, kept where transfer_way finds
// it.
[[gnu::noinline]] ssize_t write_without_waiting(int descriptor,
                                                const char* bytes,
                                                std::size_t size,
                                                TransferWay way) {
  if (way.kind == ReadKind::unwaited) {
    iovec from{const_cast<char*>(bytes), size};
    const ssize_t taken = pwritev2(descriptor, &from, 1, -1, RWF_NOWAIT);
    if (taken >= 0 || !no_wait_read_refused(errno)) {
      return taken;
    }
    refuse_unwaited(descriptor, O_WRONLY, &way);
  }
  if (way.kind == ReadKind::plain && way.may_wait) {
    return blocking_transfer(HostTransfer::write, way.uses,
                             const_cast<char*>(bytes), size);
  }
  return write(way.uses, bytes, size);
}

APIRET write_handle(HFILE handle, const VOID* bytes, ULONG size,
                    ULONG* actual) {
  const HostHandle host = host_handle(handle);
  const int descriptor = host.descriptor;
  if (descriptor < 0) {
    return ERROR_INVALID_HANDLE;
  }
  if (PortDriver* driver = host.driver) {
    return driver->write(bytes, size, actual);
  }
  const char* next = static_cast<const char*>(bytes);
  ULONG written = 0;
  do {
    const TransferWay way = transfer_way(descriptor, O_WRONLY);
    // A file never waits: written as it is.
    ssize_t taken = way.kind == ReadKind::plain && !way.may_wait
                        ? write(descriptor, next + written, size - written)
                        : write_without_waiting(descriptor, next + written,
                                                size - written, way);
    if (taken < 0) {
      if (waited_for_room(descriptor, way.may_wait, errno)) {
        continue;
      }
      if (written > 0) {
        break;
      }
      return errno == EINTR
                 ? ERROR_INTERRUPT
                 : os2_transfer_error(errno, descriptor, HostRequest::write);
    }
    if (taken == 0) {
      break;
    }
    written += static_cast<ULONG>(taken);
  } while (written < size);
  *actual = written;
  return NO_ERROR;
}

}  // namespace

APIRET DosWrite(HFILE hFile, const VOID* pBuffer, ULONG cbWrite,
                PULONG pcbActual) {
  ULONG actual = 0;
  const APIRET rc = serve(
      Service::DosWrite,
      [&] { return write_handle(hFile, pBuffer, cbWrite, &actual); },
      [&](APIRET code) {
        return request_text::write(hFile, cbWrite, code, actual);
      });
  *pcbActual = actual;
  return rc;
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
    close_private_descriptions(descriptor);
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

bool waited_for_room(int descriptor, bool may_wait, int error) {
  if (error == EINTR) {
    // A plain write that waited in the host, ended by a signal: it tries
    // again unless the signal was a focus signal.
    if (!focus_signal_came()) {
      return true;
    }
  } else if (may_wait && (error == EAGAIN || error == EWOULDBLOCK)) {
    if (wait_for_descriptor(descriptor, WaitFor::room, nullptr) ==
        WaitEnd::ready) {
      return true;
    }
  } else {
    return false;
  }
  // Given up for the signal: the caller reports it.
  errno = EINTR;
  return false;
}
