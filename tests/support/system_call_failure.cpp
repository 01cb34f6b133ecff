// SPDX-License-Identifier: MIT
#include "tests/support/system_call_failure.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace {

struct Named {
  std::string_view name;
  long value;
};

constexpr Named kCalls[] = {
    {"close_range", SYS_close_range},
    {"pidfd_open", SYS_pidfd_open},
    {"pidfd_send_signal", SYS_pidfd_send_signal},
    {"openat", SYS_openat},
    {"clone", SYS_clone},
    {"clone3", SYS_clone3},
    {"preadv2", SYS_preadv2},
};

constexpr Named kErrors[] = {
    {"ENOSYS", ENOSYS},         {"EPERM", EPERM},   {"EACCES", EACCES},
    {"EAGAIN", EAGAIN},         {"ENOENT", ENOENT}, {"EMFILE", EMFILE},
    {"EOPNOTSUPP", EOPNOTSUPP},
};

long find(const Named* table, std::size_t size, std::string_view name,
          long missing) {
  for (std::size_t i = 0; i < size; ++i) {
    if (table[i].name == name) {
      return table[i].value;
    }
  }
  return missing;
}

// Which calls of a number a filter answers: those whose argument
// `argument` (from 0) has `value` in its low 32 bits, or, with `argument`
// -1, every one.
struct Matched {
  long number;
  int argument = -1;
  unsigned value = 0;
};

// Answers `action` to the calls `matched`, lets every other call go ahead.
int install(Matched matched, unsigned action, unsigned flags) {
  const auto argument_offset = static_cast<unsigned>(
      offsetof(seccomp_data, args) +
      sizeof(seccomp_data::args[0]) * static_cast<unsigned>(matched.argument));
  // Without an argument to match, the two steps that look at it match
  // every call.
  const bool any = matched.argument < 0;
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(matched.number),
               0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
               any ? offsetof(seccomp_data, nr) : argument_offset),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
               any ? static_cast<unsigned>(matched.number) : matched.value, 0,
               1),
      BPF_STMT(BPF_RET | BPF_K, action),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return -1;
  }
  return static_cast<int>(
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &filter));
}

// The filter's answer that fails a call with `error`.
unsigned failing_with(int error) {
  return SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA);
}

// The zero-ended text at `address` in the process, at most 4095 bytes of
// it, read a page at most at a time so that a read never crosses into a
// page that is not there.
std::string text_of(pid_t process, unsigned long long address) {
  std::string memory = "/proc/" + std::to_string(process) + "/mem";
  int file = open(memory.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  constexpr unsigned long long kPage = 4096;
  while (file >= 0 && text.size() < kPage) {
    char piece[kPage];
    const auto size = static_cast<std::size_t>(kPage - address % kPage);
    ssize_t got = pread(file, piece, size, static_cast<off_t>(address));
    if (got <= 0) {
      break;
    }
    std::string_view part(piece, static_cast<std::size_t>(got));
    std::size_t end = part.find('\0');
    text += part.substr(0, end);
    if (end != std::string_view::npos) {
      break;
    }
    address += static_cast<unsigned long long>(got);
  }
  if (file >= 0) {
    close(file);
  }
  return text;
}

}  // namespace

long system_call_number(std::string_view name) {
  return find(kCalls, std::size(kCalls), name, -1);
}

int error_number(std::string_view name) {
  return static_cast<int>(find(kErrors, std::size(kErrors), name, 0));
}

bool fail_system_call(long number, int error) {
  return install({number}, failing_with(error), 0) == 0;
}

bool fail_system_call_with(long number, int argument, unsigned value,
                           int error) {
  return install({number, argument, value}, failing_with(error), 0) == 0;
}

int hold_system_call(long number) {
  return install({number}, SECCOMP_RET_USER_NOTIF,
                 SECCOMP_FILTER_FLAG_NEW_LISTENER);
}

void answer_calls_on_path(int listener, int until_ended, std::string_view path,
                          int error) {
  for (;;) {
    pollfd watched[2] = {{listener, POLLIN, 0}, {until_ended, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if ((watched[0].revents & POLLIN) == 0) {
      // Nobody under the filter is left, or the one watched has ended.
      return;
    }
    seccomp_notif call{};
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) {
      continue;  // Its caller went away in between.
    }
    seccomp_notif_resp answer{};
    answer.id = call.id;
    // openat(directory, path, ...): the path is the second argument.
    if (text_of(static_cast<pid_t>(call.pid), call.data.args[1]) == path) {
      answer.error = -error;
    } else {
      answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    }
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
  }
}
