// SPDX-License-Identifier: MIT
// The host's one wait, which every wait of the platform and its drivers
// goes through: a focus signal always wakes it, whenever it lands, and
// nothing that can block follows its last look at whether one came.
#pragma once

#include <cstddef>

#include "platform/drivers/deadline.h"

enum class WaitFor {
  // Input to read, an end of input, a hang-up or an error.
  input,
  // Room to write, a hang-up or an error.
  room,
};

enum class WaitEnd {
  // The descriptor is ready: the call that follows says for what.
  ready,
  // A focus signal came: the caller gives up (what that means it says).
  signalled,
  // The bound passed first.
  timed_out,
};

// Waits until `descriptor` is ready for `what`, a focus signal comes, or
// `bound` (none: no bound) passes. A descriptor of -1 waits for the signal
// or the bound alone.
WaitEnd wait_for_descriptor(int descriptor, WaitFor what,
                            const Deadline* bound);

// Writes all `size` bytes to `descriptor`, waiting for room as long as it
// takes; gives up when a focus signal comes, before the wait or in it.
// False then, or when the host refuses the write.
bool write_unless_signalled(int descriptor, const void* bytes,
                            std::size_t size);
