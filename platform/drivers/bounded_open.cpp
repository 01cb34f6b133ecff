// SPDX-License-Identifier: MIT
#include "platform/drivers/bounded_open.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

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

// What goes over the channel, in this order: the child between says that
// the opener has started (with its process descriptor when it is to be
// ended at the bound), the opener that its open begins, then the outcome
// of the open (with the descriptor on success).
enum class Word { started, began, opened };

struct Message {
  Word word;
  // The host error; 0 with the words that carry none.
  int error;
  pid_t opener;
};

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

// The word that lets the opener open, sent by the console once it holds
// what it needs at the bound.
constexpr char kGo = 'g';

// Runs in the child between, which starts the opener and sends the first
// message: `started`, with the opener's process descriptor when the opener
// may have to be ended at the bound, or the host error. The opener waits
// on the channel for the console's word before it opens, so that its
// words come after, and it opens not at all when the console closes the
// channel without a word.
[[noreturn]] void start_and_send(const LookedUpFile& file, int flags,
                                 int channel, WaitingOpener at_bound,
                                 const BoundedOpenSeam& seam) {
  // The console's descriptors would take the number that the opener's
  // process descriptor needs under a low limit.
  keep_only(channel, file.handle());
  pid_t opener = fork();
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
  int ignored = 0;
  while (waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
  }
  // The child has gone, so its message is there, or none will come.
  Received started = receive_message(other_end, MSG_DONTWAIT);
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

// True when a message came before the deadline.
bool wait_for_message(int channel, const Deadline& deadline) {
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
void wait_for_channel_end(int channel, const Deadline& deadline) {
  char left = 0;
  while (wait_for_message(channel, deadline)) {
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
  while (!wait_for_message(channel, bound)) {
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
  if (!wait_for_message(channel, start)) {
    return {-1, ETIMEDOUT, false};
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
    // refused even so is told rather than the wait.
    if (result.error == ETIMEDOUT && opener.handle >= 0 &&
        pidfd_send_signal(opener.handle, SIGKILL) != 0) {
      result = {-1, errno};
    }
  }
  if (opener.handle >= 0) {
    ::close(opener.handle);
  }
  ::close(channel[0]);
  return result;
}
