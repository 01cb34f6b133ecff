// SPDX-License-Identifier: MIT
// The platform contract's rows for the request envelope every service goes
// through: the fault rules and the trace.
#pragma once

#include "tests/contract/contract_rows.h"

// An injected failure answers the call it names, with its return code and
// zero outputs, does nothing else, and shows in the trace as the call's
// own line; a rule without a call number answers every call.
TYPED_TEST_P(PlatformContract, InjectedFailureAnswersTheCallItNames) {
  contract::in_child([] {
    TypeParam::start({{Service::DosRead, 2, ERROR_ACCESS_DENIED},
                      {Service::DosSetFilePtr, 0, ERROR_SEEK_ON_DEVICE}});
    const HFILE in = TypeParam::readable(HandleKind::file, "ab");
    const std::size_t mark = TypeParam::requests().size();
    char byte = 0;
    ULONG count = 77;
    DosRead(in, &byte, 1, &count);
    expect_equal(byte, 'a', "first read");
    expect_equal(DosRead(in, &byte, 1, &count), ERROR_ACCESS_DENIED,
                 "second read");
    expect_equal(count, 0U, "count of the failed read");
    DosRead(in, &byte, 1, &count);
    expect_equal(byte, 'b', "the failed read took nothing");
    ULONG position = 77;
    expect_equal(DosSetFilePtr(in, 0, FILE_BEGIN, &position),
                 ERROR_SEEK_ON_DEVICE, "every call");
    const std::string h = std::to_string(in);
    expect_equal(contract::requests_since<TypeParam>(mark),
                 (std::vector<std::string>{
                     "DosRead h=" + h + " n=1 -> rc=0 actual=1",
                     "DosRead h=" + h + " n=1 -> rc=5 actual=0",
                     "DosRead h=" + h + " n=1 -> rc=0 actual=1",
                     "DosSetFilePtr h=" + h + " offset=0 method=0 -> rc=132"}),
                 "trace");
  });
}

// A rule for one call answers that call even when a rule for every call of
// the same service comes first.
TYPED_TEST_P(PlatformContract, NumberedRuleWinsOverAnEveryCallRuleBeforeIt) {
  contract::in_child([] {
    TypeParam::start({{Service::DosRead, 0, ERROR_ACCESS_DENIED},
                      {Service::DosRead, 1, ERROR_READ_FAULT}});
    const HFILE in = TypeParam::readable(HandleKind::file, "ab");
    char byte = 0;
    ULONG count = 0;
    expect_equal(DosRead(in, &byte, 1, &count), ERROR_READ_FAULT,
                 "the numbered call");
    expect_equal(DosRead(in, &byte, 1, &count), ERROR_ACCESS_DENIED,
                 "every other call");
  });
}
