// SPDX-License-Identifier: MIT
// The stamp that starts a line of a timed trace: the seconds from started
// to now with six decimals (the microseconds cut, not rounded, so that the
// stamps of later lines never sort before earlier ones), then a space.
// Returns its length; the text is not zero-ended.
#pragma once

#include <cstddef>
#include <ctime>

inline constexpr std::size_t kTraceStampSize = 28;
std::size_t trace_stamp(const timespec& started, const timespec& now,
                        char (&stamp)[kTraceStampSize]);
