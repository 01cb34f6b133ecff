// SPDX-License-Identifier: MIT
// The end of the process other than by DosExit.
#pragma once

#include "platform/os2.h"

// Runs the exit routines with termination_code (never TC_EXIT), then ends
// the process by host_signal. When the process is ending already, it ends
// by the signal at once.
[[noreturn]] void end_process_by_signal(int host_signal,
                                        ULONG termination_code);
