// SPDX-License-Identifier: MIT
// An open(2) that gives up after a while. Some device files sleep in open
// whatever O_NONBLOCK says (the lp driver waits there for its port while
// another program holds it), and a signal is no sound way out: lp then
// completes the open without owning the port. A thread is none either: the
// open it leaves behind completes at the process's exit, whose close then
// waits for the port in turn. So a process of its own makes the open and
// passes the descriptor back; when the time is up it is either ended or, in
// a printer driver's open, left waiting, to close what it opens once it can.
// It holds nothing of the caller's but the file to open, and the caller's
// descriptors are as many afterwards as before, whatever the outcome.
#pragma once

#include "platform/drivers/deadline.h"
#include "platform/drivers/looked_up_file.h"

struct BoundedOpenResult {
  // The open descriptor, or -1.
  int descriptor;
  // The host error when descriptor is -1; ETIMEDOUT when no answer came
  // in time.
  int error;
  // With ETIMEDOUT: true when the open itself was still waiting at the
  // bound (the device's own wait), false when the process that opens had
  // not even come to it.
  bool waiting_in_open = false;
};

// What becomes of an open still waiting at the bound.
enum class WaitingOpener {
  // Ended there and then, so that nothing of the process stays behind.
  // Where it could not be ended (an old kernel, a full descriptor table, a
  // filter refusing the signal) it never opens, and the open fails with
  // the reason.
  end,
  // Left to finish by itself, for a driver whose wait a signal would break;
  // it ends as soon as its open returns.
  leave,
};

// How long the process that opens may take to start and come to its open,
// on a loaded machine, besides the bound on the open itself.
inline constexpr int kOpenerStartMilliseconds = 5000;

// Opens `file` (looked up by the caller, who decided `at_bound` from it)
// with `flags`; the open may wait `milliseconds` once it has begun.
BoundedOpenResult open_within(const LookedUpFile& file, int flags,
                              int milliseconds, WaitingOpener at_bound);

// How the opener's process descriptor is made: pidfd_open(2), or in a test
// a call that fails as an old kernel's or a full process's would. It runs
// in a fork, so it must be async-signal-safe. Processes go by their ids.
using ProcessHandleCall = int (*)(int process);

// What a test puts in place of the open's own calls, to reach each of its
// windows every time. A null call is the real one, or none.
struct BoundedOpenSeam {
  ProcessHandleCall process_handle = nullptr;
  // Runs in the caller just before the opener is told to open, with the
  // deadline of its start: a wait past it is a fork on a starved processor.
  void (*before_go)(const Deadline& start) = nullptr;
  // Whether the opener, silent at the bound, is asleep in its open rather
  // than ready to run; process_asleep by default.
  bool (*opener_asleep)(int process) = nullptr;
  // Runs in the opener once it has sent what it opened and before it
  // closes its own copy: a wait there is an opener slow to end.
  void (*after_send)() = nullptr;
  // Runs in the child between before it starts the opener: a wait there
  // is a child between slow to end.
  void (*in_child_between)() = nullptr;
};

BoundedOpenResult open_within(const LookedUpFile& file, int flags,
                              int milliseconds, WaitingOpener at_bound,
                              const BoundedOpenSeam& seam);

// Whether `process` is asleep, as in a device's wait, rather than ready to
// run and merely not given the processor yet, as /proc tells it; asleep
// when /proc cannot tell.
bool process_asleep(int process);
