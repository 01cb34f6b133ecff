// SPDX-License-Identifier: MIT
// The host's side of the exception chain: the one thread's information
// block that heads it, and how a report that no handler dismisses ends the
// process.
#pragma once

#include "platform/os2.h"

// The one thread's information block; tib_pexchain is the newest record.
TIB& thread_info_block();

// The host signal that ends the process when nobody handles `report`.
int host_signal_for(const EXCEPTIONREPORTRECORD& report);

// What the exit routines are told when nobody handles `report`: a request
// to end the process is TC_KILLPROCESS, any other signal TC_EXCEPTION.
ULONG termination_code_for(const EXCEPTIONREPORTRECORD& report);

// Ends the process for a report that nobody handled: the exit routines run
// with its termination code, then the process dies by its host signal.
[[noreturn]] void end_by_unhandled(const EXCEPTIONREPORTRECORD& report);

// Ends the process by `host_signal` with its default action, so that the
// exit status is the usual one for that signal. Runs no exit routines.
[[noreturn]] void end_by_host_signal(int host_signal);
