// SPDX-License-Identifier: MIT
// The end of the process, one rule for the host and for every test
// platform: each exit routine runs once. Once the end has begun, however
// it began, no signal reaches the process: the end runs to its finish and
// a routine is cut short only by itself. A routine may end the process
// again (DosExit, EXLST_EXIT): the routines left still run, each once, and
// the status stays the first one given, unless that one said success and
// the routine, cut short by a failure of its own, gives another: the end
// then reports that failure rather than success.
#pragma once

#include "platform/os2.h"
#include "platform/shared/exit_list.h"

struct ProcessEnd {
  ExitList routines{};
  // Set once the end has begun.
  bool ending = false;
  ULONG status = 0;
  // What the routines are told: TC_EXIT, or why a signal ends the process.
  ULONG termination_code = TC_EXIT;
};

// DosExitList's work on the routines: EXLST_EXIT is a routine's only while
// the end runs.
APIRET process_end_change(ProcessEnd* end, ULONG order_code,
                          PFNEXITLIST routine);

// Begins the end, or carries on with it: the first call's termination code
// stays, and its status unless that was 0.
void process_end_begin(ProcessEnd* end, ULONG status, ULONG termination_code);

// Whether a signal that arrives now is kept from the process's handlers
// (the host keeps it blocked until the process is gone).
inline bool process_end_keeps_signals_out(const ProcessEnd* end) {
  return end->ending;
}

// Runs each routine that has not run yet, with the termination code;
// call(routine, code) calls it, so that a platform can catch a routine that
// hands control back.
template <typename Call>
void process_end_run_routines(ProcessEnd* end, Call call) {
  while (PFNEXITLIST routine = exit_list_take_next(&end->routines)) {
    call(routine, end->termination_code);
  }
}
