// SPDX-License-Identifier: MIT
#include "platform/linux/exception_chain.h"

#include "platform/linux/exit_list.h"

#include <unistd.h>

#include <csignal>

namespace {
TIB thread_block{};
}  // namespace

TIB& thread_info_block() { return thread_block; }

int host_signal_for(const EXCEPTIONREPORTRECORD& report) {
  if (report.ExceptionNum == XCPT_ASYNC_PROCESS_TERMINATE) {
    return SIGTERM;
  }
  if (report.ExceptionNum != XCPT_SIGNAL) {
    return SIGABRT;
  }
  // The host keeps the signal that caused the report in ExceptionInfo[1].
  if (report.cParameters >= 2 && report.ExceptionInfo[1] > 0 &&
      report.ExceptionInfo[1] < NSIG) {
    return static_cast<int>(report.ExceptionInfo[1]);
  }
  if (report.cParameters >= 1) {
    switch (report.ExceptionInfo[0]) {
      case XCPT_SIGNAL_BREAK:
        return SIGQUIT;
      case XCPT_SIGNAL_KILLPROC:
        return SIGTERM;
      default:
        break;
    }
  }
  return SIGINT;
}

ULONG termination_code_for(const EXCEPTIONREPORTRECORD& report) {
  const bool kill_request =
      report.ExceptionNum == XCPT_ASYNC_PROCESS_TERMINATE ||
      (report.cParameters >= 1 &&
       report.ExceptionInfo[0] == XCPT_SIGNAL_KILLPROC);
  return kill_request ? TC_KILLPROCESS : TC_EXCEPTION;
}

void end_by_unhandled(const EXCEPTIONREPORTRECORD& report) {
  end_process_by_signal(host_signal_for(report), termination_code_for(report));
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
