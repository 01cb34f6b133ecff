// SPDX-License-Identifier: MIT
#include "tests/platform/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

extern char** environ;

namespace {

std::vector<std::string> child_environment(
    const std::vector<std::string>& settings) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "PIOPORT_", 8) != 0) {
      entries.emplace_back(*entry);
    }
  }
  entries.insert(entries.end(), settings.begin(), settings.end());
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) {
    list.push_back(text.data());
  }
  list.push_back(nullptr);
  return list;
}

std::string read_all(int descriptor) {
  std::string text;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = read(descriptor, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

RunningChild spawn(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& settings,
                   const std::string& directory) {
  int input[2];
  int output[2];
  int errors[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
      pipe2(errors, O_CLOEXEC) != 0) {
    return {-1, -1, -1, -1};
  }
  std::vector<std::string> argv_texts{PLATFORM_CHILD_PATH};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_texts = child_environment(settings);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], 0);
    dup2(output[1], 1);
    dup2(errors[1], 2);
    // Only the standard handles go along, whatever the test runner left
    // open, so that the child's handle numbers start at 3.
    close_range(3, ~0U, 0);
    // Signals that dump core should not leave files behind.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  close(errors[1]);
  return {pid, input[1], output[0], errors[0]};
}

}  // namespace

ChildResult run_child(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& settings,
                      const std::string& directory) {
  RunningChild child = spawn(arguments, settings, directory);
  close(child.input);
  child.input = -1;
  return finish_child(&child, "");
}

RunningChild start_child(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& settings) {
  return spawn(arguments, settings, "");
}

bool wait_for_output(RunningChild* child, const std::string& text,
                     std::string* seen) {
  char byte = 0;
  while (seen->find(text) == std::string::npos) {
    if (read(child->output, &byte, 1) != 1) {
      return false;
    }
    *seen += byte;
  }
  return true;
}

bool wait_until_reading_input(const RunningChild& child) {
  // A blocked task shows its system call and arguments here; a running one
  // shows "running".
  std::string path = "/proc/" + std::to_string(child.pid) + "/syscall";
  std::string waiting = std::to_string(SYS_read) + " 0x0 ";
  for (;;) {
    std::ifstream file(path);
    std::string call;
    if (!std::getline(file, call)) {
      return false;
    }
    if (call.starts_with(waiting)) {
      return true;
    }
    sched_yield();
  }
}

ChildResult finish_child(RunningChild* child, std::string seen) {
  if (child->input >= 0) {
    close(child->input);
  }
  ChildResult result{false, -1, 0, seen + read_all(child->output),
                     read_all(child->errors)};
  close(child->output);
  close(child->errors);
  int status = 0;
  waitpid(child->pid, &status, 0);
  result.exited = WIFEXITED(status);
  result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}
