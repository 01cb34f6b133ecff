// SPDX-License-Identifier: MIT
// The process around the command loop: start-up before it, the exit routine
// after it.
#pragma once

#include "platform/os2.h"

// Exit status when start-up cannot obtain the memory it needs.
inline constexpr int kStartupFailed = 8;

// The heap's first region, the first thing start-up asks of the platform:
// reserved, not committed, and kept until the process ends.
inline constexpr ULONG kHeapInitialRegion = 65536;
inline constexpr ULONG kHeapRegionFlags = PAG_READ | PAG_WRITE;

// Creates the heap, sets up the standard streams, the transfer area, the
// process's exception handler and the exit routine, then runs the command loop.
// Returns the exit status for DosExit: kStartupFailed when any of that fails.
int process_run(int argc, char** argv);

// Runs at DosExit. On a normal exit it flushes standard output and standard
// error, closes every other stream still open and releases the buffers;
// after an interrupt it touches nothing.
void process_exit_routine(ULONG termination_code);

// Set by the process's exception handler when a signal is on its way to
// end the process.
void process_mark_ending_abnormally();

// Frees the environment vector that start-up built.
void process_release_environment();
