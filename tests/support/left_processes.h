// SPDX-License-Identifier: MIT
// What a program leaves behind once it has ended. While a test adopts
// orphans, every process that one of its children leaves (a grandchild,
// reparented when its parent ends) becomes the test's own child instead of
// init's, so that the test can see whether any is still alive.
#pragma once

#include <chrono>

// The test process adopts orphans from now on, or no longer.
void adopt_orphans(bool adopt);

// Reaps every child of the test process that ends within the grace; true
// when one is still alive after it, false when nothing was left behind.
bool child_alive_after(std::chrono::milliseconds grace);

// The grace for a child that is to end by itself: generous, for a loaded
// machine, since only one that never ends waits it out.
inline constexpr std::chrono::milliseconds kEndingGrace{10000};
