// SPDX-License-Identifier: MIT
// Exceptions: the exception services on the shared chain, which the one
// thread's information block heads. No signal arrives in a fuzz run, so
// piotest never holds one back to unwind for or to raise again.
#include "fuzz/platform/fuzz_run.h"
#include "platform/shared/exception_chain.h"
#include "platform/shared/request_text.h"

namespace {

// Heads the exception chain, newest first.
TIB thread_block{};

}  // namespace

TIB& thread_info_block() { return thread_block; }

bool handlers_registered() { return thread_block.tib_pexchain != nullptr; }

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  return serve(
      Service::DosSetExceptionHandler,
      [&] { return chain_set(&thread_block, pERegRec); },
      [&](APIRET rc) { return request_text::set_exception_handler(rc); });
}

// piotest's handlers come off in the order they went on.
APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  return serve(
      Service::DosUnsetExceptionHandler,
      [&] {
        check(thread_block.tib_pexchain == pERegRec,
              "exception handler unset out of order");
        return chain_unset(&thread_block, pERegRec);
      },
      [&](APIRET rc) { return request_text::unset_exception_handler(rc); });
}

APIRET DosUnwindException(PEXCEPTIONREGISTRATIONRECORD phandler,
                          PVOID pTargetIP, PEXCEPTIONREPORTRECORD pERepRec) {
  return serve(
      Service::DosUnwindException,
      [&] {
        check(false, "unwind without a signal held back");
        return chain_unwind(&thread_block, phandler, pTargetIP, pERepRec);
      },
      [&](APIRET rc) { return request_text::unwind_exception(rc); });
}

// A report that no handler dismisses would end the process by its signal
// after the exit routines; here it stops the run at once.
APIRET DosRaiseException(PEXCEPTIONREPORTRECORD pexcept) {
  bool handled = true;
  const APIRET rc = serve(
      Service::DosRaiseException,
      [&] {
        check(false, "exception raised without a signal held back");
        return chain_raise(&thread_block, pexcept, &handled);
      },
      [&](APIRET code) {
        return request_text::raise_exception(pexcept, code);
      });
  if (!handled) {
    fuzz_fault("an exception that no handler dismissed");
  }
  return rc;
}
