// SPDX-License-Identifier: MIT
// Holding back the signals that reach the handler chain while the platform
// does work that a handler must not interrupt: the heap is not safe to use
// from a handler that ends the process through the exit routines.
#pragma once

#include <csignal>

void hold_focus_signals(sigset_t* before);
void release_focus_signals(const sigset_t* before);
