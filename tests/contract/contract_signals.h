// SPDX-License-Identifier: MIT
// The platform contract's rows for signals: DosSetSignalExceptionFocus, and
// what a dismissed signal does to a read.
#pragma once

#include "tests/contract/contract_rows.h"

// Each DosSetSignalExceptionFocus with SIG_SETFOCUS counts the focus up,
// each with SIG_UNSETFOCUS down, and times tells the count.
TYPED_TEST_P(PlatformContract, SignalFocusCountsEachSetAndUnset) {
  contract::in_child([] {
    TypeParam::start({});
    const std::size_t mark = TypeParam::requests().size();
    ULONG times = 77;
    expect_equal(DosSetSignalExceptionFocus(SIG_SETFOCUS, &times), NO_ERROR,
                 "set");
    expect_equal(times, 1U, "times after one set");
    DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
    expect_equal(times, 2U, "times after two");
    expect_equal(DosSetSignalExceptionFocus(SIG_UNSETFOCUS, &times), NO_ERROR,
                 "unset");
    expect_equal(times, 1U, "times after an unset");
    expect_equal(contract::requests_since<TypeParam>(mark),
                 (std::vector<std::string>{
                     "DosSetSignalExceptionFocus flag=1 -> rc=0 times=1",
                     "DosSetSignalExceptionFocus flag=1 -> rc=0 times=2",
                     "DosSetSignalExceptionFocus flag=0 -> rc=0 times=1"}),
                 "trace");
  });
}

// A signal that a handler dismissed after the newest registration, as one
// that lands just before a read begins to wait, keeps every read from
// reading until the next registration: the read answers ERROR_INTERRUPT at
// once and its input stays for later.
TYPED_TEST_P(PlatformContract, DismissedSignalKeepsReadsFromWaiting) {
  if constexpr (!requires { TypeParam::deliver_interrupt(); }) {
    GTEST_SKIP() << "no signal reaches this platform";
  } else {
    contract::in_child([] {
      TypeParam::start({});
      const HFILE in = TypeParam::readable(HandleKind::pipe, "abc");
      auto dismissing = handler('a', XCPT_CONTINUE_EXECUTION);
      DosSetExceptionHandler(&dismissing.registration);
      TypeParam::deliver_interrupt();
      expect_equal(contract::names_seen(), std::string("a"), "seen");
      const std::size_t mark = TypeParam::requests().size();
      char bytes[16] = {};
      ULONG count = 77;
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), ERROR_INTERRUPT,
                   "read after the signal");
      expect_equal(count, 0U, "count");
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), ERROR_INTERRUPT,
                   "read again");
      auto next = handler('b', XCPT_CONTINUE_EXECUTION);
      DosSetExceptionHandler(&next.registration);
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), NO_ERROR,
                   "read after a registration");
      expect_equal(std::string(bytes, count), std::string("abc"), "bytes");
      const std::string h = std::to_string(in);
      expect_equal(contract::requests_since<TypeParam>(mark),
                   (std::vector<std::string>{
                       "DosRead h=" + h + " n=16 -> rc=95 actual=0",
                       "DosRead h=" + h + " n=16 -> rc=95 actual=0",
                       "DosSetExceptionHandler -> rc=0",
                       "DosRead h=" + h + " n=16 -> rc=0 actual=3"}),
                   "trace");
      DosUnsetExceptionHandler(&next.registration);
      DosUnsetExceptionHandler(&dismissing.registration);
    });
  }
}

// A file's read never waits, so a dismissed signal leaves it to read: it
// brings the file's bytes as before the signal.
TYPED_TEST_P(PlatformContract, DismissedSignalLeavesAFileReadToRead) {
  if constexpr (!requires { TypeParam::deliver_interrupt(); }) {
    GTEST_SKIP() << "no signal reaches this platform";
  } else {
    contract::in_child([] {
      TypeParam::start({});
      const HFILE in = TypeParam::readable(HandleKind::file, "abc");
      auto dismissing = handler('a', XCPT_CONTINUE_EXECUTION);
      DosSetExceptionHandler(&dismissing.registration);
      TypeParam::deliver_interrupt();
      char bytes[16] = {};
      ULONG count = 0;
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), NO_ERROR,
                   "read after the signal");
      expect_equal(std::string(bytes, count), std::string("abc"), "bytes");
      DosUnsetExceptionHandler(&dismissing.registration);
    });
  }
}
