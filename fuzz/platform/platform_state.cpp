// SPDX-License-Identifier: MIT
// The run under way: its start and end, the rules' checks and the driver's
// decisions.
#include <cstdio>
#include <cstdlib>

#include "fuzz/platform/fuzz_run.h"

namespace {

FuzzRun run;

}  // namespace

FuzzRun& current_run() { return run; }

void check(bool kept, const char* rule) {
  if (!kept && run.script.check_rules) {
    fuzz_fault(rule);
  }
}

std::uint8_t decision() {
  if (run.decisions_used >= run.script.decisions_size) {
    return 0;
  }
  return run.script.decisions[run.decisions_used++];
}

StandardHandleKind handle_kind_from_byte(std::uint8_t byte) {
  return static_cast<StandardHandleKind>(byte % 4);
}

void fuzz_platform_begin(const FuzzScript& next) {
  run = FuzzRun{};
  run.script = next;
  // The envelope holds on to the run's own copy of the rules.
  envelope_watch(&run.envelope, run.script.faults, run.script.record_requests);
  if (transfer_area_held() || handlers_registered()) {
    fuzz_fault("the last run left memory or an exception handler behind");
  }
}

FuzzScript& fuzz_script() { return run.script; }

const FuzzRecord& fuzz_record() { return run.record; }

void fuzz_platform_end() {
  if (handlers_registered()) {
    fuzz_fault("an exception handler is still registered");
  }
  if (transfer_area_held()) {
    fuzz_fault("the transfer area was not released");
  }
}

void fuzz_fault(const char* what) {
  std::fprintf(stderr, "fuzz platform: %s\n", what);
  std::abort();
}
