// SPDX-License-Identifier: MIT
#include "platform/drivers/bounded_open.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/drivers/deadline.h"

namespace {

// Process descriptors through the system calls themselves: the C
// library's header for them declares them without C linkage here.
int pidfd_open(pid_t process) {
  return static_cast<int>(syscall(SYS_pidfd_open, process, 0));
}

int pidfd_send_signal(int process, int signal) {
  return static_cast<int>(
      syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0));
}

// What the opener sends back: the host error, and the descriptor with it on
// success.
struct OpenOutcome {
  int error;
};

// One message: the outcome, with the descriptor when there is one.
void send_outcome(int channel, OpenOutcome outcome, int descriptor) {
  iovec part{&outcome, sizeof outcome};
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

// One message's outcome: its descriptor, or -1 with the host error (0 when
// the sender had no error but sent no descriptor).
BoundedOpenResult receive_outcome(int channel, int flags) {
  OpenOutcome outcome{EIO};
  iovec part{&outcome, sizeof outcome};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = recvmsg(channel, &message, MSG_CMSG_CLOEXEC | flags);
  if (got != static_cast<ssize_t>(sizeof outcome)) {
    // The sender ended without a word.
    return {-1, got < 0 ? errno : EIO};
  }
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  int descriptor = -1;
  if (header != nullptr && header->cmsg_type == SCM_RIGHTS) {
    std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
  }
  if ((message.msg_flags & MSG_CTRUNC) != 0) {
    // The descriptor sent found no free number here: the kernel dropped it.
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    return {-1, EMFILE};
  }
  if (descriptor < 0) {
    return {-1, outcome.error};
  }
  return {descriptor, 0};
}

// Closes every descriptor but the channel. In a fork of a possibly
// threaded process, as every caller is: async-signal-safe calls only.
void keep_only(int channel) {
  if (channel > 0) {
    close_range(0, static_cast<unsigned>(channel) - 1, 0);
  }
  close_range(static_cast<unsigned>(channel) + 1, ~0U, 0);
}

// Runs in the opener, a fork of a possibly threaded process: only
// async-signal-safe calls from here on.
[[noreturn]] void open_and_send(const char* path, int flags, int channel) {
  // Holding nothing else of the console's, such as the write end of a pipe
  // on its standard output, while it may wait on for long.
  keep_only(channel);
  int opened = ::open(path, flags);
  send_outcome(channel, OpenOutcome{opened < 0 ? errno : 0}, opened);
  _exit(0);
}

// The word that lets the opener open, sent by the console once it holds
// what it needs at the bound.
constexpr char kGo = 'g';

// Runs in the child between, which starts the opener and sends the first
// message: 0, with the opener's process descriptor when the opener may
// have to be ended at the bound, or the host error. The opener waits on
// the channel for the console's word before it opens, so that its answer
// comes second, and it opens not at all when the console closes the
// channel without a word.
[[noreturn]] void start_and_send(const char* path, int flags, int channel,
                                 WaitingOpener at_bound,
                                 ProcessHandleCall process_handle) {
  // The console's descriptors would take the number that the opener's
  // process descriptor needs under a low limit.
  keep_only(channel);
  pid_t opener = fork();
  if (opener == 0) {
    char word = 0;
    ssize_t got = 0;
    while ((got = ::recv(channel, &word, 1, 0)) < 0 && errno == EINTR) {
    }
    if (got != 1 || word != kGo) {
      _exit(0);
    }
    open_and_send(path, flags, channel);
  }
  if (opener < 0) {
    send_outcome(channel, OpenOutcome{errno}, -1);
    _exit(0);
  }
  // The opener is this process's own child until it exits, so its number
  // names no other process yet.
  int handle = -1;
  if (at_bound == WaitingOpener::end) {
    handle = process_handle(opener);
    if (handle < 0) {
      send_outcome(channel, OpenOutcome{errno}, -1);
      _exit(0);
    }
  }
  send_outcome(channel, OpenOutcome{0}, handle);
  _exit(0);
}

// Starts the opener as a grandchild, so that init reaps it whenever it
// ends, and waits for the child between. Every signal stays blocked in the
// opener: Ctrl+C is the console's, and a signal would end lp's wait without
// the port. Returns the host error, or 0 once the opener has been told to
// open, with the process descriptor that can end it in *opener when it is
// to be ended at the bound (-1 otherwise). An opener that could not be
// ended is never told, and ends without opening once the channel closes.
int start_opener(const char* path, int flags, int channel, int other_end,
                 WaitingOpener at_bound, ProcessHandleCall process_handle,
                 int* opener) {
  *opener = -1;
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  sigprocmask(SIG_SETMASK, &all, &previous);
  pid_t child = fork();
  if (child == 0) {
    ::close(other_end);
    start_and_send(path, flags, channel, at_bound, process_handle);
  }
  int error = child < 0 ? errno : 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (child < 0) {
    return error;
  }
  int ignored = 0;
  while (waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
  }
  // The child has gone, so its message is there, or none will come.
  BoundedOpenResult started = receive_outcome(other_end, MSG_DONTWAIT);
  if (started.descriptor < 0 && started.error != 0) {
    return started.error == EAGAIN ? EIO : started.error;
  }
  if (at_bound == WaitingOpener::end && started.descriptor < 0) {
    return EIO;
  }
  if (send(other_end, &kGo, 1, MSG_NOSIGNAL) != 1) {
    // Only an opener ended from outside has closed its end of the channel.
    error = errno;
    if (started.descriptor >= 0) {
      ::close(started.descriptor);
    }
    return error;
  }
  *opener = started.descriptor;
  return 0;
}

// True when the opener answered before the deadline.
bool wait_for_answer(int channel, const Deadline& deadline) {
  for (;;) {
    pollfd ready{channel, POLLIN, 0};
    int count = poll(&ready, 1, deadline.remaining_milliseconds());
    if (count > 0) {
      return true;
    }
    // A signal ends the poll early; the console holds it back, so wait on.
    if (count == 0 || errno != EINTR || deadline.passed()) {
      return false;
    }
  }
}

BoundedOpenResult receive_answer(int channel) {
  BoundedOpenResult answer = receive_outcome(channel, 0);
  if (answer.descriptor < 0 && answer.error == 0) {
    answer.error = EIO;
  }
  return answer;
}

}  // namespace

BoundedOpenResult open_within(const std::string& path, int flags,
                              int milliseconds, WaitingOpener at_bound) {
  return open_within(path, flags, milliseconds, at_bound, pidfd_open);
}

BoundedOpenResult open_within(const std::string& path, int flags,
                              int milliseconds, WaitingOpener at_bound,
                              ProcessHandleCall process_handle) {
  Deadline deadline(milliseconds);
  int channel[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
    return {-1, errno};
  }
  int opener = -1;
  int error = start_opener(path.c_str(), flags, channel[1], channel[0],
                           at_bound, process_handle, &opener);
  ::close(channel[1]);
  BoundedOpenResult result{-1, error};
  if (error == 0) {
    if (wait_for_answer(channel[0], deadline)) {
      result = receive_answer(channel[0]);
    } else {
      result = {-1, ETIMEDOUT};
      // SIGKILL, which no mask holds back; init reaps what is left.
      if (at_bound == WaitingOpener::end && opener >= 0) {
        pidfd_send_signal(opener, SIGKILL);
      }
    }
  }
  if (opener >= 0) {
    ::close(opener);
  }
  ::close(channel[0]);
  return result;
}
