// SPDX-License-Identifier: MIT
// The one wait (platform/drivers/signal_wait.h) on the host: the wake pipe
// through which the signal handler ends every wait, and the escape from a
// host call that nothing else keeps from waiting. The signals themselves:
// signals.cpp.
#include "platform/linux/host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>

#include "platform/drivers/signal_wait.h"

namespace {

// The wake pipe: the handler writes a byte to it once the chain has
// dismissed a signal, and every wait watches its reading end beside its
// own descriptor, so a signal that lands after the wait's last look at the
// flag still ends the wait. Both ends non-blocking: a full pipe already
// wakes every wait, and the drain never waits. -1 when it could not be had.
int wake_reader = -1;
volatile std::sig_atomic_t wake_writer = -1;

// Bytes of signals whose flag a new registration has cleared since.
void drain_wake_pipe() {
  char bytes[64];
  while (read(wake_reader, bytes, sizeof bytes) > 0) {
  }
}

// The escape from a host call that may block and that nothing else keeps
// from waiting (blocking_transfer): set while the call is under way, from
// just before the last look at the flag until it has returned.
sigjmp_buf escape_from_call;
volatile std::sig_atomic_t escape_armed = 0;

}  // namespace

void wake_every_wait() {
  const char byte = 1;
  ssize_t ignored = write(wake_writer, &byte, 1);
  (void)ignored;
}

void escape_blocking_transfer() {
  if (escape_armed != 0) {
    escape_armed = 0;
    siglongjmp(escape_from_call, 1);
  }
}

bool signal_wake_descriptor(int descriptor) {
  return descriptor >= 0 && (descriptor == wake_reader ||
                             descriptor == static_cast<int>(wake_writer));
}

void open_signal_wake_pipe() {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
    return;
  }
  wake_reader = move_platform_descriptor_high(ends[0]);
  wake_writer = move_platform_descriptor_high(ends[1]);
}

// The one wait. The flag is looked at before each ppoll and after it
// wakes; a signal handled after the look has written the wake pipe, so
// the ppoll returns at once. No mask changes around it: the focus signals
// stay open throughout, and EINTR only sends it back to the look.
namespace {

// False once the bound has passed; else what is left of it in `left`
// (nothing without a bound).
bool time_left(const Deadline* bound, timespec* left) {
  if (bound == nullptr) {
    return true;
  }
  const std::int64_t nanoseconds = bound->remaining_nanoseconds();
  *left = {static_cast<time_t>(nanoseconds / 1000000000),
           static_cast<long>(nanoseconds % 1000000000)};
  return nanoseconds > 0;
}

WaitEnd wait_with_pipe(pollfd (&watched)[2], const Deadline* bound) {
  for (;;) {
    if (focus_signal_came()) {
      return WaitEnd::signalled;
    }
    timespec left{};
    if (!time_left(bound, &left)) {
      return WaitEnd::timed_out;
    }
    if (wait_looked_at_flag != nullptr) {
      wait_looked_at_flag();
    }
    const int count =
        ppoll(watched, 2, bound != nullptr ? &left : nullptr, nullptr);
    if (count < 0 && errno != EINTR) {
      // Nothing to wait on: the call that follows reports it.
      return WaitEnd::ready;
    }
    if (count > 0 && watched[1].revents != 0) {
      drain_wake_pipe();
    } else if (count > 0) {
      return WaitEnd::ready;
    }
  }
}

// Without a wake pipe (no descriptor was left at start): the focus signals
// are held while the flag is looked at, and ppoll opens them for the wait
// alone, atomically, so one that comes after the look ends the wait.
WaitEnd wait_with_mask(pollfd* watched, const Deadline* bound) {
  sigset_t before;
  hold_focus_signals(&before);
  WaitEnd outcome = WaitEnd::ready;
  for (;;) {
    if (focus_signal_came()) {
      outcome = WaitEnd::signalled;
      break;
    }
    timespec left{};
    if (!time_left(bound, &left)) {
      outcome = WaitEnd::timed_out;
      break;
    }
    if (wait_looked_at_flag != nullptr) {
      wait_looked_at_flag();
    }
    const int count =
        ppoll(watched, 1, bound != nullptr ? &left : nullptr, &before);
    if (count != 0 && (count > 0 || errno != EINTR)) {
      break;
    }
  }
  release_focus_signals(&before);
  return outcome;
}

}  // namespace

WaitEnd wait_for_descriptor(int descriptor, WaitFor what,
                            const Deadline* bound) {
  const short events = what == WaitFor::input ? POLLIN : POLLOUT;
  pollfd watched[2] = {{descriptor, events, 0}, {wake_reader, POLLIN, 0}};
  return wake_reader >= 0 ? wait_with_pipe(watched, bound)
                          : wait_with_mask(watched, bound);
}

// The handler leaves by siglongjmp with its own mask in place, which holds
// the focus signals: they are let through again here, as they were when
// the call began (no call of this kind runs while they are held).
ssize_t blocking_transfer(HostTransfer transfer, int descriptor, void* bytes,
                          std::size_t size) {
  if (sigsetjmp(escape_from_call, 0) != 0) {
    let_focus_signals_through();
    errno = EINTR;
    return -1;
  }
  escape_armed = 1;
  if (focus_signal_came()) {
    escape_armed = 0;
    errno = EINTR;
    return -1;
  }
  if (wait_looked_at_flag != nullptr) {
    wait_looked_at_flag();
  }
  const ssize_t done = transfer == HostTransfer::read
                           ? read(descriptor, bytes, size)
                           : write(descriptor, bytes, size);
  escape_armed = 0;
  return done;
}

bool write_unless_signalled(int descriptor, const void* bytes,
                            std::size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t put = blocking_transfer(HostTransfer::write, descriptor,
                                          const_cast<char*>(next), size);
    if (put > 0) {
      next += put;
      size -= static_cast<std::size_t>(put);
      continue;
    }
    // A descriptor another program left non-blocking waits in the one wait.
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        wait_for_descriptor(descriptor, WaitFor::room, nullptr) ==
            WaitEnd::ready) {
      continue;
    }
    if (put < 0 && errno == EINTR && !focus_signal_came()) {
      continue;
    }
    return false;
  }
  return true;
}
