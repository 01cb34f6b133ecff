// SPDX-License-Identifier: MIT
// DosSetSignalExceptionFocus: Ctrl+C (SIGINT), Ctrl+\ (SIGQUIT, the
// terminal's nearest to Ctrl+Break), SIGTERM and SIGHUP reach the handler
// chain as XCPT_SIGNAL. The handlers do not restart an interrupted host
// call, so a waiting DosRead returns ERROR_INTERRUPT once a handler has
// dismissed the signal.
#include <cerrno>
#include <csignal>

#include "platform/linux/exception_chain.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/request_text.h"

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
  EXCEPTIONREPORTRECORD report{};
  report.ExceptionNum = XCPT_SIGNAL;
  report.cParameters = 2;
  report.ExceptionInfo[0] = os2_signal_of(host_signal);
  // Private to the platform: which host signal to end the process with.
  report.ExceptionInfo[1] = static_cast<ULONG>(host_signal);
  if (!dispatch_exception(&report)) {
    end_by_host_signal(host_signal);
  }
  errno = saved_errno;
}

void handle_focus_signals(bool take) {
  struct sigaction action {};
  action.sa_handler = take ? on_host_signal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  // One signal at a time runs through the chain.
  for (const FocusSignal& focus : kFocusSignals) {
    sigaddset(&action.sa_mask, focus.host);
  }
  action.sa_flags = 0;  // No SA_RESTART.
  for (const FocusSignal& focus : kFocusSignals) {
    sigaction(focus.host, &action, nullptr);
  }
}

APIRET change_focus(BOOL32 flag, ULONG* times) {
  if (flag == SIG_SETFOCUS) {
    if (focus_count++ == 0) {
      handle_focus_signals(true);
    }
  } else if (flag == SIG_UNSETFOCUS) {
    if (focus_count == 0) {
      return ERROR_INVALID_FUNCTION;
    }
    if (--focus_count == 0) {
      handle_focus_signals(false);
    }
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  *times = focus_count;
  return NO_ERROR;
}

}  // namespace

APIRET DosSetSignalExceptionFocus(BOOL32 flag, PULONG pulTimes) {
  ULONG times = 0;
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosSetSignalExceptionFocus, &rc)) {
    rc = change_focus(flag, &times);
  }
  if (pulTimes != nullptr) {
    *pulTimes = times;
  }
  trace_request([=] {
    return request_text::set_signal_exception_focus(flag, rc, times);
  });
  return rc;
}
