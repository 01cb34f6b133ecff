// SPDX-License-Identifier: MIT
// What the rows of the platform contract (contract_suite.h) share: the
// typed suite itself, the child process each row runs in, and the handlers
// that record what they saw. A platform type P offers:
//
//   static void start(const std::vector<FaultRule>& faults);
//       In a fresh process, before its first request: the faults to inject.
//   static std::vector<std::string> requests();
//       Every request so far, one line each, in the trace's form.
//   static HFILE readable(HandleKind kind, const std::string& bytes);
//   static HFILE writable(HandleKind kind);
//   static std::string taken(HFILE handle, HandleKind kind);
//       A file or a pipe to read the bytes from, one to write to, and what
//       the writes left in it.
//   static void standard_handle(HFILE handle, ULONG type);
//       Makes standard handle 0, 1 or 2 a disk file, a character device or
//       a pipe.
//   [[noreturn]] static void end_process(void (*body)());
//       Runs body, which ends by DosExit, and ends the process with the
//       status that DosExit gave.
//   static void deliver_interrupt();
//       Where signals reach the platform at all: Ctrl+C arrives now and
//       goes through the chain before this returns.
//
// Each test runs in a child process of its own (tests/support/
// child_process.h), which starts the platform afresh and reports its
// failures to the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/shared/fault_rules.h"
#include "tests/support/child_process.h"

enum class HandleKind { file, pipe };

namespace contract {

inline void say(const std::string& text) { child_say(text + "\n"); }

// A failed expectation: the test fails with it.
inline void note(const std::string& finding) { say("!" + finding); }

template <typename Value>
void expect_equal(const Value& actual, const Value& expected,
                  const std::string& what) {
  if (!(actual == expected)) {
    note(what + ": " + testing::PrintToString(actual) + ", expected " +
         testing::PrintToString(expected));
  }
}

struct ChildLines {
  int status = -1;                // exit status, or -1 after a signal
  std::vector<std::string> said;  // what it said, failures left out
};

// Runs child in a process of its own; each failure it noted fails the test.
inline ChildLines in_child(const std::function<void()>& child) {
  const ChildEnd run = run_in_child(child);
  ChildLines end;
  std::size_t start = 0;
  for (std::size_t stop;
       (stop = run.said.find('\n', start)) != std::string::npos;
       start = stop + 1) {
    const std::string line = run.said.substr(start, stop - start);
    if (line.starts_with("!")) {
      ADD_FAILURE() << line.substr(1);
    } else {
      end.said.push_back(line);
    }
  }
  if (run.status) {
    end.status = *run.status;
  } else {
    ADD_FAILURE() << "the child ended by " << run.ended_by;
  }
  return end;
}

// The requests made since `mark` lines.
template <typename P>
std::vector<std::string> requests_since(std::size_t mark) {
  const std::vector<std::string> all = P::requests();
  return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
}

// ---- Handlers that record what they saw, for the chain's rows.

struct Seen {
  char name;
  ULONG number;
  ULONG flags;
};
inline std::vector<Seen> seen;

struct Handler {
  EXCEPTIONREGISTRATIONRECORD registration;
  char name;
  ULONG answer;
  bool unset_itself;
};

inline ULONG note_report(PEXCEPTIONREPORTRECORD report,
                         PEXCEPTIONREGISTRATIONRECORD registration,
                         PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  auto* handler = reinterpret_cast<Handler*>(registration);
  seen.push_back({handler->name, report->ExceptionNum, report->fHandlerFlags});
  if (handler->unset_itself) {
    DosUnsetExceptionHandler(registration);
  }
  return handler->answer;
}

inline Handler handler(char name, ULONG answer, bool unset_itself = false) {
  return {{nullptr, note_report}, name, answer, unset_itself};
}

inline std::string names_seen() {
  std::string names;
  for (const Seen& each : seen) {
    names += each.name;
  }
  return names;
}

// An exception that no test platform ends the process for: someone on the
// chain dismisses it in every row.
inline constexpr ULONG kTestException = 0xE0000001;

inline EXCEPTIONREPORTRECORD test_report() {
  EXCEPTIONREPORTRECORD report{};
  report.ExceptionNum = kTestException;
  return report;
}

}  // namespace contract

template <typename P>
class PlatformContract : public testing::Test {};

TYPED_TEST_SUITE_P(PlatformContract);

using contract::expect_equal;
using contract::handler;
