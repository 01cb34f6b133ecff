// SPDX-License-Identifier: MIT
// One failure injected into each platform request of a short session in
// turn, the others left alone: whichever request fails, the program ends by
// itself with a status it documents, its sanitizers (in a sanitized build)
// find nothing, and what reached standard output is one of the console's
// transcripts, or the beginning of one.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "outcome_checks.h"
#include "tests/support/child_run.h"
#include "tests/support/row_name.h"
#include "tests/support/transcript_check.h"
#include "trace_lines.h"

namespace {

const std::vector<std::string> kCommands = {"r", "1", "0", "r", "q"};

std::string session_input() {
  std::string input;
  for (const std::string& command : kCommands) {
    input += command + "\n";
  }
  return input;
}

// The return codes injected into each service: one where codes behave
// alike; the open's retry after ERROR_TOO_MANY_OPEN_FILES is a path of its
// own.
std::vector<unsigned> codes_for(const std::string& service) {
  if (service == "DosOpen") {
    return {4, 110};
  }
  if (service == "DosAllocMem") {
    return {8};
  }
  return {5};
}

bool is_successful_transfer(const std::string& line) {
  return return_code_of(line) == 0 &&
         line.find(" actual=0") == std::string::npos;
}

// What the run's own trace says the driver answered: each successful read
// is a status (the emulated port's 0x7f), each successful write the byte of
// the next write command, since a failure on the device stream stops every
// later one.
TranscriptFacts facts_of(const Outcome& outcome) {
  TranscriptFacts facts;
  facts.output = outcome.output;
  facts.output_cut = true;
  facts.input_cut = true;
  facts.lines = kCommands;
  facts.exit_status = outcome.exit_status;
  facts.input_was_read = !requests_on(outcome.trace, 0, {"DosRead"}).empty();
  const long device = device_handle(outcome.trace);
  if (device < 0) {
    return facts;
  }
  std::vector<std::uint8_t> write_bytes;
  for (const std::string& command : kCommands) {
    if (command == "1" || command == "0") {
      write_bytes.push_back(command == "1" ? 0xFF : 0x00);
    }
  }
  for (const std::string& line : requests_on(outcome.trace, device)) {
    if (!is_successful_transfer(line)) {
      continue;
    }
    if (service_of(line) == "DosRead") {
      facts.statuses_read.push_back(0x7F);
    } else if (service_of(line) == "DosWrite" &&
               facts.bytes_written.size() < write_bytes.size()) {
      facts.bytes_written.push_back(write_bytes[facts.bytes_written.size()]);
    }
  }
  return facts;
}

// A registration that stays on the handler chain ends the process with
// status 1, whatever the session had reached.
bool ended_by_stuck_registration(const Outcome& outcome) {
  bool unset_failed = false;
  for (const std::string& line : outcome.trace) {
    if (service_of(line) == "DosUnsetExceptionHandler" &&
        return_code_of(line) != 0) {
      unset_failed = true;
    } else if (unset_failed && line == "DosExit action=1 result=1") {
      return true;
    }
  }
  return false;
}

testing::AssertionResult is_allowed_ending(const Outcome& outcome) {
  if (!outcome.finished) {
    return testing::AssertionFailure() << "still running at the time limit";
  }
  if (!outcome.exited) {
    return testing::AssertionFailure() << "ended by signal " << outcome.signal;
  }
  if (outcome.error.find("Sanitizer") != std::string::npos ||
      outcome.error.find("runtime error") != std::string::npos) {
    return testing::AssertionFailure() << "sanitizer report:\n"
                                       << outcome.error;
  }
  const int status = outcome.exit_status;
  if (status != 0 && status != 1 && status != 8) {
    return testing::AssertionFailure() << "exit status " << status;
  }
  if (status == 8) {
    return outcome.output.empty()
               ? testing::AssertionSuccess()
               : testing::AssertionFailure()
                     << "the command loop ran after start-up failed";
  }
  const bool stuck = ended_by_stuck_registration(outcome);
  // Even where the registration sticks inside the exit routine, after the
  // session had ended with 0.
  if (stuck && status != 1) {
    return testing::AssertionFailure()
           << "a stuck registration ended with status " << status;
  }
  TranscriptFacts facts = facts_of(outcome);
  const char* wrong = transcript_mismatch(facts);
  if (wrong != nullptr && stuck) {
    facts.exit_status = 0;
    wrong = transcript_mismatch(facts);
  }
  if (wrong != nullptr) {
    return testing::AssertionFailure() << wrong << ":\n" << outcome.output;
  }
  return testing::AssertionSuccess();
}

struct SweptInput {
  const char* name;
  InputKind kind;
};

void PrintTo(const SweptInput& input, std::ostream* out) { *out << input.name; }

class FaultSweep : public testing::TestWithParam<SweptInput> {};

TEST_P(FaultSweep, AnyOneFailedRequestEndsTheSessionAsTheRulesAllow) {
  Launch launch = from_file(session_input());
  launch.input = GetParam().kind;
  const Outcome clean = run_program(launch);
  ASSERT_TRUE(exited_with(clean, 0));
  ASSERT_FALSE(clean.trace.empty());

  std::map<std::string, unsigned> calls;
  for (const std::string& line : clean.trace) {
    const std::string service = service_of(line);
    const unsigned call = ++calls[service];
    if (service == "DosExit") {
      continue;  // It cannot fail.
    }
    for (unsigned code : codes_for(service)) {
      const std::string rule =
          service + "#" + std::to_string(call) + "=" + std::to_string(code);
      SCOPED_TRACE(rule + " (instead of: " + line + ")");
      Launch faulty = launch;
      faulty.settings.push_back({"PIOPORT_FAIL", rule});
      EXPECT_TRUE(is_allowed_ending(run_program(faulty)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, FaultSweep,
                         testing::Values(SweptInput{"File", InputKind::file},
                                         SweptInput{"Pipe", InputKind::pipe}),
                         RowName());

}  // namespace
