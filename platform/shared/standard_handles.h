// SPDX-License-Identifier: MIT
// Handles 0, 1 and 2 are standard input, output and error in every OS/2
// process: every platform of ours keeps their numbers to them, so that an
// open never returns one.
#pragma once

inline constexpr int kStandardHandles = 3;
