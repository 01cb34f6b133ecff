// SPDX-License-Identifier: MIT
// Handles 0, 1 and 2 always name the standard handles, as every OS/2
// process owns them. One that the process was started without stays taken
// by a placeholder descriptor, so that no open ever returns its number, and
// every request on it fails as on a handle that is not open.
#pragma once

#include "platform/os2.h"

inline constexpr int kStandardHandles = 3;

// Takes the number of each standard handle that is not open. Runs first
// when the platform starts, before anything can open a descriptor.
void standard_handles_reserve(bool closed[kStandardHandles]);

// Closes a standard handle by putting a placeholder in its place, so its
// number stays reserved. NO_ERROR, or ERROR_INVALID_HANDLE when it is
// closed already.
APIRET standard_handle_close(int descriptor, bool closed[kStandardHandles]);
