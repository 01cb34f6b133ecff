// SPDX-License-Identifier: MIT
// The timed trace (PIOPORT_TRACE_TIME=1): each line starts with the seconds
// since the process started and is otherwise the untimed line, in the same
// order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"
#include "trace_lines.h"

namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;

constexpr std::size_t kDecimals = 6;

bool all_digits(std::string_view text) {
  return !text.empty() &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The microseconds of a line's stamp "S.SSSSSS ", with the line after it;
// none when the line does not start with one.
struct Stamped {
  std::int64_t micros;
  std::string line;
};

std::optional<Stamped> stamped(std::string_view line) {
  const std::size_t space = line.find(' ');
  const std::size_t point = line.find('.');
  if (space == std::string_view::npos || point == std::string_view::npos ||
      point + 1 + kDecimals != space || !all_digits(line.substr(0, point)) ||
      !all_digits(line.substr(point + 1, kDecimals))) {
    return std::nullopt;
  }
  const std::int64_t micros =
      std::stoll(std::string(line.substr(0, point))) * 1000000 +
      std::stoll(std::string(line.substr(point + 1, kDecimals)));
  return Stamped{micros, std::string(line.substr(space + 1))};
}

// Each line's stamp, in order; a line without one fails the test.
std::vector<Stamped> stamps_of(const Trace& trace) {
  std::vector<Stamped> lines;
  for (const std::string& line : trace) {
    std::optional<Stamped> parsed = stamped(line);
    EXPECT_TRUE(parsed.has_value()) << "no time stamp: " << line;
    if (parsed) {
      lines.push_back(*parsed);
    }
  }
  return lines;
}

struct TraceTimeRow {
  const char* name;
  const char* value;
  bool timed;

  friend void PrintTo(const TraceTimeRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class TraceTime : public testing::TestWithParam<TraceTimeRow> {};

// A session with every kind of command, an unknown one and a failed device
// write among them: stripped of its stamps, the trace is the untimed one,
// line for line.
TEST_P(TraceTime, LeavesTheLinesAndTheirOrderAsUntimed) {
  const TraceTimeRow& row = GetParam();
  const std::string input = "r\n1\n0\nx\n\n1\nq\n";
  const Setting failed_write{"PIOPORT_FAIL", "DosWrite#8=31"};
  Outcome untimed = run_program(from_file(input, {failed_write}));
  Outcome chosen = run_program(
      from_file(input, {failed_write, {"PIOPORT_TRACE_TIME", row.value}}));
  // The failed write leaves the device stream in error: its close fails.
  ASSERT_TRUE(exited_with(untimed, 1));
  ASSERT_TRUE(exited_with(chosen, 1));
  EXPECT_EQ(chosen.output, untimed.output);
  ASSERT_GT(untimed.trace.size(), 20u);
  Trace lines = chosen.trace;
  if (row.timed) {
    lines.clear();
    for (const Stamped& line : stamps_of(chosen.trace)) {
      lines.push_back(line.line);
    }
  }
  EXPECT_EQ(lines, untimed.trace);
}

INSTANTIATE_TEST_SUITE_P(, TraceTime,
                         testing::Values(TraceTimeRow{"One", "1", true},
                                         TraceTimeRow{"Zero", "0", false},
                                         TraceTimeRow{"Empty", "", false}),
                         RowName{});

// The stamps never decrease, none is later than the process's whole life
// as seen from here, and the wait for a command shows between the last
// line before the read and the read's own line.
TEST(TimedTrace, CountsFromTheStartAndShowsTheWaitForACommand) {
  if (!system_call_visible()) {
    GTEST_SKIP() << "this kernel does not show where a process waits";
  }
  ScratchDirectory scratch;
  Launch launch;
  launch.input = InputKind::pipe;
  launch.output = OutputKind::pipe;
  launch.settings = {{"PIOPORT_TRACE_TIME", "1"}};
  Child child;
  const steady_clock::time_point before_start = steady_clock::now();
  ASSERT_TRUE(child_start(launch, scratch.path, &child));
  ASSERT_TRUE(child_wait_for_output(&child, "command: "))
      << child.output_so_far;
  // Every line before the read is written by now.
  ASSERT_TRUE(child_wait_until_reading_input(&child));
  const steady_clock::time_point waiting = steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const steady_clock::time_point given = steady_clock::now();
  ASSERT_TRUE(child_give(&child, "1\n"));
  Outcome outcome = child_finish(&child, true);
  const steady_clock::time_point after_end = steady_clock::now();
  ASSERT_TRUE(exited_with(outcome, 0));

  std::vector<Stamped> lines = stamps_of(outcome.trace);
  ASSERT_EQ(lines.size(), outcome.trace.size());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_LE(lines[i - 1].micros, lines[i].micros)
        << outcome.trace[i - 1] << "\n"
        << outcome.trace[i];
  }
  const auto lifetime =
      std::chrono::duration_cast<microseconds>(after_end - before_start);
  EXPECT_LE(lines.back().micros, lifetime.count()) << outcome.trace.back();

  std::size_t read = 0;
  while (read < lines.size() && service_of(lines[read].line) != "DosRead") {
    ++read;
  }
  ASSERT_TRUE(read > 0 && read < lines.size());
  ASSERT_EQ(handle_of(lines[read].line), 0) << lines[read].line;
  // The stamps are cut to the microsecond: one may be short by up to one.
  const auto wait = std::chrono::duration_cast<microseconds>(given - waiting);
  EXPECT_GE(lines[read].micros - lines[read - 1].micros + 1, wait.count())
      << outcome.trace[read - 1] << "\n"
      << outcome.trace[read];
}

}  // namespace
