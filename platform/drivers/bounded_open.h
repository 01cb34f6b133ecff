// SPDX-License-Identifier: MIT
// An open(2) that gives up after a while. Some device files sleep in open
// whatever O_NONBLOCK says (the lp driver waits there for its port while
// another program holds it), and a signal is no sound way out: lp then
// completes the open without owning the port. A thread is none either: the
// open it leaves behind completes at the process's exit, whose close then
// waits for the port in turn. So a process of its own makes the open and
// passes the descriptor back; when the time is up it is either ended or, in
// a printer driver's open, left waiting, to close what it opens once it can.
#pragma once

#include <sys/types.h>

#include <string>

struct BoundedOpenResult {
  // The open descriptor, or -1.
  int descriptor;
  // The host error when descriptor is -1; ETIMEDOUT when the open was
  // still waiting after the bound.
  int error;
};

// What becomes of an open still waiting at the bound.
enum class WaitingOpener {
  // Ended there and then, so that nothing of the process stays behind.
  // Without the process descriptor that ends it (an old kernel, a full
  // descriptor table) it never opens, and the open fails with the reason.
  end,
  // Left to finish by itself, for a driver whose wait a signal would break;
  // it ends as soon as its open returns.
  leave,
};

BoundedOpenResult open_within(const std::string& path, int flags,
                              int milliseconds, WaitingOpener at_bound);

// How the opener's process descriptor is made: pidfd_open(2), or in a test
// a call that fails as an old kernel's or a full process's would. It runs
// in a fork, so it must be async-signal-safe.
using ProcessHandleCall = int (*)(pid_t process);

BoundedOpenResult open_within(const std::string& path, int flags,
                              int milliseconds, WaitingOpener at_bound,
                              ProcessHandleCall process_handle);
