// SPDX-License-Identifier: MIT
// The process's exit list: the routines DosExitList adds, in the order they
// run at the end of the process. One implementation for the host and for
// every test platform. It lives in fixed storage: a process that is short
// of memory must still be able to register and run its exit routine.
#pragma once

#include <cstddef>

#include "platform/os2.h"

inline constexpr std::size_t kExitListCapacity = 32;

struct ExitListEntry {
  ULONG order;
  PFNEXITLIST routine;
};

struct ExitList {
  // Ascending invocation order; equal orders as they were added.
  ExitListEntry entries[kExitListCapacity];
  std::size_t count;
};

// DosExitList's work on the list: EXLST_ADD with the invocation order in
// bits 8 to 15 (ERROR_INVALID_PARAMETER for a null routine or one already
// added, ERROR_NOT_ENOUGH_MEMORY when the list is full), EXLST_REMOVE
// (ERROR_INVALID_PARAMETER when the routine is not there), and EXLST_EXIT,
// which a routine may say only while the exit list runs (exiting), else
// ERROR_INVALID_FUNCTION. Any other function is ERROR_INVALID_FUNCTION.
APIRET exit_list_change(ExitList* list, ULONG order_code, PFNEXITLIST routine,
                        bool exiting);

// Takes the routine that runs next off the list, or null when none is left:
// each runs once, even when one of them ends the process again.
PFNEXITLIST exit_list_take_next(ExitList* list);
