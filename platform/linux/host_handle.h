// SPDX-License-Identifier: MIT
// OS/2 handles are host descriptors, used as they are, except a standard
// handle that is closed: its number is held by a placeholder.
#pragma once

#include "platform/os2.h"

// The descriptor behind `handle`, or -1 when no descriptor can have that
// number or the handle is a closed standard handle.
int descriptor_of(HFILE handle);

// The one question the host answers about what a handle is: HANDTYPE_FILE,
// HANDTYPE_DEVICE or HANDTYPE_PIPE, with NO_ERROR; or ERROR_INVALID_HANDLE.
APIRET host_handle_type(HFILE handle, ULONG* type);
