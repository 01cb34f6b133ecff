// SPDX-License-Identifier: MIT
// Runs the platform_child program in a process of its own, with a clean
// set of host settings, and collects what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

struct ChildResult {
  bool exited;  // ended through exit; otherwise killed by `signal`
  int exit_code;
  int signal;
  std::string out;
  std::string err;
};

// `settings` are NAME=VALUE entries added to an environment that has no
// PIOPORT_* variables. `directory`, when not empty, is the current
// directory of the child.
ChildResult run_child(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& settings,
                      const std::string& directory = "");

// A child that keeps running while the test talks to it.
struct RunningChild {
  int pid;
  int input;   // writing end of its standard input
  int output;  // reading end of its standard output
  int errors;  // reading end of its standard error
};

RunningChild start_child(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& settings);
// Reads standard output until `text` has arrived; false at its end first.
bool wait_for_output(RunningChild* child, const std::string& text,
                     std::string* seen);
// True once the child waits in the kernel for its standard input; false
// when it ended first.
bool wait_until_reading_input(const RunningChild& child);
ChildResult finish_child(RunningChild* child, std::string seen);
