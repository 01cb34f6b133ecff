// SPDX-License-Identifier: MIT
// Signals: the host signals that reach the handler chain as XCPT_SIGNAL
// while the focus is taken, the map between them and OS/2's signal numbers
// (both ways), the handler that delivers them, and how the process ends by
// one. The one wait that every signal wakes: signal_wait.cpp.
#include "platform/linux/host.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/os2.h"
#include "platform/shared/exception_chain.h"
#include "platform/shared/request_text.h"
#include "platform/shared/signal_focus.h"

namespace {

// Set from signal context when the chain dismisses a host signal; a new
// registration starts afresh. A DosRead that finds it set does not wait.
volatile std::sig_atomic_t dismissed_since_registration = 0;

}  // namespace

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

// The map: Ctrl+C (SIGINT), Ctrl+\ (SIGQUIT, the terminal's nearest to
// Ctrl+Break), SIGTERM and SIGHUP reach the handler chain as XCPT_SIGNAL,
// with these OS/2 signal numbers. Read the other way, the first row of an
// OS/2 signal gives the host signal it ends the process by.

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

ULONG os2_signal_of(int host_signal) {
  for (const FocusSignal& focus : kFocusSignals) {
    if (focus.host == host_signal) {
      return focus.os2;
    }
  }
  return XCPT_SIGNAL_INTR;
}

int host_signal_of(ULONG os2_signal) {
  for (const FocusSignal& focus : kFocusSignals) {
    if (focus.os2 == os2_signal) {
      return focus.host;
    }
  }
  return SIGINT;
}

sigset_t focus_signal_set() {
  sigset_t focus;
  sigemptyset(&focus);
  for (const FocusSignal& signal : kFocusSignals) {
    sigaddset(&focus, signal.host);
  }
  return focus;
}

// The host signal that ends the process when nobody handles `report`. The
// host raises no XCPT_ASYNC_PROCESS_TERMINATE: a request to end the process
// comes as XCPT_SIGNAL_KILLPROC, and is told apart by that alone.
int host_signal_for(const EXCEPTIONREPORTRECORD& report) {
  // Any other exception nobody handled ends the process as an abort does.
  if (report.ExceptionNum != XCPT_SIGNAL) {
    return SIGABRT;
  }
  // The host keeps the signal that caused the report in ExceptionInfo[1].
  if (report.cParameters >= 2 && report.ExceptionInfo[1] > 0 &&
      report.ExceptionInfo[1] < NSIG) {
    return static_cast<int>(report.ExceptionInfo[1]);
  }
  return report.cParameters >= 1 ? host_signal_of(report.ExceptionInfo[0])
                                 : SIGINT;
}

// What the exit routines are told when nobody handles `report`: a request
// to end the process is TC_KILLPROCESS, any other signal TC_EXCEPTION.
ULONG termination_code_for(const EXCEPTIONREPORTRECORD& report) {
  const bool kill_request = report.cParameters >= 1 &&
                            report.ExceptionInfo[0] == XCPT_SIGNAL_KILLPROC;
  return kill_request ? TC_KILLPROCESS : TC_EXCEPTION;
}

}  // namespace

// The end by a signal.

void end_process_for_unhandled_report(const EXCEPTIONREPORTRECORD& report) {
  run_exit_routines_then_die_by_signal(host_signal_for(report),
                                       termination_code_for(report));
}

void die_by_host_signal_now(int host_signal) {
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

// DosSetSignalExceptionFocus: the signals of the map reach the handler
// chain while the focus is taken. The handlers do not restart an
// interrupted host call, so a waiting DosRead returns ERROR_INTERRUPT once
// a handler has dismissed the signal, and one that a handler dismissed
// before the read began waiting keeps it from waiting (files_transfer.cpp).

namespace {

ULONG focus_count = 0;

// Signal context: builds the report and lets the chain decide. Handlers
// only record; no platform request is made from here.
void on_host_signal(int host_signal) {
  int saved_errno = errno;
  // The end that DosExit began keeps its status and runs whole: the signal
  // reaches no handler, and only ends the end's waits.
  if (process_keeps_signals_out()) {
    signalled_while_ending = 1;
    wake_every_wait();
    errno = saved_errno;
    escape_blocking_transfer();
    return;
  }
  EXCEPTIONREPORTRECORD report{};
  report.ExceptionNum = XCPT_SIGNAL;
  report.cParameters = 2;
  report.ExceptionInfo[0] = os2_signal_of(host_signal);
  // Private to the platform: which host signal to end the process with.
  report.ExceptionInfo[1] = static_cast<ULONG>(host_signal);
  if (!chain_dispatch(&thread_info_block(), &report)) {
    end_process_for_unhandled_report(report);
  }
  dismissed_since_registration = 1;
  wake_every_wait();
  errno = saved_errno;
  escape_blocking_transfer();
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
  const sigset_t focus = focus_signal_set();
  sigprocmask(SIG_BLOCK, &focus, before);
}

void let_focus_signals_through() {
  const sigset_t focus = focus_signal_set();
  sigprocmask(SIG_UNBLOCK, &focus, nullptr);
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
