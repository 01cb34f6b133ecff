// SPDX-License-Identifier: MIT
#include "stream/interrupt_guard.h"

#include <atomic>

namespace {

InterruptGuard* innermost = nullptr;
volatile std::sig_atomic_t passing_through = 0;

// The report a guard is about to raise, from just before its registration
// leaves the chain until the raise returns. In that window the guard holds
// nothing back any more, the request order (unset, then raise) is fixed,
// and only the platform could keep signals out; so every other interrupt
// is dismissed instead, by an outer guard or by the process's handler, and
// the process dies by the held one. Such a dismissal keeps no later read
// from waiting on the host, which changes nothing: the held report ends
// the process, or an outer guard holds it and its reads give up anyway.
// The report is told apart by its address; its contents are a signal's.
std::atomic<const EXCEPTIONREPORTRECORD*> raising{nullptr};
static_assert(decltype(raising)::is_always_lock_free,
              "read from signal context");

bool is_interrupt(const EXCEPTIONREPORTRECORD* report) {
  return report->ExceptionNum == XCPT_SIGNAL ||
         report->ExceptionNum == XCPT_ASYNC_PROCESS_TERMINATE;
}

bool is_unwinding(const EXCEPTIONREPORTRECORD* report) {
  return (report->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND)) != 0;
}

// Runs in signal context: it only records.
ULONG hold_interrupt(PEXCEPTIONREPORTRECORD report,
                     PEXCEPTIONREGISTRATIONRECORD registration,
                     PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  if (is_unwinding(report) || !is_interrupt(report) || passing_through) {
    return XCPT_CONTINUE_SEARCH;
  }
  // Held now, the second would replace the first, whose raise finds this
  // guard already holding.
  if (interrupt_behind_raised_one(report)) {
    return XCPT_CONTINUE_EXECUTION;
  }
  auto* guard = reinterpret_cast<InterruptGuard*>(registration);
  if (guard->holding == 0) {
    guard->held = *report;
    guard->holding = 1;
  }
  return XCPT_CONTINUE_EXECUTION;
}

struct ReadBracket {
  EXCEPTIONREGISTRATIONRECORD registration;
  volatile std::sig_atomic_t interrupted;  // Set from signal context.
};

// Marks the read abandoned and leaves the holding to the guard below.
ULONG abandon_read(PEXCEPTIONREPORTRECORD report,
                   PEXCEPTIONREGISTRATIONRECORD registration,
                   PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  if (!is_unwinding(report) && is_interrupt(report)) {
    reinterpret_cast<ReadBracket*>(registration)->interrupted = 1;
  }
  return XCPT_CONTINUE_SEARCH;
}

bool interrupt_held() {
  return innermost != nullptr && innermost->holding != 0;
}

// The chain still holds a registration in the frame of the caller, which
// must therefore never return. From here on no guard holds a signal back
// (the stuck one included), so a signal already held is raised at once and
// ends the process by itself; otherwise the process exits.
[[noreturn]] void end_with_registration_stuck(InterruptGuard* guard) {
  const bool held = guard != nullptr && guard->holding != 0;
  if (held) {
    raising = &guard->held;
  }
  passing_through = 1;
  if (held) {
    guard->holding = 0;
    guard->held.fHandlerFlags = 0;
    DosRaiseException(&guard->held);
    raising = nullptr;
  }
  DosExit(EXIT_PROCESS, kRegistrationStuckStatus);
}

// Takes the guard's registration off the chain, or ends the process where
// the platform will not.
void leave_chain(InterruptGuard* guard) {
  if (guard->registered &&
      DosUnsetExceptionHandler(&guard->registration) != NO_ERROR) {
    end_with_registration_stuck(guard);
  }
  innermost = guard->outer;
}

void raise_held(InterruptGuard* guard) {
  raising = &guard->held;
  guard->holding = 0;
  guard->held.fHandlerFlags = 0;
  DosRaiseException(&guard->held);
  // Only an outer guard takes the report and lets the raise return.
  raising = nullptr;
}

// The leave of a guard that held a signal while its operation ran: anything
// the operation left registered above the guard goes first.
void leave_holding(InterruptGuard* guard) {
  DosUnwindException(&guard->registration, nullptr, &guard->held);
  raising = &guard->held;
  leave_chain(guard);
  raise_held(guard);
}

}  // namespace

// The platform links the record (prev_structure) as it takes it; `held` is
// filled when the guard starts holding.
void interrupt_guard_enter(InterruptGuard* guard) {
  guard->registration.ExceptionHandler = hold_interrupt;
  guard->holding = 0;
  guard->outer = innermost;
  innermost = guard;
  guard->registered = DosSetExceptionHandler(&guard->registration) == NO_ERROR;
}

void interrupt_guard_leave(InterruptGuard* guard) {
  if (guard->holding != 0) {
    leave_holding(guard);
    return;
  }
  leave_chain(guard);
  // A signal that came after the look above, while the record was still on
  // the chain, was held as well; off the chain nothing can set the record
  // any more, so this second look misses none.
  if (guard->holding != 0) {
    raise_held(guard);
  }
}

APIRET interruptible_read(HFILE handle, PVOID buffer, ULONG size,
                          PULONG actual) {
  *actual = 0;
  // An interrupt already held would otherwise wait behind a read that may
  // never return; checked again once the bracket is in place.
  if (interrupt_held()) {
    return ERROR_INTERRUPT;
  }
  ReadBracket bracket{{nullptr, abandon_read}, 0};
  // Without the bracket a signal still ends a waiting read: the platform
  // does not restart it once the guard has dismissed the signal.
  const bool registered =
      DosSetExceptionHandler(&bracket.registration) == NO_ERROR;
  APIRET rc = interrupt_held() ? ERROR_INTERRUPT
                               : DosRead(handle, buffer, size, actual);
  if (registered &&
      DosUnsetExceptionHandler(&bracket.registration) != NO_ERROR) {
    end_with_registration_stuck(innermost);
  }
  if (bracket.interrupted != 0) {
    *actual = 0;
    return ERROR_INTERRUPT;
  }
  return rc;
}

void interrupt_guards_stop_holding() { passing_through = 1; }

bool interrupt_behind_raised_one(const EXCEPTIONREPORTRECORD* report) {
  const EXCEPTIONREPORTRECORD* held = raising;
  return held != nullptr && report != held && !is_unwinding(report) &&
         is_interrupt(report);
}
