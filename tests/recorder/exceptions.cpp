// SPDX-License-Identifier: MIT
// DosSetExceptionHandler, DosUnsetExceptionHandler, DosUnwindException and
// DosRaiseException on the shared exception chain, headed by the recorder's
// thread information block.
#include <cstdio>

#include "platform/shared/exception_chain.h"
#include "platform/shared/process_end.h"
#include "platform/shared/request_text.h"
#include "platform/shared/signal_since_registration.h"
#include "tests/recorder/recorder_state.h"

namespace recording {
namespace {

TIB* thread_block() { return &recorder().tib; }

APIRET serve_set(PEXCEPTIONREGISTRATIONRECORD registration) {
  return register_handler_afresh(
      thread_block(), registration, &recorder().dismissed_since_registration,
      [] {
        signal_arrives_during(Service::DosSetExceptionHandler, std::nullopt);
      });
}

APIRET serve_unset(PEXCEPTIONREGISTRATIONRECORD registration) {
  return chain_unset(thread_block(), registration);
}

APIRET serve_unwind(PEXCEPTIONREGISTRATIONRECORD target, PVOID target_ip,
                    PEXCEPTIONREPORTRECORD report) {
  return chain_unwind(thread_block(), target, target_ip, report);
}

ULONG signal_of(const EXCEPTIONREPORTRECORD& report) {
  return report.ExceptionNum == XCPT_SIGNAL && report.cParameters > 0
             ? report.ExceptionInfo[0]
             : 0;
}

}  // namespace

bool dispatch(EXCEPTIONREPORTRECORD* report) {
  return chain_dispatch(thread_block(), report);
}

void record_unhandled(const EXCEPTIONREPORTRECORD& report) {
  if (report.ExceptionNum == XCPT_SIGNAL) {
    const ULONG signal = signal_of(report);
    record(ended_by_signal_line(signal));
    RecorderState& state = recorder();
    if (!state.signals_end_the_process) {
      return;
    }
    if (state.focus_count != 0) {
      process_end_begin(
          &state.end, 0,
          signal == XCPT_SIGNAL_KILLPROC ? TC_KILLPROCESS : TC_EXCEPTION);
      run_exit_routines();
    }
    throw ProcessSignalled{signal};
  }
  char number[2 + 8 + 1];
  std::snprintf(number, sizeof number, "0x%lx",
                static_cast<unsigned long>(report.ExceptionNum));
  record(std::string("ended by exception ") + number);
}

}  // namespace recording

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  return recording::serve(
      Service::DosSetExceptionHandler,
      [&] { return recording::serve_set(pERegRec); },
      [](APIRET rc) { return request_text::set_exception_handler(rc); });
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  return recording::serve(
      Service::DosUnsetExceptionHandler,
      [&] { return recording::serve_unset(pERegRec); },
      [](APIRET rc) { return request_text::unset_exception_handler(rc); });
}

APIRET DosUnwindException(PEXCEPTIONREGISTRATIONRECORD phandler,
                          PVOID pTargetIP, PEXCEPTIONREPORTRECORD pERepRec) {
  return recording::serve(
      Service::DosUnwindException,
      [&] { return recording::serve_unwind(phandler, pTargetIP, pERepRec); },
      [](APIRET rc) { return request_text::unwind_exception(rc); });
}

// The line is recorded as the host traces it: before the process would end.
APIRET DosRaiseException(PEXCEPTIONREPORTRECORD pexcept) {
  bool dismissed = true;
  const APIRET rc = recording::serve(
      Service::DosRaiseException,
      [&] {
        return chain_raise(recording::thread_block(), pexcept, &dismissed);
      },
      [&](APIRET code) {
        return request_text::raise_exception(pexcept, code);
      });
  if (!dismissed) {
    recording::record_unhandled(*pexcept);
  }
  return rc;
}
