// SPDX-License-Identifier: MIT
// What every implementation of platform/os2.h must do alike, the host and
// the test platforms: one typed suite, instantiated once per platform in a
// program that links only that platform (what the platform type offers:
// contract_rows.h). Its rows by the map of services, one header each.
#pragma once

#include "tests/contract/contract_exceptions.h"
#include "tests/contract/contract_files.h"
#include "tests/contract/contract_memory.h"
#include "tests/contract/contract_names.h"
#include "tests/contract/contract_process.h"
#include "tests/contract/contract_signals.h"
#include "tests/contract/contract_trace.h"

REGISTER_TYPED_TEST_SUITE_P(
    PlatformContract, StandardHandlesReportTheirType,
    ClosedStandardHandleAnswersInvalidHandle, ReadWriteAndCloseOnAFileAndAPipe,
    FilePointerMovesBackButNotBeforeTheStart,
    HandleLimitMovesByTheRequestedChange, HandleLimitStaysAboveTheOpenHandles,
    DeviceNameExpandsAndOpens, MemoryWithAnAccessIsUsableAndFreedOnce,
    ChainDispatchesNewestFirstUntilDismissed,
    RaiseLineNamesTheNumberAndFirstParameter,
    HandlerThatUnsetsItselfPassesTheReportOn,
    ChainRefusesWhatItCannotDispatchTo,
    UnwindMarksTheCallersReportAndRemovesAbove, WholeChainUnwindMarksExitUnwind,
    SignalFocusCountsEachSetAndUnset, DismissedSignalKeepsReadsFromWaiting,
    DismissedSignalLeavesAFileReadToRead,
    ExitListRunsInOrderOnceAndKeepsTheFirstStatus,
    EndRunsWholeAndReportsARoutinesFailure, InfoBlocksHoldTheChainAndTheProcess,
    InjectedFailureAnswersTheCallItNames,
    NumberedRuleWinsOverAnEveryCallRuleBeforeIt);
