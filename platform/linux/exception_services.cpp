// SPDX-License-Identifier: MIT
// DosSetExceptionHandler, DosUnsetExceptionHandler, DosUnwindException and
// DosRaiseException on the thread's handler chain.
#include "platform/linux/exception_chain.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/request_text.h"

namespace {

APIRET unwind_to(PEXCEPTIONREGISTRATIONRECORD target, PVOID target_ip,
                 PEXCEPTIONREPORTRECORD report) {
  // Control always comes back to the caller: there is no place to jump to.
  if (target_ip != nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (target != nullptr && !chain_contains(target)) {
    return ERROR_INVALID_PARAMETER;
  }
  EXCEPTIONREPORTRECORD unwind{};
  unwind.ExceptionNum = XCPT_UNWIND;
  if (report == nullptr) {
    report = &unwind;
  }
  report->fHandlerFlags |= EH_UNWINDING;
  if (target == nullptr) {
    report->fHandlerFlags |= EH_EXIT_UNWIND;
  }
  while (chain_newest() != nullptr && chain_newest() != target) {
    PEXCEPTIONREGISTRATIONRECORD record = chain_newest();
    if (record->ExceptionHandler != nullptr) {
      record->ExceptionHandler(report, record, nullptr, nullptr);
    }
    chain_remove(record);
  }
  return NO_ERROR;
}

}  // namespace

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosSetExceptionHandler, &rc)) {
    if (pERegRec == nullptr || chain_contains(pERegRec)) {
      rc = ERROR_INVALID_PARAMETER;
    } else {
      chain_push(pERegRec);
    }
  }
  trace_request([=] { return request_text::set_exception_handler(rc); });
  return rc;
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosUnsetExceptionHandler, &rc)) {
    if (pERegRec == nullptr || !chain_contains(pERegRec)) {
      rc = ERROR_INVALID_PARAMETER;
    } else {
      chain_remove(pERegRec);
    }
  }
  trace_request([=] { return request_text::unset_exception_handler(rc); });
  return rc;
}

APIRET DosUnwindException(PEXCEPTIONREGISTRATIONRECORD phandler,
                          PVOID pTargetIP, PEXCEPTIONREPORTRECORD pERepRec) {
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosUnwindException, &rc)) {
    rc = unwind_to(phandler, pTargetIP, pERepRec);
  }
  trace_request([=] { return request_text::unwind_exception(rc); });
  return rc;
}

APIRET DosRaiseException(PEXCEPTIONREPORTRECORD pexcept) {
  APIRET rc = NO_ERROR;
  ULONG number = pexcept != nullptr ? pexcept->ExceptionNum : 0;
  ULONG signal = pexcept != nullptr && pexcept->cParameters > 0
                     ? pexcept->ExceptionInfo[0]
                     : 0;
  if (injected_failure(Service::DosRaiseException, &rc)) {
    trace_request(
        [=] { return request_text::raise_exception(number, signal, rc); });
    return rc;
  }
  if (pexcept == nullptr) {
    rc = ERROR_INVALID_PARAMETER;
    trace_request(
        [=] { return request_text::raise_exception(number, signal, rc); });
    return rc;
  }
  bool handled = dispatch_exception(pexcept);
  // Written before an unhandled report ends the process.
  trace_request(
      [=] { return request_text::raise_exception(number, signal, rc); });
  if (!handled) {
    end_by_host_signal(host_signal_for(*pexcept));
  }
  return rc;
}
