// SPDX-License-Identifier: MIT
// Runs platform_child, the tests' program on the host platform, for the
// tests that need a fresh process: one scenario a run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_run.h"

using Lines = std::vector<std::string>;

// platform_child with its standard input a pipe that ends at once and its
// output collected from a pipe. Each setting is NAME=VALUE, added to an
// environment without PIOPORT_ settings.
Launch platform_child(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& settings);

// A whole run, in directory or in a scratch directory of its own.
Outcome run_child(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& settings,
                  const std::filesystem::path& directory = {});
