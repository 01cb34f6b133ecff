// SPDX-License-Identifier: MIT
// The limit on open handles a process starts with where a platform keeps
// the limit itself, as the test platforms do (the host's is the system's):
// 20, as on OS/2, until DosSetRelMaxFH moves it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/os2.h"

inline constexpr ULONG kFirstHandleLimit = 20;

// DosSetRelMaxFH's rule where a platform keeps the limit itself: the limit
// moves by the signed change, but never below `lowest`, the limit that the
// handles open now need, and never past the largest a ULONG holds: a raise
// there would otherwise wrap to a lower limit.
inline ULONG moved_handle_limit(ULONG limit, LONG change, ULONG lowest) {
  const std::int64_t moved = std::int64_t{limit} + change;
  return static_cast<ULONG>(std::clamp<std::int64_t>(
      moved, lowest, std::numeric_limits<ULONG>::max()));
}
