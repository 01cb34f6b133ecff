// SPDX-License-Identifier: MIT
#include "platform/linux/service_call.h"

#include <unistd.h>

#include "platform/linux/platform_state.h"

InjectedFailure injected_failure_by_rule(Service service) {
  PlatformState& state = platform();
  ULONG call = ++state.calls[static_cast<std::size_t>(service)];
  const FaultRule* every_call = nullptr;
  for (const FaultRule& rule : state.settings.faults) {
    if (rule.service != service) {
      continue;
    }
    if (rule.call == call) {
      return {true, rule.rc};
    }
    if (rule.call == 0) {
      every_call = &rule;
    }
  }
  if (every_call != nullptr) {
    return {true, every_call->rc};
  }
  return {false, NO_ERROR};
}

void trace_line(const std::string& line) {
  int descriptor = platform().trace_descriptor;
  if (descriptor < 0) {
    return;
  }
  std::string text = line + "\n";
  // The trace is a witness, not a request: a failed write changes nothing.
  ssize_t ignored = write(descriptor, text.data(), text.size());
  (void)ignored;
}
