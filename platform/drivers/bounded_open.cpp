// SPDX-License-Identifier: MIT
#include "platform/drivers/bounded_open.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/drivers/deadline.h"

namespace {

// What the opener sends back: the host error, and the descriptor with it on
// success.
struct OpenOutcome {
  int error;
};

// Runs in the opener, a fork of a possibly threaded process: only
// async-signal-safe calls from here on.
[[noreturn]] void open_and_send(const char* path, int flags, int channel) {
  // Holding nothing else of the console's, such as the write end of a pipe
  // on its standard output, while it may wait on for long.
  close_range(0, static_cast<unsigned>(channel) - 1, 0);
  close_range(static_cast<unsigned>(channel) + 1, ~0U, 0);
  int opened = ::open(path, flags);
  OpenOutcome outcome{opened < 0 ? errno : 0};
  iovec part{&outcome, sizeof outcome};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (opened >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &opened, sizeof opened);
  }
  // Nobody may be listening any more; that is no signal's business.
  sendmsg(channel, &message, MSG_NOSIGNAL);
  _exit(0);
}

// Starts the opener as a grandchild, so that init reaps it whenever it
// ends, and waits for the child between. Every signal stays blocked in the
// opener: Ctrl+C is the console's, and a signal would end lp's wait without
// the port. Returns the host error, 0 once the opener runs.
int start_opener(const char* path, int flags, int channel, int other_end) {
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  sigprocmask(SIG_SETMASK, &all, &previous);
  pid_t child = fork();
  if (child == 0) {
    ::close(other_end);
    if (fork() == 0) {
      open_and_send(path, flags, channel);
    }
    _exit(0);
  }
  int error = child < 0 ? errno : 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (child > 0) {
    int ignored = 0;
    while (waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
    }
  }
  return error;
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
  OpenOutcome outcome{EIO};
  iovec part{&outcome, sizeof outcome};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
  if (got != static_cast<ssize_t>(sizeof outcome)) {
    // The opener ended without a word.
    return {-1, got < 0 ? errno : EIO};
  }
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
    return {-1, outcome.error != 0 ? outcome.error : EIO};
  }
  int descriptor = -1;
  std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
  return {descriptor, 0};
}

}  // namespace

BoundedOpenResult open_within(const std::string& path, int flags,
                              int milliseconds) {
  Deadline deadline(milliseconds);
  int channel[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
    return {-1, errno};
  }
  int error = start_opener(path.c_str(), flags, channel[1], channel[0]);
  ::close(channel[1]);
  BoundedOpenResult result{-1, error};
  if (error == 0) {
    result = wait_for_answer(channel[0], deadline)
                 ? receive_answer(channel[0])
                 : BoundedOpenResult{-1, ETIMEDOUT};
  }
  ::close(channel[0]);
  return result;
}
