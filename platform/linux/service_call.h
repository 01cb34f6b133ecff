// SPDX-License-Identifier: MIT
// What every service does around its own work: count the call, answer it
// with an injected failure when PIOPORT_FAIL says so, trace it.
#pragma once

#include <string>

#include "platform/linux/platform_state.h"
#include "platform/linux/service.h"
#include "platform/os2.h"

// What the fault rules say of a call: whether one of them answers it, and
// with which return code.
struct InjectedFailure {
  bool injected;
  APIRET rc;
};

// Counts the call against the fault rules.
InjectedFailure injected_failure_by_rule(Service service);

// Starts the platform on the first call and returns true, with *rc set,
// when an injected failure answers the call instead. Calls are counted only
// when there are fault rules, the one thing that reads the counts; inline
// because every request comes through here. The rule's answer comes back by
// value and *rc is only stored to, so that the caller's return code can stay
// in a register (see trace_request).
inline bool injected_failure(Service service, APIRET* rc) {
  if (platform().settings.faults.empty()) {
    return false;
  }
  const InjectedFailure answer = injected_failure_by_rule(service);
  if (answer.injected) {
    *rc = answer.rc;
  }
  return answer.injected;
}

// True when PIOPORT_TRACE names a trace file.
inline bool tracing() { return platform().trace_descriptor >= 0; }

// Writes one line to the trace in a single write.
void trace_line(const std::string& line);

namespace service_call_detail {
template <typename MakeLine>
[[gnu::noinline, gnu::cold]] void trace_built(MakeLine make_line) {
  trace_line(make_line());
}
}  // namespace service_call_detail

// Traces a request, if there is a trace: make_line builds its line only
// then, so that an untraced request costs no text. The line is built out of
// line from a lambda that captures by value ([=]): the service's own frame
// then holds no string and lends out no address, and so needs none of the
// stack-protector checks that the hardened build would put in every
// service, several of which every command calls.
template <typename MakeLine>
void trace_request(MakeLine make_line) {
  if (tracing()) {
    service_call_detail::trace_built(make_line);
  }
}
