// SPDX-License-Identifier: MIT
// The console's side of the bounded open: it starts the opener, tells it
// to open once it holds what it needs at the bound, and waits for the
// outcome; the opener's side is bounded_opener.cpp.
#include "platform/drivers/bounded_open.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/drivers/bounded_open_protocol.h"
#include "platform/drivers/deadline.h"
#include "platform/drivers/signal_wait.h"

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

struct Received {
  Message content;
  // The descriptor that came with it, or -1.
  int descriptor;
};

// One message. Without one (its sender ended without a word, or none is
// there yet with MSG_DONTWAIT) it is an `opened` word with EIO.
Received receive_message(int channel, int flags) {
  Received received{{Word::opened, EIO, 0}, -1};
  Message content{};
  iovec part{&content, sizeof content};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = recvmsg(channel, &message, MSG_CMSG_CLOEXEC | flags);
  if (got != static_cast<ssize_t>(sizeof content)) {
    return received;
  }
  received.content = content;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header != nullptr && header->cmsg_type == SCM_RIGHTS) {
    std::memcpy(&received.descriptor, CMSG_DATA(header),
                sizeof received.descriptor);
  }
  if ((message.msg_flags & MSG_CTRUNC) != 0) {
    // The descriptor sent found no free number here: the kernel dropped it.
    if (received.descriptor >= 0) {
      ::close(received.descriptor);
    }
    received.descriptor = -1;
    received.content.error = EMFILE;
  }
  return received;
}

// Reaps the child between, which ends as soon as it has sent its message,
// waiting for its end in the one wait through its process descriptor, so
// that a focus signal ends this wait too; the child is then left to be
// reaped with the process. Without process descriptors (a kernel before
// 5.3) the reap waits as it must.
WaitEnd reap_child_between(pid_t child) {
  WaitEnd end = WaitEnd::ready;
  const int handle = pidfd_open(child);
  if (handle >= 0) {
    end = wait_for_descriptor(handle, WaitFor::input, nullptr);
    ::close(handle);
  }
  int ignored = 0;
  if (end == WaitEnd::ready) {
    while (waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
    }
  }
  return end;
}

// The opener as the console knows it once it has started.
struct Opener {
  // The process descriptor that ends it, -1 when it is left at the bound.
  int handle = -1;
  pid_t process = 0;
};

// Starts the opener as a grandchild, so that init reaps it whenever it
// ends, and waits for the child between. Every signal stays blocked in the
// opener: Ctrl+C is the console's, and a signal would end lp's wait without
// the port. Returns the host error, or 0 once the opener has been told to
// open; ETIMEDOUT when starting it took until `start` had passed. An
// opener that could not be ended, or that started too late, is never
// told, and ends without opening once the channel closes.
int start_opener(const LookedUpFile& file, int flags, int channel,
                 int other_end, WaitingOpener at_bound,
                 const BoundedOpenSeam& seam, const Deadline& start,
                 Opener* opener) {
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  sigprocmask(SIG_SETMASK, &all, &previous);
  pid_t child = fork();
  if (child == 0) {
    ::close(other_end);
    start_and_send(file, flags, channel, at_bound, seam);
  }
  int error = child < 0 ? errno : 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (child < 0) {
    return error;
  }
  // The child between sends its one message and ends at once; a focus
  // signal ends the wait for it, and the opener is then never told.
  const WaitEnd sent = wait_for_descriptor(other_end, WaitFor::input, &start);
  const WaitEnd reaped = reap_child_between(child);
  // Once the child has gone its message is there, or none will come.
  Received started = receive_message(other_end, MSG_DONTWAIT);
  if (sent == WaitEnd::signalled || reaped == WaitEnd::signalled) {
    started.content.error = EINTR;
  }
  if (started.content.error == 0 && at_bound == WaitingOpener::end &&
      started.descriptor < 0) {
    started.content.error = EIO;
  }
  // A signal of 0 asks only whether the end would be allowed.
  if (started.content.error == 0 && started.descriptor >= 0 &&
      pidfd_send_signal(started.descriptor, 0) != 0) {
    started.content.error = errno;
  }
  if (seam.before_go != nullptr) {
    seam.before_go(start);
  }
  if (started.content.error == 0 && start.passed()) {
    started.content.error = ETIMEDOUT;
  }
  if (started.content.error == 0 &&
      send(other_end, &kGo, 1, MSG_NOSIGNAL) != 1) {
    // Only an opener ended from outside has closed its end of the channel.
    started.content.error = errno;
  }
  if (started.content.error != 0) {
    if (started.descriptor >= 0) {
      ::close(started.descriptor);
    }
    return started.content.error;
  }
  opener->handle = started.descriptor;
  opener->process = started.content.opener;
  return 0;
}

// Ready when a message came before the deadline; signalled when a focus
// signal came first.
WaitEnd wait_for_message(int channel, const Deadline& deadline) {
  return wait_for_descriptor(channel, WaitFor::input, &deadline);
}

}  // namespace

bool process_asleep(int process) {
  char name[40];
  std::snprintf(name, sizeof name, "/proc/%d/stat", process);
  int file = ::open(name, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return true;
  }
  char text[512];
  ssize_t got = read(file, text, sizeof text - 1);
  ::close(file);
  if (got <= 0) {
    return true;
  }
  text[got] = '\0';
  // The state follows the command name, which ends at the last ')'.
  const char* end_of_name = std::strrchr(text, ')');
  return end_of_name == nullptr || end_of_name[1] != ' ' ||
         end_of_name[2] != 'R';
}

namespace {

// Waits until the opener, which sends nothing after what it opened, has
// ended and so holds no copy of it any more; at most until `deadline`.
// A focus signal ends the wait too: the opener ends by itself right after.
void wait_for_channel_end(int channel, const Deadline& deadline) {
  char left = 0;
  while (wait_for_message(channel, deadline) == WaitEnd::ready) {
    const ssize_t got = ::recv(channel, &left, 1, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      return;
    }
  }
}

// How long the console looks again at an opener that was ready to run at
// the bound.
constexpr int kRecheckMilliseconds = 10;

// Waits for the open's outcome once the opener has begun: `milliseconds`
// for the open itself, and longer while the opener is merely waiting for
// the processor, up to the end of `start`.
BoundedOpenResult wait_for_outcome(int channel, const Opener& opener,
                                   int milliseconds, const Deadline& start,
                                   const BoundedOpenSeam& seam) {
  Deadline bound(milliseconds);
  for (;;) {
    const WaitEnd waited = wait_for_message(channel, bound);
    if (waited == WaitEnd::ready) {
      break;
    }
    // A focus signal ends the wait as the bound does.
    if (waited == WaitEnd::signalled) {
      return {-1, EINTR, true};
    }
    if (start.passed() || seam.opener_asleep(opener.process)) {
      return {-1, ETIMEDOUT, true};
    }
    bound = Deadline(kRecheckMilliseconds);
  }
  Received outcome = receive_message(channel, 0);
  if (outcome.descriptor >= 0) {
    wait_for_channel_end(channel, start);
    return {outcome.descriptor, 0};
  }
  return {-1, outcome.content.error != 0 ? outcome.content.error : EIO};
}

// Waits until the opener says that its open begins, and then for its
// outcome.
BoundedOpenResult await_opener(int channel, const Opener& opener,
                               int milliseconds, const Deadline& start,
                               const BoundedOpenSeam& seam) {
  const WaitEnd waited = wait_for_message(channel, start);
  if (waited != WaitEnd::ready) {
    return {-1, waited == WaitEnd::signalled ? EINTR : ETIMEDOUT, false};
  }
  Received began = receive_message(channel, 0);
  if (began.content.word != Word::began) {
    if (began.descriptor >= 0) {
      ::close(began.descriptor);
    }
    return {-1, began.content.error != 0 ? began.content.error : EIO};
  }
  return wait_for_outcome(channel, opener, milliseconds, start, seam);
}

}  // namespace

BoundedOpenResult open_within(const LookedUpFile& file, int flags,
                              int milliseconds, WaitingOpener at_bound) {
  return open_within(file, flags, milliseconds, at_bound, BoundedOpenSeam{});
}

BoundedOpenResult open_within(const LookedUpFile& file, int flags,
                              int milliseconds, WaitingOpener at_bound,
                              const BoundedOpenSeam& replaced) {
  BoundedOpenSeam seam = replaced;
  if (seam.process_handle == nullptr) {
    seam.process_handle = pidfd_open;
  }
  if (seam.opener_asleep == nullptr) {
    seam.opener_asleep = process_asleep;
  }
  if (file.error() != 0) {
    return {-1, file.error()};
  }
  const Deadline start(kOpenerStartMilliseconds + milliseconds);
  int channel[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
    return {-1, errno};
  }
  Opener opener;
  int error = start_opener(file, flags, channel[1], channel[0], at_bound, seam,
                           start, &opener);
  ::close(channel[1]);
  BoundedOpenResult result{-1, error};
  if (error == 0) {
    result = await_opener(channel[0], opener, milliseconds, start, seam);
    // SIGKILL, which no mask holds back; init reaps what is left. An end
    // refused even so is told rather than the wait. A focus signal ends the
    // opener as the bound does.
    if ((result.error == ETIMEDOUT || result.error == EINTR) &&
        opener.handle >= 0 && pidfd_send_signal(opener.handle, SIGKILL) != 0) {
      result = {-1, errno};
    }
  }
  if (opener.handle >= 0) {
    ::close(opener.handle);
  }
  ::close(channel[0]);
  return result;
}
