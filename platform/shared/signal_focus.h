// SPDX-License-Identifier: MIT
// DosSetSignalExceptionFocus's count, one implementation for the host and
// for every test platform: SIG_SETFOCUS counts the focus up, SIG_UNSETFOCUS
// down, and the process holds the focus while the count is above zero.
#pragma once

#include "platform/os2.h"

// Changes *count by the flag and sets *times to the new count. An unset
// without a set leaves it at zero. ERROR_INVALID_PARAMETER, and nothing
// changed, for any other flag.
APIRET signal_focus_change(ULONG* count, BOOL32 flag, ULONG* times);
