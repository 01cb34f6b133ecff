// SPDX-License-Identifier: MIT
// Holds back Ctrl+C, Ctrl+Break and kill requests while a stream operation
// runs, so that no stream is left half updated, and delivers the held-back
// signal the moment the operation returns.
#pragma once

#include <csignal>

#include "platform/os2.h"
#include "stream/process_streams.h"

struct InterruptGuard {
  // First member: the handler finds the guard from its registration.
  EXCEPTIONREGISTRATIONRECORD registration;
  // Set from signal context.
  volatile std::sig_atomic_t holding;
  EXCEPTIONREPORTRECORD held;
  InterruptGuard* outer;
  // The platform took the registration: only then is there one to remove.
  bool registered;
};

// Exit status when the platform will not take a guard's registration off
// the handler chain. The registration lives in the operation's frame, so
// the operation cannot return: the process ends there instead, through the
// normal exit (pending output is written, the device closed).
inline constexpr ULONG kRegistrationStuckStatus = 1;

void interrupt_guard_enter(InterruptGuard* guard);
void interrupt_guard_leave(InterruptGuard* guard);

// Runs the operation under a guard of its own and returns its result.
template <typename Operation>
auto guarded(Operation operation) {
  InterruptGuard guard;
  interrupt_guard_enter(&guard);
  auto result = operation();
  interrupt_guard_leave(&guard);
  return result;
}

// DosRead bracketed so that a signal arriving while the read waits abandons
// it: the result is then ERROR_INTERRUPT whatever the read brought.
APIRET interruptible_read(HFILE handle, PVOID buffer, ULONG size,
                          PULONG actual);
