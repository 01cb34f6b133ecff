// SPDX-License-Identifier: MIT
// What the platforms share, at the moments no service call shows: each
// service's own name, the chain as a signal finds it mid-change, and the
// handle limit of a test platform at the ends of its range.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/shared/exception_chain.h"
#include "platform/shared/handle_limit.h"
#include "platform/shared/service_list.h"
#include "tests/support/row_name.h"

namespace {

struct NameRow {
  const char* name;
  Service service;

  friend void PrintTo(const NameRow& row, std::ostream* out) {
    *out << row.name;
  }
};

class ServiceNames : public testing::TestWithParam<NameRow> {};

// The trace and PIOPORT_FAIL name a service by its table entry: a name
// swapped with another would fail the other service's calls.
TEST_P(ServiceNames, AreTheirOwnBothWays) {
  EXPECT_EQ(service_name(GetParam().service),
            std::string_view(GetParam().name));
  EXPECT_EQ(service_named(GetParam().name), GetParam().service);
}

INSTANTIATE_TEST_SUITE_P(
    EveryService, ServiceNames,
    testing::Values(
        NameRow{"DosOpen", Service::DosOpen},
        NameRow{"DosRead", Service::DosRead},
        NameRow{"DosWrite", Service::DosWrite},
        NameRow{"DosClose", Service::DosClose},
        NameRow{"DosQueryHType", Service::DosQueryHType},
        NameRow{"DosQueryPathInfo", Service::DosQueryPathInfo},
        NameRow{"DosSetFilePtr", Service::DosSetFilePtr},
        NameRow{"DosSetRelMaxFH", Service::DosSetRelMaxFH},
        NameRow{"DosAllocMem", Service::DosAllocMem},
        NameRow{"DosFreeMem", Service::DosFreeMem},
        NameRow{"DosSetExceptionHandler", Service::DosSetExceptionHandler},
        NameRow{"DosUnsetExceptionHandler", Service::DosUnsetExceptionHandler},
        NameRow{"DosUnwindException", Service::DosUnwindException},
        NameRow{"DosRaiseException", Service::DosRaiseException},
        NameRow{"DosSetSignalExceptionFocus",
                Service::DosSetSignalExceptionFocus},
        NameRow{"DosGetInfoBlocks", Service::DosGetInfoBlocks},
        NameRow{"DosExitList", Service::DosExitList}),
    RowName{});

ULONG note(PEXCEPTIONREPORTRECORD report,
           PEXCEPTIONREGISTRATIONRECORD registration, PCONTEXTRECORD context,
           PVOID dispatcher);

EXCEPTIONREGISTRATIONRECORD older{nullptr, note};
EXCEPTIONREGISTRATIONRECORD stale{nullptr, note};
EXCEPTIONREGISTRATIONRECORD newer{nullptr, note};
std::string handlers_met;

ULONG note(PEXCEPTIONREPORTRECORD /*report*/,
           PEXCEPTIONREGISTRATIONRECORD registration,
           PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  handlers_met += registration == &older   ? 'o'
                  : registration == &newer ? 'n'
                                           : 's';
  return XCPT_CONTINUE_SEARCH;
}

// A signal the moment a record becomes the newest dispatches through it to
// the older ones, never through a link left from before.
TEST(ChainSet, LinksTheRecordBeforeASignalCanSeeIt) {
  TIB tib{};
  ASSERT_EQ(chain_set(&tib, &older), NO_ERROR);
  // The newer record still holds a link from an earlier use.
  newer.prev_structure = &stale;
  handlers_met.clear();
  chain_newest_changed = [](TIB* changed) {
    EXCEPTIONREPORTRECORD report{};
    chain_dispatch(changed, &report);
  };
  EXPECT_EQ(chain_set(&tib, &newer), NO_ERROR);
  chain_newest_changed = nullptr;
  EXPECT_EQ(handlers_met, "no") << "what a signal at the change met";
}

struct LimitRow {
  const char* name;
  ULONG limit;
  LONG change;
  ULONG lowest;
  ULONG moved;

  friend void PrintTo(const LimitRow& row, std::ostream* out) {
    *out << row.name;
  }
};

class HandleLimit : public testing::TestWithParam<LimitRow> {};

// The limit moves by the change, but never below the open handles, and a
// raise past the largest limit there is stops there instead of wrapping.
TEST_P(HandleLimit, MovesWithinItsRange) {
  const LimitRow& row = GetParam();
  EXPECT_EQ(moved_handle_limit(row.limit, row.change, row.lowest), row.moved);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HandleLimit,
    testing::Values(
        LimitRow{"Raised", kFirstHandleLimit, 5, 3, 25},
        LimitRow{"Lowered", kFirstHandleLimit, -5, 3, 15},
        LimitRow{"LoweredToTheOpenHandles", kFirstHandleLimit, INT32_MIN, 4, 4},
        LimitRow{"RaisedToTheLargest", 0xFFFFFFF0, INT32_MAX, 4, 0xFFFFFFFF},
        LimitRow{"LargestKept", 0xFFFFFFFF, 1, 4, 0xFFFFFFFF}),
    RowName{});

}  // namespace
