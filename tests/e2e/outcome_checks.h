// SPDX-License-Identifier: MIT
// How a run of the program ended, as assertions with a readable message.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/child_run.h"

// Ended by exit with status, in time.
testing::AssertionResult exited_with(const Outcome& outcome, int status);
// Ended by signal, in time.
testing::AssertionResult ended_by_signal(const Outcome& outcome, int signal);
