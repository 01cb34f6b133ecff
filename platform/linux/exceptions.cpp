// SPDX-License-Identifier: MIT
// Exceptions: the exception services on the shared chain, which the one
// thread's information block heads, and how a report nobody handles ends
// the process. The host signals that reach the chain: signals.cpp.
#include "platform/linux/host.h"

#include <csignal>

#include "platform/os2.h"
#include "platform/shared/exception_chain.h"
#include "platform/shared/request_text.h"
#include "platform/shared/signal_since_registration.h"

namespace {
TIB thread_block{};
}  // namespace

TIB& thread_info_block() { return thread_block; }

namespace {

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

// What the exit routines are told when nobody handles `report`: a request
// to end the process is TC_KILLPROCESS, any other signal TC_EXCEPTION.
ULONG termination_code_for(const EXCEPTIONREPORTRECORD& report) {
  const bool kill_request = report.cParameters >= 1 &&
                            report.ExceptionInfo[0] == XCPT_SIGNAL_KILLPROC;
  return kill_request ? TC_KILLPROCESS : TC_EXCEPTION;
}

}  // namespace

void end_by_unhandled(const EXCEPTIONREPORTRECORD& report) {
  end_process_by_signal(host_signal_for(report), termination_code_for(report));
}

// DosSetExceptionHandler, DosUnsetExceptionHandler, DosUnwindException and
// DosRaiseException on the thread's handler chain.
APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  return serve(
      Service::DosSetExceptionHandler,
      [&] {
        return register_handler_afresh(&thread_info_block(), pERegRec,
                                       signal_dismissed_mark(), nullptr);
      },
      [](APIRET rc) { return request_text::set_exception_handler(rc); });
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  return serve(
      Service::DosUnsetExceptionHandler,
      [&] { return chain_unset(&thread_info_block(), pERegRec); },
      [](APIRET rc) { return request_text::unset_exception_handler(rc); });
}

APIRET DosUnwindException(PEXCEPTIONREGISTRATIONRECORD phandler,
                          PVOID pTargetIP, PEXCEPTIONREPORTRECORD pERepRec) {
  return serve(
      Service::DosUnwindException,
      [&] {
        return chain_unwind(&thread_info_block(), phandler, pTargetIP,
                            pERepRec);
      },
      [](APIRET rc) { return request_text::unwind_exception(rc); });
}

// The line is written before a report that nobody handles ends the process.
// The focus signals wait while the report goes through the chain, as one
// signal waits for another; when the report ends the process they wait to
// the end, so that it dies by this report and its exit routines run whole.
APIRET DosRaiseException(PEXCEPTIONREPORTRECORD pexcept) {
  sigset_t before;
  hold_focus_signals(&before);
  bool handled = true;
  const APIRET rc = serve(
      Service::DosRaiseException,
      [&] { return chain_raise(&thread_info_block(), pexcept, &handled); },
      [&](APIRET code) {
        return request_text::raise_exception(pexcept, code);
      });
  if (!handled) {
    end_by_unhandled(*pexcept);
  }
  release_focus_signals(&before);
  return rc;
}
