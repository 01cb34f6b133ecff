// SPDX-License-Identifier: MIT
// What every service of every platform does around its own work: it counts
// the call, lets a fault rule answer the call instead of the work, and
// hands the request's line to the platform's trace. The host, the recorder
// and the fuzz platform each keep one RequestEnvelope and serve every
// request through serve_request.
#pragma once

#include <array>
#include <new>
#include <span>

#include "platform/os2.h"
#include "platform/shared/fault_rules.h"
#include "platform/shared/request_text.h"
#include "platform/shared/service_list.h"

struct RequestEnvelope {
  // The platform's own rules, which it keeps.
  std::span<const FaultRule> rules;
  // Calls of each service so far, for the rules that name a call.
  std::array<ULONG, kServiceCount> calls{};
  // Whether each request's line goes to the trace.
  bool traced = false;
  // Whether a request needs anything besides its work: a rule that may
  // answer it, or its line; one test in place of two on every request. Set
  // with the rules and the trace, by envelope_watch.
  bool watched = false;
  // The traced request, while its line is written. Kept here rather than
  // in the service's frame: an object there whose address the trace takes
  // is one the hardened build checks on every call of the service, traced
  // or not. It is made in its place, as an assignment would make it in the
  // frame first and copy it. One record serves: a request made before the
  // line is written (by the exit routines of a process that a signal ends)
  // never returns to it.
  RequestRecord request{};
  // Set on a platform that starts at its first request (the host), whose
  // envelope is watched until then: the first request's count calls it,
  // and the start gives the envelope its rules (envelope_watch clears it).
  // So a request after the start tests only whether it is watched.
  void (*start)() = nullptr;
};

// Gives the envelope its rules and says whether each request is traced:
// the platform's start is over.
void envelope_watch(RequestEnvelope* envelope, std::span<const FaultRule> rules,
                    bool traced);

// Starts the platform when it has not started (RequestEnvelope::start),
// then counts this call of the service; the rule that answers it, or
// null.
const FaultRule* count_call(RequestEnvelope* envelope, Service service);

// Serves one request. work does the service's work and returns its code;
// line(rc) gives the request's record, and trace(record) writes its line.
// trace is a plain function, so that the making of the text stays out of
// every service. A rule's answer leaves the outputs as they were.
template <typename Work, typename Line>
APIRET serve_request(RequestEnvelope* envelope, Service service, Work work,
                     Line line, void (*trace)(const RequestRecord&)) {
  // Counted when a rule may read the count or the request is traced:
  // without either nothing reads the counts, so the untraced host (the
  // command path) skips counting. The recorder reads them in its signal
  // hooks and is always traced, so it counts every call.
  // The work is written once, so an unwatched request is its work and two
  // tests.
  const FaultRule* rule = nullptr;
  if (envelope->watched) {
    rule = count_call(envelope, service);
  }
  const APIRET rc = rule != nullptr ? rule->rc : work();
  if (envelope->traced) {
    ::new (&envelope->request) RequestRecord(line(rc));
    trace(envelope->request);
  }
  return rc;
}
