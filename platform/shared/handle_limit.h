// SPDX-License-Identifier: MIT
// The limit on open handles a process starts with where a platform keeps
// the limit itself, as the test platforms do (the host's is the system's):
// 20, as on OS/2, until DosSetRelMaxFH moves it.
#pragma once

#include "platform/os2.h"

inline constexpr ULONG kFirstHandleLimit = 20;
