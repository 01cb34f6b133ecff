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
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "tests/support/system_call_failure.h"

namespace {

constexpr int kCannotRun = 127;

[[noreturn]] void run(char** program) {
  execvp(program[0], program);
  std::perror(program[0]);
  _exit(kCannotRun);
}

void send_descriptor(int channel, int descriptor) {
  char byte = 0;
  iovec part{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
  sendmsg(channel, &message, 0);
}

int receive_descriptor(int channel) {
  char byte = 0;
  iovec part{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  if (recvmsg(channel, &message, MSG_CMSG_CLOEXEC) != 1) {
    return -1;
  }
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
    return -1;
  }
  int descriptor = -1;
  std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
  return descriptor;
}

// The program in a child under the filter, this process answering its
// opens; ends as the child does.
int run_answering_opens(std::string_view path, int error, char** program) {
  int channel[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
    return kCannotRun;
  }
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    int listener = hold_system_call(system_call_number("openat"));
    if (listener < 0) {
      _exit(kCannotRun);
    }
    send_descriptor(channel[1], listener);
    close(listener);
    close(channel[1]);
    run(program);
  }
  close(channel[1]);
  int listener = child > 0 ? receive_descriptor(channel[0]) : -1;
  close(channel[0]);
  int ended =
      child > 0 ? static_cast<int>(syscall(SYS_pidfd_open, child, 0)) : -1;
  if (listener >= 0 && ended >= 0) {
    answer_calls_on_path(listener, ended, path, error);
  }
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
