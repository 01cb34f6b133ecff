// SPDX-License-Identifier: MIT
// The platform contract's rows for the exception chain: DosSetExceptionHandler,
// DosUnsetExceptionHandler, DosUnwindException and DosRaiseException.
#pragma once

#include "tests/contract/contract_rows.h"

TYPED_TEST_P(PlatformContract, ChainDispatchesNewestFirstUntilDismissed) {
  contract::in_child([] {
    TypeParam::start({});
    auto older = handler('a', XCPT_CONTINUE_EXECUTION);
    auto newer = handler('b', XCPT_CONTINUE_SEARCH);
    expect_equal(DosSetExceptionHandler(&older.registration), NO_ERROR,
                 "set a");
    expect_equal(DosSetExceptionHandler(&newer.registration), NO_ERROR,
                 "set b");
    EXCEPTIONREPORTRECORD report = contract::test_report();
    expect_equal(DosRaiseException(&report), NO_ERROR, "raise");
    expect_equal(contract::names_seen(), std::string("ba"), "seen");
    // Either may go first; the other then still gets every report.
    expect_equal(DosUnsetExceptionHandler(&older.registration), NO_ERROR,
                 "unset a below b");
    newer.answer = XCPT_CONTINUE_EXECUTION;
    contract::seen.clear();
    expect_equal(DosRaiseException(&report), NO_ERROR, "raise again");
    expect_equal(contract::names_seen(), std::string("b"), "seen again");
    expect_equal(DosUnsetExceptionHandler(&newer.registration), NO_ERROR,
                 "unset b");
  });
}

// The line of a raise names the report's number and its first parameter,
// which a signal report holds the signal in, and the same for any report.
TYPED_TEST_P(PlatformContract, RaiseLineNamesTheNumberAndFirstParameter) {
  contract::in_child([] {
    TypeParam::start({});
    auto dismissing = handler('a', XCPT_CONTINUE_EXECUTION);
    expect_equal(DosSetExceptionHandler(&dismissing.registration), NO_ERROR,
                 "set");
    EXCEPTIONREPORTRECORD signal{};
    signal.ExceptionNum = XCPT_SIGNAL;
    signal.cParameters = 1;
    signal.ExceptionInfo[0] = XCPT_SIGNAL_INTR;
    EXCEPTIONREPORTRECORD other = contract::test_report();
    other.cParameters = 1;
    other.ExceptionInfo[0] = 7;
    const std::size_t mark = TypeParam::requests().size();
    DosRaiseException(&signal);
    DosRaiseException(&other);
    DosRaiseException(nullptr);
    expect_equal(contract::requests_since<TypeParam>(mark),
                 (std::vector<std::string>{
                     "DosRaiseException num=0xc0010003 signal=1 -> rc=0",
                     "DosRaiseException num=0xe0000001 signal=7 -> rc=0",
                     "DosRaiseException num=0x0 signal=0 -> rc=87"}),
                 "trace");
    expect_equal(DosUnsetExceptionHandler(&dismissing.registration), NO_ERROR,
                 "unset");
  });
}

// A handler may take itself off the chain while it handles a report: the
// ones below it still get the report.
TYPED_TEST_P(PlatformContract, HandlerThatUnsetsItselfPassesTheReportOn) {
  contract::in_child([] {
    TypeParam::start({});
    auto below = handler('a', XCPT_CONTINUE_EXECUTION);
    auto leaving = handler('b', XCPT_CONTINUE_SEARCH, true);
    DosSetExceptionHandler(&below.registration);
    DosSetExceptionHandler(&leaving.registration);
    EXCEPTIONREPORTRECORD report = contract::test_report();
    DosRaiseException(&report);
    expect_equal(contract::names_seen(), std::string("ba"), "seen");
    expect_equal(DosUnsetExceptionHandler(&leaving.registration),
                 ERROR_INVALID_PARAMETER, "b is gone already");
    expect_equal(DosUnsetExceptionHandler(&below.registration), NO_ERROR,
                 "unset a");
  });
}

// A registration must have a handler, since dispatch calls each one; one
// already on the chain, or none at all, is refused too.
TYPED_TEST_P(PlatformContract, ChainRefusesWhatItCannotDispatchTo) {
  contract::in_child([] {
    TypeParam::start({});
    EXCEPTIONREGISTRATIONRECORD no_handler{nullptr, nullptr};
    expect_equal(DosSetExceptionHandler(&no_handler), ERROR_INVALID_PARAMETER,
                 "null handler");
    expect_equal(DosSetExceptionHandler(nullptr), ERROR_INVALID_PARAMETER,
                 "null record");
    expect_equal(DosUnsetExceptionHandler(nullptr), ERROR_INVALID_PARAMETER,
                 "unset of a null record");
    auto once = handler('a', XCPT_CONTINUE_EXECUTION);
    expect_equal(DosSetExceptionHandler(&once.registration), NO_ERROR, "set");
    expect_equal(DosSetExceptionHandler(&once.registration),
                 ERROR_INVALID_PARAMETER, "set twice");
    expect_equal(DosUnsetExceptionHandler(&once.registration), NO_ERROR,
                 "unset");
    expect_equal(DosUnsetExceptionHandler(&once.registration),
                 ERROR_INVALID_PARAMETER, "unset twice");
  });
}

// Unwinding calls the handlers above the target with the caller's own
// report, marked as unwinding, and takes them off; the target stays.
TYPED_TEST_P(PlatformContract, UnwindMarksTheCallersReportAndRemovesAbove) {
  contract::in_child([] {
    TypeParam::start({});
    auto target = handler('a', XCPT_CONTINUE_EXECUTION);
    auto middle = handler('b', XCPT_CONTINUE_SEARCH);
    auto top = handler('c', XCPT_CONTINUE_SEARCH);
    DosSetExceptionHandler(&target.registration);
    DosSetExceptionHandler(&middle.registration);
    DosSetExceptionHandler(&top.registration);
    EXCEPTIONREPORTRECORD report = contract::test_report();
    int somewhere = 0;
    expect_equal(DosUnwindException(&target.registration, &somewhere, &report),
                 ERROR_INVALID_PARAMETER, "a target address");
    expect_equal(contract::names_seen(), std::string(), "nothing unwound");
    expect_equal(DosUnwindException(&target.registration, nullptr, &report),
                 NO_ERROR, "unwind");
    expect_equal(contract::names_seen(), std::string("cb"), "unwound");
    expect_equal(report.fHandlerFlags & EH_UNWINDING, EH_UNWINDING,
                 "the caller's report is marked");
    expect_equal(contract::seen.front().flags & EH_UNWINDING, EH_UNWINDING,
                 "the handlers saw the mark");
    expect_equal(DosUnsetExceptionHandler(&middle.registration),
                 ERROR_INVALID_PARAMETER, "b is off the chain");
    expect_equal(DosUnwindException(&top.registration, nullptr, &report),
                 ERROR_INVALID_PARAMETER, "target not on the chain");
    contract::seen.clear();
    EXCEPTIONREPORTRECORD fresh = contract::test_report();
    DosRaiseException(&fresh);
    expect_equal(contract::names_seen(), std::string("a"), "a stays");
    DosUnsetExceptionHandler(&target.registration);
  });
}

// Unwinding to no target takes the whole chain off, and each handler sees
// the report marked as an unwind of the whole chain.
TYPED_TEST_P(PlatformContract, WholeChainUnwindMarksExitUnwind) {
  contract::in_child([] {
    TypeParam::start({});
    auto older = handler('a', XCPT_CONTINUE_SEARCH);
    auto newer = handler('b', XCPT_CONTINUE_SEARCH);
    DosSetExceptionHandler(&older.registration);
    DosSetExceptionHandler(&newer.registration);
    EXCEPTIONREPORTRECORD report = contract::test_report();
    expect_equal(DosUnwindException(nullptr, nullptr, &report), NO_ERROR,
                 "unwind");
    expect_equal(contract::names_seen(), std::string("ba"), "unwound");
    constexpr ULONG kMarks = EH_UNWINDING | EH_EXIT_UNWIND;
    for (const contract::Seen& each : contract::seen) {
      expect_equal(each.flags & kMarks, kMarks,
                   std::string("marks ") + each.name + " saw");
    }
    expect_equal(DosUnsetExceptionHandler(&older.registration),
                 ERROR_INVALID_PARAMETER, "the chain is empty");
  });
}
