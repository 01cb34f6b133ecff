// SPDX-License-Identifier: MIT
// Handles 0, 1 and 2 are standard input, output and error in every OS/2
// process, on every platform of ours: a platform keeps their state apart
// from the handles that opens return.
#pragma once

inline constexpr int kStandardHandles = 3;
