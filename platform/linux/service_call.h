// SPDX-License-Identifier: MIT
// What every service does around its own work: count the call, answer it
// with an injected failure when PIOPORT_FAIL says so, trace it.
#pragma once

#include <string>

#include "platform/linux/platform_state.h"
#include "platform/linux/signal_focus.h"
#include "platform/os2.h"
#include "platform/shared/service_list.h"

// Starts the platform on the first call and returns true, with *rc set,
// when an injected failure answers the call instead, or when the platform
// could not start for want of memory.
bool injected_failure(Service service, APIRET* rc);

// Runs a service's own host work, which may allocate (names, tables),
// and turns an allocation that fails into ERROR_NOT_ENOUGH_MEMORY, so that
// no exception leaves the platform. The work must leave nothing behind when
// it throws. Work on the way to start-up's first requests allocates
// without exceptions instead: a process short of memory may have no room
// to throw one.
template <typename Work>
APIRET host_work(Work work) noexcept {
  try {
    return work();
  } catch (...) {
    // The host's work throws only when it cannot allocate.
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// True when PIOPORT_TRACE names a trace file.
bool tracing();

// Writes one line to the trace in a single write.
void trace_line(const std::string& line);
// Stands in for a request whose line could not be built for want of
// memory, so that the trace still has one line per request.
void trace_line_lost();

// What every service is: the fault rules may answer the call instead of its
// work, the work runs as host work (an allocation that fails is
// ERROR_NOT_ENOUGH_MEMORY), and the outcome is traced. The work returns the
// return code and fills outputs of the service's own, which stay as they
// were (zero) when a rule answers; line builds the trace line from the code.
template <typename Work, typename Line>
APIRET serve(Service service, Work work, Line line) noexcept;

// Traces a request, if there is a trace: make_line builds its line only
// then, so that an untraced request costs no text. The line is built on the
// heap, so a signal that would end the process (and trace its exit routine)
// waits until it is written.
template <typename MakeLine>
void trace_request(MakeLine make_line) noexcept {
  if (tracing()) {
    sigset_t before;
    hold_focus_signals(&before);
    try {
      trace_line(make_line());
    } catch (...) {
      trace_line_lost();
    }
    release_focus_signals(&before);
  }
}

template <typename Work, typename Line>
APIRET serve(Service service, Work work, Line line) noexcept {
  APIRET rc = NO_ERROR;
  if (!injected_failure(service, &rc)) {
    rc = host_work(work);
  }
  trace_request([&] { return line(rc); });
  return rc;
}
