// SPDX-License-Identifier: MIT
// Runs a program with one system call failing, as an old kernel or a
// container's filter makes it fail:
//   fail_system_call CALL ERROR PROGRAM [ARGUMENT...]
//       every CALL of the program and of what it starts answers ERROR
//   fail_system_call openat ERROR --path PATH PROGRAM [ARGUMENT...]
//       only the opens of exactly PATH do; this process stays to answer
//       the program's opens and ends as the program does
// CALL and ERROR by name (system_call_failure.h). Exits 2 on a wrong
// command line, 127 when the filter or the program cannot be had.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "tests/support/system_call_failure.h"

namespace {

constexpr int kCannotRun = 127;

[[noreturn]] void run(char** program) {
  execvp(program[0], program);
  std::perror(program[0]);
  _exit(kCannotRun);
}

// The program in a child under the filter, this process answering its
// opens; ends as the child does.
int run_answering_opens(std::string_view path, int error, char** program) {
  // The child says which number its listener has, and waits until this
  // process has taken a copy of it (pidfd_getfd) before it runs the
  // program, whose exec closes the listener there.
  int said[2];
  int taken[2];
  if (pipe2(said, O_CLOEXEC) != 0 || pipe2(taken, O_CLOEXEC) != 0) {
    return kCannotRun;
  }
  pid_t child = fork();
  if (child == 0) {
    int listener = hold_system_call(system_call_number("openat"));
    char go = 0;
    if (write(said[1], &listener, sizeof listener) != sizeof listener ||
        listener < 0 || read(taken[0], &go, 1) != 1) {
      _exit(kCannotRun);
    }
    run(program);
  }
  close(said[1]);
  close(taken[0]);
  int listener = -1;
  int ended =
      child > 0 ? static_cast<int>(syscall(SYS_pidfd_open, child, 0)) : -1;
  int number = -1;
  if (ended >= 0 && read(said[0], &number, sizeof number) == sizeof number &&
      number >= 0) {
    listener = static_cast<int>(syscall(SYS_pidfd_getfd, ended, number, 0));
  }
  if (listener >= 0 && write(taken[1], "g", 1) == 1) {
    answer_calls_on_path(listener, ended, path, error);
  }
  close(taken[1]);
  close(said[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    return kCannotRun;
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kCannotRun;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: fail_system_call CALL ERROR [--path PATH] PROGRAM "
                 "[ARGUMENT...]\n");
    return 2;
  }
  const long call = system_call_number(argv[1]);
  const int error = error_number(argv[2]);
  if (call < 0 || error == 0) {
    std::fprintf(stderr, "fail_system_call: unknown call or error\n");
    return 2;
  }
  if (std::string_view(argv[3]) == "--path") {
    if (argc < 6 || std::string_view(argv[1]) != "openat") {
      std::fprintf(stderr, "fail_system_call: --path is for openat\n");
      return 2;
    }
    return run_answering_opens(argv[4], error, argv + 5);
  }
  if (!fail_system_call(call, error)) {
    std::perror("fail_system_call: seccomp");
    return kCannotRun;
  }
  run(argv + 3);
}
