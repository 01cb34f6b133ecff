// SPDX-License-Identifier: MIT
// DosAllocMem and DosFreeMem on host memory.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/os2.h"

namespace {

TEST(Memory, ACommittedAreaCanBeWrittenThroughAndFreedOnce) {
  PVOID area = nullptr;
  ASSERT_EQ(DosAllocMem(&area, 8192, PAG_READ | PAG_WRITE | PAG_COMMIT),
            NO_ERROR);
  ASSERT_NE(area, nullptr);
  auto* bytes = static_cast<unsigned char*>(area);
  EXPECT_EQ(bytes[0], 0);
  std::memset(bytes, 0xAB, 8192);
  EXPECT_EQ(bytes[8191], 0xAB);
  EXPECT_EQ(DosFreeMem(area), NO_ERROR);
  EXPECT_EQ(DosFreeMem(area), ERROR_INVALID_ADDRESS);
}

TEST(Memory, RefusesAnEmptyAreaOrOneWithoutAccess) {
  PVOID area = &area;
  EXPECT_EQ(DosAllocMem(&area, 0, PAG_READ | PAG_WRITE | PAG_COMMIT),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(area, nullptr);
  EXPECT_EQ(DosAllocMem(&area, 4096, PAG_COMMIT), ERROR_INVALID_PARAMETER);
}

TEST(Memory, FreesOnlyWhatItGave) {
  int local = 0;
  EXPECT_EQ(DosFreeMem(&local), ERROR_INVALID_ADDRESS);
  EXPECT_EQ(DosFreeMem(nullptr), ERROR_INVALID_ADDRESS);
}

}  // namespace
