// SPDX-License-Identifier: MIT
// The thread's exception handler chain: DosSetExceptionHandler,
// DosUnsetExceptionHandler, DosUnwindException and DosRaiseException.
#include <cstdio>

#include "platform/request_text.h"
#include "tests/support/recorder_state.h"

namespace recording {
namespace {

PEXCEPTIONREGISTRATIONRECORD newest() {
  return static_cast<PEXCEPTIONREGISTRATIONRECORD>(recorder().tib.tib_pexchain);
}

void set_newest(PEXCEPTIONREGISTRATIONRECORD registration) {
  recorder().tib.tib_pexchain = registration;
}

bool in_chain(PEXCEPTIONREGISTRATIONRECORD registration) {
  for (auto* link = newest(); link != nullptr; link = link->prev_structure) {
    if (link == registration) {
      return true;
    }
  }
  return false;
}

APIRET serve_set(PEXCEPTIONREGISTRATIONRECORD registration) {
  const std::optional<APIRET> fault =
      injected_fault(Service::kDosSetExceptionHandler);
  signal_arrives_during(Service::kDosSetExceptionHandler, std::nullopt);
  if (fault) {
    return *fault;
  }
  if (registration == nullptr || registration->ExceptionHandler == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  registration->prev_structure = newest();
  set_newest(registration);
  return NO_ERROR;
}

// Any link may go, not only the newest.
APIRET serve_unset(PEXCEPTIONREGISTRATIONRECORD registration) {
  const std::optional<APIRET> fault =
      injected_fault(Service::kDosUnsetExceptionHandler);
  signal_arrives_during(Service::kDosUnsetExceptionHandler, std::nullopt);
  if (fault) {
    return *fault;
  }
  if (registration == nullptr || !in_chain(registration)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (newest() == registration) {
    set_newest(registration->prev_structure);
    return NO_ERROR;
  }
  auto* later = newest();
  while (later->prev_structure != registration) {
    later = later->prev_structure;
  }
  later->prev_structure = registration->prev_structure;
  return NO_ERROR;
}

// Calls each handler above target with EH_UNWINDING and removes it; target
// itself stays. A null target unwinds the whole chain. Control returns to
// the caller, so a target address is refused.
APIRET serve_unwind(PEXCEPTIONREGISTRATIONRECORD target, PVOID target_ip,
                    PEXCEPTIONREPORTRECORD report) {
  const std::optional<APIRET> fault =
      injected_fault(Service::kDosUnwindException);
  signal_arrives_during(Service::kDosUnwindException, std::nullopt);
  if (fault) {
    return *fault;
  }
  if (target_ip != nullptr || (target != nullptr && !in_chain(target))) {
    return ERROR_INVALID_PARAMETER;
  }
  EXCEPTIONREPORTRECORD unwinding{};
  if (report != nullptr) {
    unwinding = *report;
  } else {
    unwinding.ExceptionNum = XCPT_UNWIND;
  }
  unwinding.fHandlerFlags |= EH_UNWINDING;
  while (newest() != target) {
    auto* registration = newest();
    registration->ExceptionHandler(&unwinding, registration, nullptr, nullptr);
    set_newest(registration->prev_structure);
  }
  return NO_ERROR;
}

ULONG signal_of(const EXCEPTIONREPORTRECORD& report) {
  return report.ExceptionNum == XCPT_SIGNAL && report.cParameters > 0
             ? report.ExceptionInfo[0]
             : 0;
}

}  // namespace

bool dispatch(EXCEPTIONREPORTRECORD* report) {
  for (auto* registration = newest(); registration != nullptr;) {
    // Read first: a handler may unset itself.
    auto* older = registration->prev_structure;
    if (registration->ExceptionHandler(report, registration, nullptr,
                                       nullptr) == XCPT_CONTINUE_EXECUTION) {
      return true;
    }
    registration = older;
  }
  return false;
}

void record_unhandled(const EXCEPTIONREPORTRECORD& report) {
  if (report.ExceptionNum == XCPT_SIGNAL) {
    record("ended by signal " + std::to_string(signal_of(report)));
    return;
  }
  char number[2 + 8 + 1];
  std::snprintf(number, sizeof number, "0x%lx",
                static_cast<unsigned long>(report.ExceptionNum));
  record(std::string("ended by exception ") + number);
}

}  // namespace recording

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  const APIRET rc = recording::serve_set(pERegRec);
  recording::record(request_text::set_exception_handler(rc));
  return rc;
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  const APIRET rc = recording::serve_unset(pERegRec);
  recording::record(request_text::unset_exception_handler(rc));
  return rc;
}

APIRET DosUnwindException(PEXCEPTIONREGISTRATIONRECORD phandler,
                          PVOID pTargetIP, PEXCEPTIONREPORTRECORD pERepRec) {
  const APIRET rc = recording::serve_unwind(phandler, pTargetIP, pERepRec);
  recording::record(request_text::unwind_exception(rc));
  return rc;
}

// The line is recorded as the host traces it: before the process would end.
APIRET DosRaiseException(PEXCEPTIONREPORTRECORD pexcept) {
  std::optional<APIRET> rc =
      recording::injected_fault(recording::Service::kDosRaiseException);
  if (!rc && pexcept == nullptr) {
    rc = ERROR_INVALID_PARAMETER;
  }
  const bool dismissed = !rc && recording::dispatch(pexcept);
  const ULONG number = pexcept != nullptr ? pexcept->ExceptionNum : 0;
  const ULONG signal = pexcept != nullptr ? recording::signal_of(*pexcept) : 0;
  recording::record(
      request_text::raise_exception(number, signal, rc.value_or(NO_ERROR)));
  if (!rc && !dismissed) {
    recording::record_unhandled(*pexcept);
  }
  return rc.value_or(NO_ERROR);
}
