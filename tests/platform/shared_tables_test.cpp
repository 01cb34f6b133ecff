// SPDX-License-Identifier: MIT
// What the platforms share, at the moments no service call shows: each
// service's own name, the chain as a signal finds it mid-change, and the
// handle limit of a test platform at the ends of its range, and what the
// request envelope does around a request's work.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/shared/exception_chain.h"
#include "platform/shared/handle_limit.h"
#include "platform/shared/request_envelope.h"
#include "platform/shared/service_list.h"
#include "platform/shared/signal_focus.h"
#include "platform/shared/signal_since_registration.h"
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

struct FocusRow {
  const char* name;
  ULONG count;
  BOOL32 flag;
  ULONG after;

  friend void PrintTo(const FocusRow& row, std::ostream* out) {
    *out << row.name;
  }
};

class SignalFocus : public testing::TestWithParam<FocusRow> {};

// Each set counts one more; an unset one less, never below none.
TEST_P(SignalFocus, CountsWithoutWrapping) {
  ULONG count = GetParam().count;
  ULONG times = 77;
  EXPECT_EQ(signal_focus_change(&count, GetParam().flag, &times), NO_ERROR);
  EXPECT_EQ(count, GetParam().after);
  EXPECT_EQ(times, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalFocus,
    testing::Values(FocusRow{"SetFromNone", 0, SIG_SETFOCUS, 1},
                    FocusRow{"UnsetWithoutASet", 0, SIG_UNSETFOCUS, 0},
                    FocusRow{"UnsetOfTheLast", 1, SIG_UNSETFOCUS, 0},
                    FocusRow{"SetAfterTwo", 2, SIG_SETFOCUS, 3}),
    RowName{});

struct RegistrationRow {
  const char* name;
  bool refused;
  std::sig_atomic_t dismissed_before;
  std::sig_atomic_t dismissed_after;

  friend void PrintTo(const RegistrationRow& row, std::ostream* out) {
    *out << row.name;
  }
};

class RegistrationAfresh : public testing::TestWithParam<RegistrationRow> {};

// A registration starts afresh: a signal dismissed before it keeps no read
// after it from waiting. A refused one changes nothing: it keeps a signal
// dismissed before it, and marks none where none was.
TEST_P(RegistrationAfresh, StartsAfreshOnlyWhenTaken) {
  TIB tib{};
  EXCEPTIONREGISTRATIONRECORD record{nullptr, note};
  volatile std::sig_atomic_t dismissed = GetParam().dismissed_before;
  // A record without a handler is refused.
  EXCEPTIONREGISTRATIONRECORD refused{nullptr, nullptr};
  EXPECT_EQ(
      register_handler_afresh(&tib, GetParam().refused ? &refused : &record,
                              &dismissed, nullptr),
      GetParam().refused ? ERROR_INVALID_PARAMETER : NO_ERROR);
  EXPECT_EQ(dismissed, GetParam().dismissed_after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegistrationAfresh,
    testing::Values(RegistrationRow{"TakenAfterADismissal", false, 1, 0},
                    RegistrationRow{"TakenWithNone", false, 0, 0},
                    RegistrationRow{"RefusedAfterADismissal", true, 1, 1},
                    RegistrationRow{"RefusedWithNone", true, 0, 0}),
    RowName{});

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

struct EnvelopeRow {
  const char* name;
  bool with_rule;
  bool traced;
  APIRET rc;      // of the request
  bool worked;    // the work ran
  ULONG counted;  // calls counted
  int lines;      // lines given to the trace

  friend void PrintTo(const EnvelopeRow& row, std::ostream* out) {
    *out << row.name;
  }
};

class Envelope : public testing::TestWithParam<EnvelopeRow> {};

int envelope_lines = 0;
void count_line(const RequestRecord& /*request*/) { ++envelope_lines; }

// A rule answers its call in place of the work whether or not the request
// is traced; a request is counted when a rule or the trace may ask, and
// its line goes to the trace only when traced.
TEST_P(Envelope, AnswersCountsAndTracesAsItsRulesAndTraceSay) {
  const EnvelopeRow& row = GetParam();
  const FaultRule rules[] = {{Service::DosWrite, 1, ERROR_ACCESS_DENIED}};
  RequestEnvelope envelope{};
  envelope_watch(&envelope,
                 row.with_rule ? std::span<const FaultRule>(rules)
                               : std::span<const FaultRule>(),
                 row.traced);
  envelope_lines = 0;
  bool worked = false;
  const APIRET rc = serve_request(
      &envelope, Service::DosWrite,
      [&] {
        worked = true;
        return NO_ERROR;
      },
      [](APIRET code) { return request_text::unset_exception_handler(code); },
      count_line);
  EXPECT_EQ(rc, row.rc);
  EXPECT_EQ(worked, row.worked);
  EXPECT_EQ(envelope.calls[static_cast<std::size_t>(Service::DosWrite)],
            row.counted);
  EXPECT_EQ(envelope_lines, row.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Envelope,
    testing::Values(EnvelopeRow{"Plain", false, false, NO_ERROR, true, 0, 0},
                    EnvelopeRow{"Traced", false, true, NO_ERROR, true, 1, 1},
                    EnvelopeRow{"RuleUntraced", true, false,
                                ERROR_ACCESS_DENIED, false, 1, 0},
                    EnvelopeRow{"RuleTraced", true, true, ERROR_ACCESS_DENIED,
                                false, 1, 1}),
    RowName{});

}  // namespace
