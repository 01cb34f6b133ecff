// SPDX-License-Identifier: MIT
// The host reads and writes behind DosRead and DosWrite (files.cpp): a
// transfer of a host descriptor waits only in the one wait
// (platform/drivers/signal_wait.h), which a focus signal always wakes, and
// the read or write after that wait never waits in the host.
#include "platform/linux/host.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/drivers/signal_wait.h"
#include "platform/os2.h"

namespace {

// How the one read after the wait is kept from waiting. Another process
// sharing the input may have taken what the wait saw, and a signal handled
// after the wait's last look at the flag would then be lost behind a read
// that waits again. So the read itself never waits, and EAGAIN sends the
// caller back to the wait, which looks at the flag again. Setting
// O_NONBLOCK on the handle instead would change the open file description
// itself, which every process that shares the input reads through: a shell
// or a sibling in the pipeline would meet EAGAIN meanwhile.
// One byte: a way is looked up on every write, and a small one is cheap to
// copy.
enum class TransferKind : unsigned char {
  // Not asked yet: a standard handle's way before its first transfer.
  unknown,
  // A plain read or write of what never waits: a file, one of the
  // program's own descriptors in non-blocking mode, or a read of a handle
  // open for writing only, which fails at once.
  never_waits,
  // A plain read or write that may wait and that nothing here can keep
  // from waiting (see open_private_description): left from the handler by
  // a focus signal.
  plain,
  // RWF_NOWAIT on this one call: a pipe, a FIFO or a socket.
  unwaited,
  // A plain read of the handle's private description, which answers EAGAIN
  // instead of waiting: a terminal, which refuses RWF_NOWAIT, or a pipe on
  // a kernel that refuses it.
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
  TransferKind kind;
  // What the read reads from or the write writes to: the descriptor, or
  // its private description.
  int uses;
};

// The way of a plain read or write: one that waits only when it may.
TransferWay plain_way(bool may_wait, int descriptor) {
  return {may_wait, may_wait ? TransferKind::plain : TransferKind::never_waits,
          descriptor};
}

// A transfer's direction, by the access its private description needs.
int direction_of(int access) {
  return access == O_RDONLY ? kPrivateForReading : kPrivateForWriting;
}

// A standard handle's private description: its own open file description,
// opened again through /proc with O_NONBLOCK. It exists because the handle's
// description is shared with every process that reads or writes the same
// input or output, so its non-blocking mode is not ours to set. It is the
// same terminal or pipe, its data and (for a terminal) its line discipline
// shared, so reads go as through the handle, a line at a time, Ctrl+D and
// job control alike; only its non-blocking mode is its own, seen by no
// other process. (A terminal set to raw mode with a minimum count then
// answers with what has come rather than waiting for the count; the caller
// reads again.) Opened once, when the handle's way is first asked, so that
// no open comes between a wait and its read (but on a pipe's first refused
// RWF_NOWAIT, whose non-blocking open of a pipe never waits); kept high, as
// the trace is. The wait still watches the handle itself. -1 where it
// cannot be had: no /proc; a terminal whose mode lets this user read it
// only through the inherited handle, or that is held exclusively; a socket;
// no handle left. Such input is read as it always was, by a host call that
// a signal leaves from its handler (blocking_transfer). Of a character
// device only a terminal is opened again, and only when the new
// description is the very terminal: a handle opened as /dev/tty or
// /dev/console opens again as whatever that names now.
int open_private_description(int descriptor, bool character_device,
                             int access) {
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

int keep_private_description(int descriptor, bool character_device,
                             int access) {
  const int description =
      open_private_description(descriptor, character_device, access);
  if (description >= 0) {
    platform().private_descriptions[direction_of(access)][descriptor] =
        description;
  }
  return description;
}

// A private description only for a standard handle, the one input and
// output that other processes share; a handle the program opened is its
// own. `access` is the direction: O_RDONLY or O_WRONLY.
TransferWay transfer_way_of(int descriptor, int access) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || (access == O_RDONLY && (flags & O_ACCMODE) == O_WRONLY)) {
    return {false, TransferKind::never_waits, descriptor};
  }
  const bool may_wait =
      (flags & O_NONBLOCK) == 0 || descriptor < kStandardHandles;
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    return plain_way(may_wait, descriptor);
  }
  // A file never waits for input or room: it is read as it is, with no wait
  // before each refill (a signal during the read is the caller's to see).
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
    return {false, TransferKind::never_waits, descriptor};
  }
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    return {may_wait, TransferKind::unwaited, descriptor};
  }
  if (S_ISCHR(status.st_mode) && descriptor < kStandardHandles) {
    const int description = keep_private_description(descriptor, true, access);
    if (description >= 0) {
      return {may_wait, TransferKind::private_description, description};
    }
  }
  return plain_way(may_wait, descriptor);
}

// A standard handle's way is asked once a direction: its descriptor keeps
// its open file description for the life of the process (a closed one is
// held by a placeholder), the access mode and the kind of file of a
// description never change, and the one thing another process can change,
// O_NONBLOCK, does not count for a standard handle.
TransferWay standard_ways[kPrivateDirections][kStandardHandles];

// Asks a way, and keeps a standard handle's. Out of line: its frame (the
// file's status, the private open) would otherwise be set up on every
// write of standard output, which only the first one needs.
[[gnu::noinline]] TransferWay learn_way(int descriptor, int access) {
  const TransferWay way = transfer_way_of(descriptor, access);
  if (descriptor < kStandardHandles) {
    standard_ways[direction_of(access)][descriptor] = way;
  }
  return way;
}

TransferWay transfer_way(int descriptor, int access) {
  if (descriptor < kStandardHandles) {
    const TransferWay known = standard_ways[direction_of(access)][descriptor];
    if (known.kind != TransferKind::unknown) {
      return known;
    }
  }
  return learn_way(descriptor, access);
}

// A pipe's RWF_NOWAIT refused, as by a kernel that offers it for files
// only: a standard handle uses its private description from now on (none
// for a socket: its transfers then wait in the host, as they always did).
void refuse_unwaited(int descriptor, int access, TransferWay* way) {
  *way = plain_way(way->may_wait, descriptor);
  if (descriptor < kStandardHandles) {
    const int description = keep_private_description(descriptor, false, access);
    if (description >= 0) {
      *way = {way->may_wait, TransferKind::private_description, description};
    }
    standard_ways[direction_of(access)][descriptor] = *way;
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
  if (way->kind == TransferKind::unwaited) {
    iovec into{buffer, size};
    const ssize_t got = preadv2(descriptor, &into, 1, -1, RWF_NOWAIT);
    if (got >= 0 || !no_wait_read_refused(errno)) {
      return got;
    }
    refuse_unwaited(descriptor, O_RDONLY, way);
  }
  // What nothing keeps from waiting is left at once by a focus signal.
  if (way->kind == TransferKind::plain && way->may_wait) {
    return blocking_transfer(HostTransfer::read, way->uses, buffer, size);
  }
  return read(way->uses, buffer, size);
}

}  // namespace

APIRET files_read_descriptor(int descriptor, PVOID buffer, ULONG size,
                             ULONG* actual) {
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

namespace {

// A write is kept from waiting outside the one wait as a read is
// (read_after_the_wait): RWF_NOWAIT on a pipe, a FIFO or a socket; a
// standard handle's private description of its terminal, or of a pipe
// whose kernel refuses RWF_NOWAIT; a plain write of a file, which never
// waits for room, or, left from the handler by a signal, of what nothing
// else keeps from waiting.
// Out of line, as the write of a file, the frequent kind, needs none of it.
// A standard handle's way changes only once, kept where transfer_way finds
// it.
[[gnu::noinline]] ssize_t write_without_waiting(int descriptor,
                                                const char* bytes,
                                                std::size_t size,
                                                TransferWay way) {
  if (way.kind == TransferKind::unwaited) {
    iovec from{const_cast<char*>(bytes), size};
    const ssize_t taken = pwritev2(descriptor, &from, 1, -1, RWF_NOWAIT);
    if (taken >= 0 || !no_wait_read_refused(errno)) {
      return taken;
    }
    refuse_unwaited(descriptor, O_WRONLY, &way);
  }
  if (way.kind == TransferKind::plain && way.may_wait) {
    return blocking_transfer(HostTransfer::write, way.uses,
                             const_cast<char*>(bytes), size);
  }
  return write(way.uses, bytes, size);
}

}  // namespace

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

APIRET files_write_descriptor(int descriptor, const VOID* bytes, ULONG size,
                              ULONG* actual) {
  const char* next = static_cast<const char*>(bytes);
  ULONG written = 0;
  do {
    const TransferWay way = transfer_way(descriptor, O_WRONLY);
    // A file never waits: written as it is.
    ssize_t taken = way.kind == TransferKind::never_waits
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

// Closing a standard handle closes its private descriptions with it, so
// that a pipe's writer sees its reader gone.
void files_close_private_descriptions(int descriptor) {
  for (auto& direction : platform().private_descriptions) {
    if (direction[descriptor] >= 0) {
      close(direction[descriptor]);
      direction[descriptor] = -1;
    }
  }
}
