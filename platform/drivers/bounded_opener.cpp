// SPDX-License-Identifier: MIT
// The opener's side of the bounded open (bounded_open.h): the child
// between, which starts the opener and tells the console so, and the
// opener, which waits for the console's word, opens and sends what it
// opened. Both are forks of a possibly threaded process: async-signal-safe
// calls only.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/drivers/bounded_open_protocol.h"

namespace {

// One message, with the descriptor when there is one.
void send_message(int channel, Message content, int descriptor) {
  iovec part{&content, sizeof content};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (descriptor >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
  }
  // Nobody may be listening any more; that is no signal's business.
  sendmsg(channel, &message, MSG_NOSIGNAL);
}

// Closes every descriptor below `limit` but the two kept (`second` may be
// -1), one by one. Async-signal-safe.
void close_each_but(int first, int second, unsigned limit) {
  for (unsigned number = 0; number < limit; ++number) {
    const int descriptor = static_cast<int>(number);
    if (descriptor != first && descriptor != second) {
      ::close(descriptor);
    }
  }
}

// Closes every descriptor but the channel and the file to open. In a fork
// of a possibly threaded process, as every caller is: async-signal-safe
// calls only. Where close_range is missing (kernels before 5.9) or refused
// (a container's filter), each descriptor below the limit is closed in
// turn, so that nothing of the caller's, such as the write end of a pipe
// on its standard output, stays open here.
void keep_only(int channel, int file) {
  const int low = channel < file ? channel : file;
  const int high = channel < file ? file : channel;
  bool closed = true;
  if (low > 0) {
    closed = close_range(0, static_cast<unsigned>(low) - 1, 0) == 0;
  }
  if (closed && high > low + 1) {
    closed = close_range(static_cast<unsigned>(low) + 1,
                         static_cast<unsigned>(high) - 1, 0) == 0;
  }
  if (closed) {
    closed = close_range(static_cast<unsigned>(high) + 1, ~0U, 0) == 0;
  }
  if (closed) {
    return;
  }
  // No descriptor is open at or above the limit: the console never lowers
  // it below one that it holds. The kernel's own ceiling bounds it too.
  constexpr rlim_t kMostDescriptors = rlim_t{1} << 20;
  rlimit limit{};
  rlim_t highest = kMostDescriptors;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < highest) {
    highest = limit.rlim_cur;
  }
  close_each_but(channel, file, static_cast<unsigned>(highest));
}

// Runs in the opener, a fork of a possibly threaded process: only
// async-signal-safe calls from here on.
[[noreturn]] void open_and_send(const LookedUpFile& file, int flags,
                                int channel, const BoundedOpenSeam& seam) {
  send_message(channel, Message{Word::began, 0, 0}, -1);
  int opened = file.open(flags);
  send_message(channel, Message{Word::opened, opened < 0 ? errno : 0, 0},
               opened);
  if (seam.after_send != nullptr) {
    seam.after_send();
  }
  // Closed before the end of this process, which the console waits for:
  // while this copy is open, the console's close would leave the device
  // open, and a printer refuses the next open as busy.
  if (opened >= 0) {
    ::close(opened);
  }
  _exit(0);
}

}  // namespace

// The child between (bounded_open_protocol.h).
void start_and_send(const LookedUpFile& file, int flags, int channel,
                    WaitingOpener at_bound, const BoundedOpenSeam& seam) {
  // The console's descriptors would take the number that the opener's
  // process descriptor needs under a low limit.
  keep_only(channel, file.handle());
  if (seam.in_child_between != nullptr) {
    seam.in_child_between();
  }
  const pid_t opener = fork();
  if (opener == 0) {
    char word = 0;
    ssize_t got = 0;
    while ((got = ::recv(channel, &word, 1, 0)) < 0 && errno == EINTR) {
    }
    if (got != 1 || word != kGo) {
      _exit(0);
    }
    open_and_send(file, flags, channel, seam);
  }
  if (opener < 0) {
    send_message(channel, Message{Word::started, errno, 0}, -1);
    _exit(0);
  }
  // The opener is this process's own child until it exits, so its number
  // names no other process yet.
  int handle = -1;
  if (at_bound == WaitingOpener::end) {
    handle = seam.process_handle(opener);
    if (handle < 0) {
      send_message(channel, Message{Word::started, errno, opener}, -1);
      _exit(0);
    }
  }
  send_message(channel, Message{Word::started, 0, opener}, handle);
  _exit(0);
}
