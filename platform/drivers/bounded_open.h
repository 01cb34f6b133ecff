// SPDX-License-Identifier: MIT
// An open(2) that gives up after a while. Some device files sleep in open
// whatever O_NONBLOCK says (the lp driver waits there for its port while
// another program holds it), and a signal is no sound way out: lp then
// completes the open without owning the port. So the open runs on a thread
// of its own that is left waiting when the time is up; when it finishes
// later, it closes what it opened.
#pragma once

#include <string>

struct BoundedOpenResult {
  // The open descriptor, or -1.
  int descriptor;
  // The host error when descriptor is -1; ETIMEDOUT when the open was
  // still waiting after the bound.
  int error;
};

BoundedOpenResult open_within(const std::string& path, int flags,
                              int milliseconds);
