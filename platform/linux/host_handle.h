// SPDX-License-Identifier: MIT
// OS/2 handles are host descriptors, used as they are.
#pragma once

#include <climits>

#include "platform/os2.h"

// The descriptor behind `handle`, or -1 when no descriptor can have that
// number.
inline int descriptor_of(HFILE handle) {
  return handle > INT_MAX ? -1 : static_cast<int>(handle);
}

// The one question the host answers about what a handle is: HANDTYPE_FILE,
// HANDTYPE_DEVICE or HANDTYPE_PIPE, with NO_ERROR; or ERROR_INVALID_HANDLE.
APIRET host_handle_type(HFILE handle, ULONG* type);
