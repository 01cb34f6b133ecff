// SPDX-License-Identifier: MIT
// DosSetExceptionHandler, DosUnsetExceptionHandler, DosUnwindException and
// DosRaiseException on the thread's handler chain.
#include "platform/linux/exception_chain.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/shared/exception_chain.h"
#include "platform/shared/request_text.h"

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  return serve(
      Service::DosSetExceptionHandler,
      [&] { return chain_set(&thread_info_block(), pERegRec); },
      [&](APIRET rc) { return request_text::set_exception_handler(rc); });
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  return serve(
      Service::DosUnsetExceptionHandler,
      [&] { return chain_unset(&thread_info_block(), pERegRec); },
      [&](APIRET rc) { return request_text::unset_exception_handler(rc); });
}

APIRET DosUnwindException(PEXCEPTIONREGISTRATIONRECORD phandler,
                          PVOID pTargetIP, PEXCEPTIONREPORTRECORD pERepRec) {
  return serve(
      Service::DosUnwindException,
      [&] {
        return chain_unwind(&thread_info_block(), phandler, pTargetIP,
                            pERepRec);
      },
      [&](APIRET rc) { return request_text::unwind_exception(rc); });
}

// The line is written before a report that nobody handles ends the process.
APIRET DosRaiseException(PEXCEPTIONREPORTRECORD pexcept) {
  const ULONG number = pexcept != nullptr ? pexcept->ExceptionNum : 0;
  const ULONG signal = pexcept != nullptr && pexcept->cParameters > 0
                           ? pexcept->ExceptionInfo[0]
                           : 0;
  bool handled = true;
  const APIRET rc = serve(
      Service::DosRaiseException,
      [&] {
        if (pexcept == nullptr) {
          return ERROR_INVALID_PARAMETER;
        }
        handled = chain_dispatch(&thread_info_block(), pexcept);
        return NO_ERROR;
      },
      [&](APIRET code) {
        return request_text::raise_exception(number, signal, code);
      });
  if (!handled) {
    end_by_unhandled(*pexcept);
  }
  return rc;
}
