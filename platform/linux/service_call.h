// SPDX-License-Identifier: MIT
// What every service does around its own work: count the call, answer it
// with an injected failure when PIOPORT_FAIL says so, trace it.
#pragma once

#include <string>

#include "platform/linux/platform_state.h"
#include "platform/linux/service.h"
#include "platform/linux/signal_focus.h"
#include "platform/os2.h"

// Counts the call against the fault rules and returns true, with *rc set,
// when one of them answers it instead.
bool injected_failure_by_rule(Service service, APIRET* rc);

// Starts the platform on the first call and returns true, with *rc set,
// when an injected failure answers the call instead. Calls are counted only
// when there are fault rules, the one thing that reads the counts; inline
// because every request comes through here.
inline bool injected_failure(Service service, APIRET* rc) {
  if (platform().settings.faults.empty()) {
    return false;
  }
  return injected_failure_by_rule(service, rc);
}

// True when PIOPORT_TRACE names a trace file.
inline bool tracing() { return platform().trace_descriptor >= 0; }

// Writes one line to the trace in a single write.
void trace_line(const std::string& line);

// Traces a request, if there is a trace: make_line builds its line only
// then, so that an untraced request costs no text. The line is built on the
// heap, so a signal that would end the process (and trace its exit routine)
// waits until it is written.
template <typename MakeLine>
void trace_request(MakeLine make_line) {
  if (tracing()) {
    sigset_t before;
    hold_focus_signals(&before);
    trace_line(make_line());
    release_focus_signals(&before);
  }
}
