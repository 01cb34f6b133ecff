// SPDX-License-Identifier: MIT
// DosSetExceptionHandler, DosUnsetExceptionHandler, DosUnwindException and
// DosRaiseException on the thread's handler chain.
#include "platform/linux/exception_chain.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/shared/exception_chain.h"
#include "platform/shared/request_text.h"

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosSetExceptionHandler, &rc)) {
    rc = chain_set(&thread_info_block(), pERegRec);
  }
  trace_request([&] { return request_text::set_exception_handler(rc); });
  return rc;
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosUnsetExceptionHandler, &rc)) {
    rc = chain_unset(&thread_info_block(), pERegRec);
  }
  trace_request([&] { return request_text::unset_exception_handler(rc); });
  return rc;
}

APIRET DosUnwindException(PEXCEPTIONREGISTRATIONRECORD phandler,
                          PVOID pTargetIP, PEXCEPTIONREPORTRECORD pERepRec) {
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosUnwindException, &rc)) {
    rc = chain_unwind(&thread_info_block(), phandler, pTargetIP, pERepRec);
  }
  trace_request([&] { return request_text::unwind_exception(rc); });
  return rc;
}

APIRET DosRaiseException(PEXCEPTIONREPORTRECORD pexcept) {
  APIRET rc = NO_ERROR;
  const ULONG number = pexcept != nullptr ? pexcept->ExceptionNum : 0;
  const ULONG signal = pexcept != nullptr && pexcept->cParameters > 0
                           ? pexcept->ExceptionInfo[0]
                           : 0;
  bool handled = true;
  if (!injected_failure(Service::DosRaiseException, &rc)) {
    if (pexcept == nullptr) {
      rc = ERROR_INVALID_PARAMETER;
    } else {
      handled = chain_dispatch(&thread_info_block(), pexcept);
    }
  }
  // Written before an unhandled report ends the process.
  trace_request(
      [&] { return request_text::raise_exception(number, signal, rc); });
  if (!handled) {
    end_by_unhandled(*pexcept);
  }
  return rc;
}
