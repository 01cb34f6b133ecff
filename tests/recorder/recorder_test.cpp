// SPDX-License-Identifier: MIT
// The parts of the recording platform that the stream tests do not reach:
// the process services and the bookkeeping of answers. What every
// platform does alike is in tests/contract.
#include "tests/recorder/recording_platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class RecordingPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { recording::reset(); }
};

TEST_F(RecordingPlatformTest, InfoBlocksCarryTheEnvironmentAndTheChain) {
  recording::set_environment({"A=1", "PATH=C:\\"});
  PTIB tib = nullptr;
  PPIB pib = nullptr;
  ASSERT_EQ(DosGetInfoBlocks(&tib, &pib), NO_ERROR);

  const char* entry = pib->pib_pchenv;
  EXPECT_STREQ(entry, "A=1");
  entry += std::strlen(entry) + 1;
  EXPECT_STREQ(entry, "PATH=C:\\");
  EXPECT_EQ(entry[std::strlen(entry) + 1], '\0');

  EXCEPTIONREGISTRATIONRECORD registration{
      nullptr, [](PEXCEPTIONREPORTRECORD, PEXCEPTIONREGISTRATIONRECORD,
                  PCONTEXTRECORD, PVOID) { return XCPT_CONTINUE_SEARCH; }};
  ASSERT_EQ(DosSetExceptionHandler(&registration), NO_ERROR);
  EXPECT_EQ(tib->tib_pexchain, &registration);
  EXPECT_EQ(DosUnsetExceptionHandler(&registration), NO_ERROR);
  EXPECT_EQ(tib->tib_pexchain, nullptr);
}

struct Link {
  EXCEPTIONREGISTRATIONRECORD registration;
  bool dismisses;
  int calls;
  ULONG flags_seen;
};

ULONG note_flags(PEXCEPTIONREPORTRECORD report,
                 PEXCEPTIONREGISTRATIONRECORD registration, PCONTEXTRECORD,
                 PVOID) {
  auto* link = reinterpret_cast<Link*>(registration);
  ++link->calls;
  link->flags_seen = report->fHandlerFlags;
  return link->dismisses ? XCPT_CONTINUE_EXECUTION : XCPT_CONTINUE_SEARCH;
}

TEST_F(RecordingPlatformTest, RaisedSignalEndsTheProcessUnlessDismissed) {
  Link dismissing{{nullptr, note_flags}, true, 0, 0};
  EXCEPTIONREPORTRECORD report{};
  report.ExceptionNum = XCPT_SIGNAL;
  report.cParameters = 1;
  report.ExceptionInfo[0] = XCPT_SIGNAL_BREAK;

  ASSERT_EQ(DosSetExceptionHandler(&dismissing.registration), NO_ERROR);
  EXPECT_EQ(DosRaiseException(&report), NO_ERROR);
  ASSERT_EQ(DosUnsetExceptionHandler(&dismissing.registration), NO_ERROR);
  EXPECT_EQ(DosRaiseException(&report), NO_ERROR);

  EXPECT_EQ(dismissing.calls, 1);
  EXPECT_EQ(recording::file_requests(), Lines{"ended by signal 4"});
  EXPECT_EQ(recording::requests().end()[-2],
            "DosRaiseException num=0xc0010003 signal=4 -> rc=0");
}

// The four exception services are the chain's, not the files': the
// filtered lines leave every one of them out.
TEST_F(RecordingPlatformTest, FileRequestsLeaveOutEveryExceptionService) {
  Link dismissing{{nullptr, note_flags}, true, 0, 0};
  EXCEPTIONREPORTRECORD report{};
  report.ExceptionNum = 0xE0000001;
  ASSERT_EQ(DosSetExceptionHandler(&dismissing.registration), NO_ERROR);
  EXPECT_EQ(DosRaiseException(&report), NO_ERROR);
  EXPECT_EQ(DosUnwindException(&dismissing.registration, nullptr, &report),
            NO_ERROR);
  EXPECT_EQ(DosUnsetExceptionHandler(&dismissing.registration), NO_ERROR);
  EXPECT_EQ(DosClose(5), ERROR_INVALID_HANDLE);

  EXPECT_EQ(recording::requests().size(), 5U);
  EXPECT_EQ(recording::file_requests(), Lines{"DosClose h=5 -> rc=6"});
}

// A test that scripts the same call twice means the second answer.
TEST_F(RecordingPlatformTest, SecondRuleForTheSameCallReplacesTheFirst) {
  recording::set_handle_type(7, HANDTYPE_FILE);
  recording::fail_call(recording::Service::DosWrite, 1, ERROR_DISK_FULL);
  recording::fail_call(recording::Service::DosWrite, 1, ERROR_WRITE_FAULT);
  ULONG written = 0;
  EXPECT_EQ(DosWrite(7, "a", 1, &written), ERROR_WRITE_FAULT);
}

TEST_F(RecordingPlatformTest, ScriptedCallFailsAloneAndDoesNothingElse) {
  recording::set_handle_type(7, HANDTYPE_FILE);
  recording::fail_call(recording::Service::DosWrite, 2, ERROR_DISK_FULL);
  recording::queue_write(7, {NO_ERROR, 1});
  ULONG written = 0;
  const unsigned char bytes[] = {'a', 'b'};
  for (int call = 0; call < 3; ++call) {
    DosWrite(7, bytes, 2, &written);
  }
  EXPECT_EQ(DosWrite(9, bytes, 2, &written), ERROR_INVALID_HANDLE);

  EXPECT_EQ(recording::requests(),
            (Lines{"DosWrite h=7 n=2 -> rc=0 actual=1",
                   "DosWrite h=7 n=2 -> rc=112 actual=0",
                   "DosWrite h=7 n=2 -> rc=0 actual=2",
                   "DosWrite h=9 n=2 -> rc=6 actual=0"}));
  EXPECT_EQ(recording::written(7), (std::vector<unsigned char>{'a', 'a', 'b'}));
}

TEST_F(RecordingPlatformTest, LongReadAnswerIsHandedOutOverSeveralReads) {
  recording::set_handle_type(0, HANDTYPE_PIPE);
  recording::queue_read(0, {ERROR_BROKEN_PIPE, {'x', 'y', 'z'}});
  unsigned char buffer[2];
  ULONG got = 0;

  EXPECT_EQ(DosRead(0, buffer, 2, &got), NO_ERROR);
  EXPECT_EQ(DosRead(0, buffer, 2, &got), ERROR_BROKEN_PIPE);
  EXPECT_EQ(DosRead(0, buffer, 2, &got), NO_ERROR);
  EXPECT_EQ(recording::requests(), (Lines{"DosRead h=0 n=2 -> rc=0 actual=2",
                                          "DosRead h=0 n=2 -> rc=109 actual=1",
                                          "DosRead h=0 n=2 -> rc=0 actual=0"}));
}

}  // namespace

namespace {

struct RegistrationRow {
  const char* name;
  bool dismissed_before;  // A signal was dismissed before it.
  bool signal_during;     // One arrives, and is dismissed, during it.
  bool refused;           // The record is already on the chain.
  APIRET read_rc;         // What the next DosRead answers.
};

// The rule the host keeps too: a new registration starts afresh, a signal
// during it counts as after it, and a refused one changes nothing.
TEST_F(RecordingPlatformTest, RegistrationStartsTheDismissedSignalAfresh) {
  const RegistrationRow cases[] = {
      {"signal during an accepted registration", false, true, false,
       ERROR_INTERRUPT},
      {"signal before an accepted registration", true, false, false, NO_ERROR},
      {"signal before a refused registration", true, false, true,
       ERROR_INTERRUPT},
      {"signal during a refused registration", false, true, true,
       ERROR_INTERRUPT},
  };
  for (const RegistrationRow& row : cases) {
    SCOPED_TRACE(row.name);
    recording::reset();
    Link dismissing{{nullptr, note_flags}, true, 0, 0};
    Link next{{nullptr, note_flags}, true, 0, 0};
    ASSERT_EQ(DosSetExceptionHandler(&dismissing.registration), NO_ERROR);
    if (row.dismissed_before) {
      recording::deliver_signal(XCPT_SIGNAL_INTR);
    }
    if (row.signal_during) {
      recording::deliver_signal_during(
          recording::Service::DosSetExceptionHandler, XCPT_SIGNAL_INTR);
    }
    Link& registered = row.refused ? dismissing : next;
    EXPECT_EQ(DosSetExceptionHandler(&registered.registration),
              row.refused ? ERROR_INVALID_PARAMETER : NO_ERROR);
    EXPECT_EQ(dismissing.calls + next.calls, 1);
    recording::queue_read(0, {NO_ERROR, {'a'}});
    char byte = 0;
    ULONG actual = 0;
    EXPECT_EQ(DosRead(0, &byte, 1, &actual), row.read_rc);
  }
}

// A read during which a signal arrives that no handler dismisses is
// abandoned all the same: ERROR_INTERRUPT with no bytes, its queued answer
// left for the next read, as the host's read gives up whatever its bracket
// saw.
TEST_F(RecordingPlatformTest, SignalNoHandlerDismissesAbandonsTheReadItCame) {
  Link passing{{nullptr, note_flags}, false, 0, 0};
  ASSERT_EQ(DosSetExceptionHandler(&passing.registration), NO_ERROR);
  recording::set_handle_type(0, HANDTYPE_PIPE);
  recording::queue_read(0, {NO_ERROR, {'a'}});
  recording::deliver_signal_during_read(0, XCPT_SIGNAL_INTR);
  char byte = 0;
  ULONG actual = 7;
  EXPECT_EQ(DosRead(0, &byte, 1, &actual), ERROR_INTERRUPT);
  EXPECT_EQ(actual, 0U);
  EXPECT_EQ(passing.calls, 1);
  EXPECT_EQ(DosRead(0, &byte, 1, &actual), NO_ERROR);
  EXPECT_EQ(byte, 'a');
}

}  // namespace
