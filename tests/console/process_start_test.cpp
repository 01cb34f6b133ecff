// SPDX-License-Identifier: MIT
// Start-up that cannot have what it needs: the status it returns, what it
// still asks of the platform, and that the command loop never runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "console/process.h"
#include "stream/console_text.h"
#include "stream/stream_internal.h"
#include "tests/recorder/recording_platform.h"
#include "tests/support/row_name.h"

namespace {

struct StartupFailure {
  const char* name;
  recording::Service service;
  unsigned call;
  // The diagnostic's DosWrite on handle 2.
  long diagnostic_writes;
};

void PrintTo(const StartupFailure& failure, std::ostream* out) {
  *out << failure.name;
}

class StartupFails : public testing::TestWithParam<StartupFailure> {
 protected:
  void SetUp() override { recording::reset(); }
  void TearDown() override {
    streams_release_all();
    process_release_environment();
  }
};

bool starts_with(const std::string& line, const char* prefix) {
  return line.rfind(prefix, 0) == 0;
}

TEST_P(StartupFails, ReturnsEightWithoutRunningTheCommandLoop) {
  const StartupFailure& failure = GetParam();
  recording::fail_call(failure.service, failure.call, ERROR_NOT_ENOUGH_MEMORY);
  char program[] = "piotest";
  char* arguments[] = {program, nullptr};
  EXPECT_EQ(process_run(1, arguments), kStartupFailed);
  const std::vector<std::string> requests = recording::file_requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const std::string& line) {
                            return starts_with(line, "DosWrite h=2 ");
                          }),
            failure.diagnostic_writes);
  for (const std::string& line : requests) {
    EXPECT_FALSE(starts_with(line, "DosOpen") || starts_with(line, "DosRead") ||
                 starts_with(line, "DosWrite h=1 "))
        << "the command loop ran: " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , StartupFails,
    testing::Values(StartupFailure{"NoEnvironment",
                                   recording::Service::DosGetInfoBlocks, 1, 1},
                    StartupFailure{"NoTransferArea",
                                   recording::Service::DosAllocMem, 2, 1},
                    StartupFailure{"ExitRoutineNotRegistered",
                                   recording::Service::DosExitList, 1, 1}),
    RowName{});

// The heap is start-up's first request: without it nothing else is asked.
TEST(StartupWithoutHeap, AsksForNothingMore) {
  recording::reset();
  recording::fail_call(recording::Service::DosAllocMem, 1,
                       ERROR_NOT_ENOUGH_MEMORY);
  char program[] = "piotest";
  char* arguments[] = {program, nullptr};
  EXPECT_EQ(process_run(1, arguments), kStartupFailed);
  EXPECT_EQ(recording::requests(),
            std::vector<std::string>{"DosAllocMem n=65536 flags=0x3 -> rc=8"});
}

}  // namespace
