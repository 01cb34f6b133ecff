// SPDX-License-Identifier: MIT
// The thread's chain of exception handlers, newest first, headed by its
// information block's tib_pexchain, and the dispatch and unwind of a report
// through it: one implementation for the host and for every test platform,
// so that a handler meets the same chain everywhere. Dispatch also runs
// from the host's signal handlers, so the chain changes only by single
// pointer stores that a signal may observe at any moment.
#pragma once

#include "platform/os2.h"

// Called, when set, right after the newest record changes, where a signal
// could dispatch through the chain: a seam for the tests of that moment.
inline void (*chain_newest_changed)(TIB* tib) = nullptr;

// Links the record as the newest. ERROR_INVALID_PARAMETER for a null
// record, a record without a handler (dispatch calls every handler on the
// chain) or one that is on the chain already.
APIRET chain_set(TIB* tib, PEXCEPTIONREGISTRATIONRECORD record);

// Unlinks the record wherever it is. ERROR_INVALID_PARAMETER when it is
// not on the chain.
APIRET chain_unset(TIB* tib, PEXCEPTIONREGISTRATIONRECORD record);

// Offers the report to each handler from the newest, reading the next
// older link before each call so that a handler may unset itself. True as
// soon as one answers XCPT_CONTINUE_EXECUTION.
bool chain_dispatch(TIB* tib, PEXCEPTIONREPORTRECORD report);

// DosRaiseException's work: dispatches the report, with *dismissed telling
// whether a handler dismissed it. ERROR_INVALID_PARAMETER, and dismissed
// left true, for a null report.
APIRET chain_raise(TIB* tib, PEXCEPTIONREPORTRECORD report, bool* dismissed);

// Calls each handler newer than target with the report and unlinks it;
// target itself stays, and a null target unwinds the whole chain. The
// report is the caller's own (a default XCPT_UNWIND one when it gives
// none), marked in place with EH_UNWINDING, and EH_EXIT_UNWIND for a null
// target, as the handlers see it. Control always comes back to the
// caller, so a target address is refused, as is a target not on the chain.
APIRET chain_unwind(TIB* tib, PEXCEPTIONREGISTRATIONRECORD target,
                    PVOID target_ip, PEXCEPTIONREPORTRECORD report);
