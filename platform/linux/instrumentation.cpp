// SPDX-License-Identifier: MIT
// The instrumentation every service goes through: the fault rules and the
// trace.
#include "platform/linux/host.h"

#include <sys/uio.h>
#include <unistd.h>

namespace {

// Kept out of line: the usual request has no rule to look up.
[[gnu::noinline]] bool injected_failure_by_rule(PlatformState& state,
                                                Service service, APIRET* rc) {
  if (state.out_of_memory) {
    *rc = ERROR_NOT_ENOUGH_MEMORY;
    return true;
  }
  const ULONG call = ++state.calls[static_cast<std::size_t>(service)];
  const FaultRule* rule = fault_rule_for(state.settings.faults, service, call);
  if (rule == nullptr) {
    return false;
  }
  *rc = rule->rc;
  return true;
}

}  // namespace

bool injected_failure(Service service, APIRET* rc) {
  PlatformState& state = platform();
  // Calls are counted only when there are fault rules, the one thing that
  // reads the counts.
  if (state.settings.faults.empty() && !state.out_of_memory) {
    return false;
  }
  return injected_failure_by_rule(state, service, rc);
}

bool tracing() { return platform().trace_descriptor >= 0; }

bool instrumented() { return platform().instrumented; }

namespace {

// One writev, so that the line and its end arrive together and nothing
// has to be allocated to join them. Only a traced request gets here.
void write_trace(const char* text, std::size_t size) {
  const int descriptor = platform().trace_descriptor;
  char line_end[] = "\n";
  iovec pieces[] = {{const_cast<char*>(text), size}, {line_end, 1}};
  // The trace is a witness, not a request: a failed write changes nothing.
  ssize_t ignored = writev(descriptor, pieces, 2);
  (void)ignored;
}

}  // namespace

void trace_line(const std::string& line) {
  write_trace(line.data(), line.size());
}

void trace_line_lost() {
  static constexpr char kLost[] = "(no memory for this request's line)";
  write_trace(kLost, sizeof kLost - 1);
}
