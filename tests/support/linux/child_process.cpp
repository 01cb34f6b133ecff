// SPDX-License-Identifier: MIT
// The child is a fork; what it says comes through a pipe.
#include "tests/support/child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

int channel = -1;

}  // namespace

ChildEnd run_in_child(const std::function<void()>& body) {
  ChildEnd end;
  int ends[2];
  if (pipe(ends) != 0) {
    end.ended_by = std::string("no pipe: ") + std::strerror(errno);
    return end;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // A child that faults, as one row's does on purpose, leaves no core.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    close(ends[0]);
    channel = ends[1];
    body();
    _exit(0);
  }
  close(ends[1]);
  char buffer[4096];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
    end.said.append(buffer, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    end.ended_by = "no child";
  } else if (WIFEXITED(status)) {
    end.status = WEXITSTATUS(status);
  } else {
    end.ended_by = "signal " + std::to_string(WTERMSIG(status));
  }
  return end;
}

void child_say(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t put = write(channel, text.data() + at, text.size() - at);
    if (put <= 0) {
      _exit(1);
    }
    at += static_cast<std::size_t>(put);
  }
}
