// SPDX-License-Identifier: MIT
// Signals: the host signals that reach the handler chain as XCPT_SIGNAL
// while the focus is taken, the handler that delivers them, and how the
// process dies by one.
#include "platform/linux/host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <iterator>

#include "platform/drivers/signal_wait.h"
#include "platform/os2.h"
#include "platform/shared/exception_chain.h"
#include "platform/shared/request_text.h"
#include "platform/shared/signal_focus.h"

namespace {

// Set from signal context when the chain dismisses a host signal; a new
// registration starts afresh. A DosRead that finds it set does not wait.
volatile std::sig_atomic_t dismissed_since_registration = 0;

// The wake pipe: the handler writes a byte to it once the chain has
// dismissed a signal, and every wait watches its reading end beside its
// own descriptor, so a signal that lands after the wait's last look at the
// flag still ends the wait. Both ends non-blocking: a full pipe already
// wakes every wait, and the drain never waits. -1 when it could not be had.
int wake_reader = -1;
volatile std::sig_atomic_t wake_writer = -1;

void wake_the_wait() {
  const char byte = 1;
  ssize_t ignored = write(wake_writer, &byte, 1);
  (void)ignored;
}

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

// Signal context, the signal handled: leaves the call at once, wherever it
// is, before it or inside it. Nothing else runs there to be cut short.
void escape_if_armed() {
  if (escape_armed != 0) {
    escape_armed = 0;
    siglongjmp(escape_from_call, 1);
  }
}

}  // namespace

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

volatile std::sig_atomic_t* signal_dismissed_mark() {
  return &dismissed_since_registration;
}

bool signal_dismissed_since_registration() {
  return dismissed_since_registration != 0;
}

namespace {
// Set from signal context when a focus signal comes once the end has
// begun; never cleared, as the end never ends but by the process's end.
volatile std::sig_atomic_t signalled_while_ending = 0;
}  // namespace

bool focus_signal_came() {
  return dismissed_since_registration != 0 || signalled_while_ending != 0;
}

void end_by_host_signal(int host_signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(host_signal, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, host_signal);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(host_signal);
  // Only a signal whose default is to be ignored gets here.
  _exit(128 + host_signal);
}

// DosSetSignalExceptionFocus: Ctrl+C (SIGINT), Ctrl+\ (SIGQUIT, the
// terminal's nearest to Ctrl+Break), SIGTERM and SIGHUP reach the handler
// chain as XCPT_SIGNAL. The handlers do not restart an interrupted host
// call, so a waiting DosRead returns ERROR_INTERRUPT once a handler has
// dismissed the signal, and one that a handler dismissed before the read
// began waiting keeps it from waiting (files.cpp).

namespace {

struct FocusSignal {
  int host;
  ULONG os2;
};

constexpr FocusSignal kFocusSignals[] = {
    {SIGINT, XCPT_SIGNAL_INTR},
    {SIGQUIT, XCPT_SIGNAL_BREAK},
    {SIGTERM, XCPT_SIGNAL_KILLPROC},
    {SIGHUP, XCPT_SIGNAL_KILLPROC},
};

ULONG focus_count = 0;

ULONG os2_signal_of(int host_signal) {
  for (const FocusSignal& focus : kFocusSignals) {
    if (focus.host == host_signal) {
      return focus.os2;
    }
  }
  return XCPT_SIGNAL_INTR;
}

// Signal context: builds the report and lets the chain decide. Handlers
// only record; no platform request is made from here.
void on_host_signal(int host_signal) {
  int saved_errno = errno;
  // The end that DosExit began keeps its status and runs whole: the signal
  // reaches no handler, and only ends the end's waits.
  if (process_keeps_signals_out()) {
    signalled_while_ending = 1;
    wake_the_wait();
    errno = saved_errno;
    escape_if_armed();
    return;
  }
  EXCEPTIONREPORTRECORD report{};
  report.ExceptionNum = XCPT_SIGNAL;
  report.cParameters = 2;
  report.ExceptionInfo[0] = os2_signal_of(host_signal);
  // Private to the platform: which host signal to end the process with.
  report.ExceptionInfo[1] = static_cast<ULONG>(host_signal);
  if (!chain_dispatch(&thread_info_block(), &report)) {
    end_by_unhandled(report);
  }
  dismissed_since_registration = 1;
  wake_the_wait();
  errno = saved_errno;
  escape_if_armed();
}

// The dispositions the focus signals had before the process took them,
// given back when it lets the focus go.
struct sigaction dispositions_before[std::size(kFocusSignals)];

// A signal that the process was started with ignored stays ignored, as
// nohup and a shell's background jobs expect of every command. The others
// are unblocked, whatever mask the parent left, so that each one reaches
// the chain and can end the process.
void take_focus_signals() {
  struct sigaction action {};
  action.sa_handler = on_host_signal;
  sigemptyset(&action.sa_mask);
  // One signal at a time runs through the chain.
  for (const FocusSignal& focus : kFocusSignals) {
    sigaddset(&action.sa_mask, focus.host);
  }
  action.sa_flags = 0;  // No SA_RESTART.
  sigset_t served;
  sigemptyset(&served);
  for (std::size_t i = 0; i < std::size(kFocusSignals); ++i) {
    const int host = kFocusSignals[i].host;
    if (sigaction(host, nullptr, &dispositions_before[i]) == 0 &&
        dispositions_before[i].sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(host, &action, nullptr);
    sigaddset(&served, host);
  }
  if (!process_keeps_signals_out()) {
    sigprocmask(SIG_UNBLOCK, &served, nullptr);
  }
}

void give_back_focus_signals() {
  for (std::size_t i = 0; i < std::size(kFocusSignals); ++i) {
    sigaction(kFocusSignals[i].host, &dispositions_before[i], nullptr);
  }
}

// The signals reach the chain while the focus count is above zero.
APIRET change_focus(BOOL32 flag, ULONG* times) {
  const ULONG before = focus_count;
  const APIRET rc = signal_focus_change(&focus_count, flag, times);
  if (before == 0 && focus_count == 1) {
    take_focus_signals();
  } else if (before == 1 && focus_count == 0) {
    give_back_focus_signals();
  }
  return rc;
}

}  // namespace

void hold_focus_signals(sigset_t* before) {
  sigset_t focus;
  sigemptyset(&focus);
  for (const FocusSignal& signal : kFocusSignals) {
    sigaddset(&focus, signal.host);
  }
  sigprocmask(SIG_BLOCK, &focus, before);
}

void release_focus_signals(const sigset_t* before) {
  sigprocmask(SIG_SETMASK, before, nullptr);
}

APIRET DosSetSignalExceptionFocus(BOOL32 flag, PULONG pulTimes) {
  ULONG times = 0;
  const APIRET rc = serve(
      Service::DosSetSignalExceptionFocus,
      [&] { return change_focus(flag, &times); },
      [&](APIRET code) {
        return request_text::set_signal_exception_focus(flag, code, times);
      });
  *pulTimes = times;
  return rc;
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
    sigset_t focus;
    sigemptyset(&focus);
    for (const FocusSignal& signal : kFocusSignals) {
      sigaddset(&focus, signal.host);
    }
    sigprocmask(SIG_UNBLOCK, &focus, nullptr);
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
