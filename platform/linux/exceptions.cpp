// SPDX-License-Identifier: MIT
// Exceptions: the exception services on the shared chain, which the one
// thread's information block heads. The host signals that reach the chain,
// and how a report nobody handles ends the process: signals.cpp.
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
    end_process_for_unhandled_report(*pexcept);
  }
  release_focus_signals(&before);
  return rc;
}
