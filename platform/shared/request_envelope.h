// SPDX-License-Identifier: MIT
// What every service of every platform does around its own work: it counts
// the call, lets a fault rule answer the call instead of the work, and
// hands the request's line to the platform's trace. The host, the recorder
// and the fuzz platform each keep one RequestEnvelope and serve every
// request through serve_request.
#pragma once

#include <array>
#include <span>

#include "platform/os2.h"
#include "platform/shared/fault_rules.h"
#include "platform/shared/service_list.h"

struct RequestEnvelope {
  // The platform's own rules, which it keeps.
  std::span<const FaultRule> rules;
  // Calls of each service so far, for the rules that name a call.
  std::array<ULONG, kServiceCount> calls{};
  // Whether each request's line goes to the trace.
  bool traced = false;
};

// Counts this call of the service; the rule that answers it, or null.
const FaultRule* count_call(RequestEnvelope* envelope, Service service);

// Serves one request. work does the service's work and returns its code;
// line(rc) builds the request's line, and trace(make_line) writes the line
// that make_line() builds. A rule's answer leaves the outputs as they were.
template <typename Work, typename Line, typename Trace>
APIRET serve_request(RequestEnvelope* envelope, Service service, Work work,
                     Line line, Trace trace) {
  // Without rules and without a trace nothing reads the counts, so the
  // untraced host (the command path) skips counting. The recorder reads
  // them in its signal hooks and is always traced, so it counts every call.
  if (envelope->rules.empty() && !envelope->traced) {
    return work();
  }
  const FaultRule* rule = count_call(envelope, service);
  const APIRET rc = rule != nullptr ? rule->rc : work();
  if (envelope->traced) {
    trace([&] { return line(rc); });
  }
  return rc;
}
