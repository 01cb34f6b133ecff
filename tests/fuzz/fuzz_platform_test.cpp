// SPDX-License-Identifier: MIT
// What the fuzz platform does for the fuzz targets alone, beyond what the
// contract suite holds it to: each run starts afresh.
#include <unistd.h>

#include <gtest/gtest.h>

#include "fuzz/platform/fuzz_platform.h"

namespace {

void stale_routine(ULONG /*termination_code*/) { _exit(7); }

// A routine an earlier run added never runs at a later run's end, which
// ends with the status its own DosExit gives.
TEST(FuzzPlatform, ExitListStartsAfreshAtEachRun) {
  EXPECT_EXIT(
      {
        FuzzScript script;
        script.check_rules = false;
        fuzz_platform_begin(script);
        DosExitList((0x10U << 8) | EXLST_ADD, stale_routine);
        fuzz_platform_begin(script);
        DosExit(EXIT_PROCESS, 3);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
