// SPDX-License-Identifier: MIT
// What the process's start-up and its exit routine do with the streams:
// the only part of the stream machinery besides the stream and console
// operations themselves that code outside stream/ calls.
#pragma once

#include "platform/os2.h"

// Start-up, in this order: classifies handles 0, 1 and 2, links the three
// standard streams and obtains their buffers; then obtains the one
// transfer area every refill goes through. Each gives 0, or -1 when the
// memory cannot be had.
int standard_streams_setup();
int transfer_area_obtain();

// The exit routine: once the process has begun closing its remaining
// streams, signals pass straight through the guards.
void interrupt_guards_stop_holding();
// The process's handler: true for an interrupt that comes while a guard
// raises the one it held back. That one ends the process; this one is to
// be dismissed, so that the process dies by the first signal, not by
// whichever lands last.
bool interrupt_behind_raised_one(const EXCEPTIONREPORTRECORD* report);
// Closes every stream on the list except the standard streams, newest
// first, stopping at the first that fails. 0, or -1 on that failure.
int stream_close_all();
// Releases the standard streams' buffers and the transfer area.
void standard_streams_release();
void transfer_area_release();

// Puts the stream machinery back as a fresh process finds it, without a
// request besides freeing the transfer area: frees every stream still on
// the list (a device whose close failed included), unlinks the records
// marked standard, then releases the standard streams' buffers and the
// transfer area. For test fixtures and the fuzz targets, which run the
// console many times in one process.
void streams_release_all();
