// SPDX-License-Identifier: MIT
// The test process uses the platform with its default settings (the
// emulated port, no trace, no injected failures), whatever the caller's
// environment holds: the settings are cleared before the first test, and
// so before the platform starts. Children get the settings each test
// chooses.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class DefaultHostSettings : public testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"PIOPORT_DRIVER", "PIOPORT_TRACE",
                             "PIOPORT_TRACE_TIME", "PIOPORT_FAIL"}) {
      unsetenv(name);
    }
  }
};

const testing::Environment* const kDefaultHostSettings =
    testing::AddGlobalTestEnvironment(new DefaultHostSettings);

}  // namespace
