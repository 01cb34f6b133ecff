// SPDX-License-Identifier: MIT
#include "tests/support/left_processes.h"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

void adopt_orphans(bool adopt) {
  prctl(PR_SET_CHILD_SUBREAPER, adopt ? 1 : 0, 0, 0, 0);
}

namespace {

// Reaps what has ended; true while a child lives on.
bool reap_ended_children() {
  for (;;) {
    int status = 0;
    const pid_t reaped = waitpid(-1, &status, WNOHANG);
    if (reaped > 0 || (reaped < 0 && errno == EINTR)) {
      continue;
    }
    return reaped == 0;
  }
}

}  // namespace

bool child_alive_after(std::chrono::milliseconds grace) {
  const auto end = std::chrono::steady_clock::now() + grace;
  while (reap_ended_children()) {
    if (std::chrono::steady_clock::now() >= end) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
