// SPDX-License-Identifier: MIT
// The stamp that starts each line of a timed trace, from the clock's two
// readings to its text.
#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <string>

#include "platform/host/trace_stamp.h"
#include "tests/support/row_name.h"

namespace {

struct StampCase {
  const char* name;
  timespec started;
  timespec now;
  const char* stamp;

  friend void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }
};

class TraceStamp : public testing::TestWithParam<StampCase> {};

TEST_P(TraceStamp, IsTheSecondsSinceTheStartWithSixDecimalsAndASpace) {
  const StampCase& c = GetParam();
  char stamp[kTraceStampSize];
  const std::size_t size = trace_stamp(c.started, c.now, stamp);
  EXPECT_EQ(std::string(stamp, size), c.stamp);
}

INSTANTIATE_TEST_SUITE_P(
    , TraceStamp,
    testing::Values(
        StampCase{"AtTheStart", {5, 250}, {5, 250}, "0.000000 "},
        StampCase{"UnderAMicrosecondIsCut", {5, 0}, {5, 999}, "0.000000 "},
        StampCase{"OneMicrosecond", {5, 0}, {5, 1000}, "0.000001 "},
        StampCase{"JustUnderASecondIsCutNotRounded",
                  {0, 0},
                  {0, 999999999},
                  "0.999999 "},
        // The nanoseconds of now are fewer than those of the start.
        StampCase{"BorrowsFromTheSeconds",
                  {5, 900000000},
                  {7, 100153000},
                  "1.200153 "},
        StampCase{
            "BorrowsToZeroSeconds", {5, 999999000}, {6, 152000}, "0.000153 "},
        StampCase{"AYearOfSeconds",
                  {100, 0},
                  {100 + 31536000, 5000},
                  "31536000.000005 "},
        // The monotonic clock never goes back; were it read wrongly, the
        // stamp would still not be negative.
        StampCase{"NowBeforeTheStartIsZero", {9, 0}, {8, 0}, "0.000000 "}),
    RowName{});

}  // namespace
