// SPDX-License-Identifier: MIT
// The thread's handler chain: registering, removing, unwinding, and
// reports raised through it.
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

EXCEPTIONREPORTRECORD signal_report(ULONG which) {
  EXCEPTIONREPORTRECORD report{};
  report.ExceptionNum = XCPT_SIGNAL;
  report.cParameters = 1;
  report.ExceptionInfo[0] = which;
  return report;
}

TEST_F(ExceptionChain, NewestRegistrationIsOfferedTheReportFirst) {
  Recorder& outer = make('o', XCPT_CONTINUE_EXECUTION);
  Recorder& inner = make('i');
  ASSERT_EQ(DosSetExceptionHandler(&outer.registration), NO_ERROR);
  ASSERT_EQ(DosSetExceptionHandler(&inner.registration), NO_ERROR);
  EXPECT_EQ(newest(), &inner.registration);
  EXPECT_EQ(inner.registration.prev_structure, &outer.registration);
  EXCEPTIONREPORTRECORD report = signal_report(XCPT_SIGNAL_INTR);
  EXPECT_EQ(DosRaiseException(&report), NO_ERROR);
  EXPECT_EQ(log_, "io") << "the outer handler dismissed it after the inner";
  EXPECT_EQ(outer.last_number, XCPT_SIGNAL);
}

TEST_F(ExceptionChain, AnyRegistrationCanBeRemovedButOnlyOnce) {
  Recorder& a = make('a');
  Recorder& b = make('b');
  Recorder& c = make('c', XCPT_CONTINUE_EXECUTION);
  ASSERT_EQ(DosSetExceptionHandler(&c.registration), NO_ERROR);
  ASSERT_EQ(DosSetExceptionHandler(&b.registration), NO_ERROR);
  ASSERT_EQ(DosSetExceptionHandler(&a.registration), NO_ERROR);
  EXPECT_EQ(DosSetExceptionHandler(&a.registration), ERROR_INVALID_PARAMETER)
      << "registered twice would make the chain a loop";
  EXPECT_EQ(DosUnsetExceptionHandler(&b.registration), NO_ERROR);
  EXPECT_EQ(DosUnsetExceptionHandler(&b.registration), ERROR_INVALID_PARAMETER);
  EXCEPTIONREPORTRECORD report = signal_report(XCPT_SIGNAL_BREAK);
  EXPECT_EQ(DosRaiseException(&report), NO_ERROR);
  EXPECT_EQ(log_, "ac");
  EXPECT_EQ(DosUnsetExceptionHandler(&a.registration), NO_ERROR);
  EXPECT_EQ(DosUnsetExceptionHandler(&c.registration), NO_ERROR);
  EXPECT_EQ(newest(), nullptr);
  EXPECT_EQ(DosUnsetExceptionHandler(nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(ExceptionChain, UnwindingCallsAndRemovesEveryHandlerAboveTheTarget) {
  Recorder& target = make('t');
  Recorder& middle = make('m');
  Recorder& top = make('p');
  ASSERT_EQ(DosSetExceptionHandler(&target.registration), NO_ERROR);
  ASSERT_EQ(DosSetExceptionHandler(&middle.registration), NO_ERROR);
  ASSERT_EQ(DosSetExceptionHandler(&top.registration), NO_ERROR);
  EXCEPTIONREPORTRECORD report = signal_report(XCPT_SIGNAL_INTR);
  EXPECT_EQ(DosUnwindException(&target.registration, nullptr, &report),
            NO_ERROR);
  EXPECT_EQ(log_, "pm");
  EXPECT_NE(top.last_flags & EH_UNWINDING, 0u);
  EXPECT_NE(middle.last_flags & EH_UNWINDING, 0u);
  EXPECT_EQ(newest(), &target.registration) << "the target itself stays";
  EXPECT_EQ(DosUnsetExceptionHandler(&middle.registration),
            ERROR_INVALID_PARAMETER);
}

TEST_F(ExceptionChain, UnwindingRefusesATargetAddressOrAStrangeTarget) {
  Recorder& target = make('t');
  Recorder& top = make('p');
  Recorder& stranger = make('s');
  ASSERT_EQ(DosSetExceptionHandler(&target.registration), NO_ERROR);
  ASSERT_EQ(DosSetExceptionHandler(&top.registration), NO_ERROR);
  int somewhere = 0;
  EXPECT_EQ(DosUnwindException(&target.registration, &somewhere, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosUnwindException(&stranger.registration, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(log_, "");
  EXPECT_EQ(newest(), &top.registration);
}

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
