// SPDX-License-Identifier: MIT
// The host's side of the handler chain: the information blocks that head
// it and how a report nobody handles ends the process. The chain's rules
// are in tests/contract.
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <string>

#include "platform/os2.h"

namespace {

// A registration that remembers, in a shared log, each call it gets.
struct Recorder {
  EXCEPTIONREGISTRATIONRECORD registration;
  char name;
  ULONG answer;
  std::string* log;
  ULONG last_flags;
  ULONG last_number;
};

ULONG record_call(PEXCEPTIONREPORTRECORD report,
                  PEXCEPTIONREGISTRATIONRECORD registration,
                  PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  auto* recorder = reinterpret_cast<Recorder*>(registration);
  *recorder->log += recorder->name;
  recorder->last_flags = report->fHandlerFlags;
  recorder->last_number = report->ExceptionNum;
  return recorder->answer;
}

class ExceptionChain : public testing::Test {
 protected:
  // Recorders live as long as the fixture, since TearDown may call them.
  Recorder& make(char name, ULONG answer = XCPT_CONTINUE_SEARCH) {
    return recorders_.emplace_back(
        Recorder{{nullptr, record_call}, name, answer, &log_, 0, 0});
  }
  PEXCEPTIONREGISTRATIONRECORD newest() {
    PTIB thread = nullptr;
    PPIB process = nullptr;
    EXPECT_EQ(DosGetInfoBlocks(&thread, &process), NO_ERROR);
    return static_cast<PEXCEPTIONREGISTRATIONRECORD>(thread->tib_pexchain);
  }
  // Nothing a test registered may stay behind for the next.
  void TearDown() override { DosUnwindException(nullptr, nullptr, nullptr); }

  std::string log_;
  std::deque<Recorder> recorders_;
};

TEST_F(ExceptionChain, InfoBlocksDescribeThisProcess) {
  PTIB thread = nullptr;
  PPIB process = nullptr;
  ASSERT_EQ(DosGetInfoBlocks(&thread, &process), NO_ERROR);
  ASSERT_NE(thread, nullptr);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->pib_ulpid, static_cast<ULONG>(getpid()));
  EXPECT_EQ(process->pib_ulppid, static_cast<ULONG>(getppid()));
  // NAME=VALUE strings, each zero-ended, then one more zero.
  const char* entry = process->pib_pchenv;
  int entries = 0;
  while (*entry != '\0') {
    EXPECT_NE(std::string(entry).find('='), std::string::npos) << entry;
    entry += std::string(entry).size() + 1;
    ++entries;
  }
  EXPECT_GT(entries, 0);
  EXPECT_NE(std::string(process->pib_pchcmd).find("platform_tests"),
            std::string::npos);
}

TEST(ExceptionChainDeathTest, AnUnhandledSignalReportEndsByItsHostSignal) {
  struct Case {
    ULONG parameters;
    ULONG which;
    ULONG host_signal;
    int dies_by;
  };
  for (Case c : {Case{2, XCPT_SIGNAL_INTR, SIGTERM, SIGTERM},
                 Case{1, XCPT_SIGNAL_KILLPROC, 0, SIGTERM},
                 Case{1, XCPT_SIGNAL_INTR, 0, SIGINT}, Case{0, 0, 0, SIGINT}}) {
    EXCEPTIONREPORTRECORD report{};
    report.ExceptionNum = XCPT_SIGNAL;
    report.cParameters = c.parameters;
    report.ExceptionInfo[0] = c.which;
    report.ExceptionInfo[1] = c.host_signal;
    EXPECT_EXIT(DosRaiseException(&report), testing::KilledBySignal(c.dies_by),
                "")
        << "parameters " << c.parameters;
  }
}

}  // namespace
