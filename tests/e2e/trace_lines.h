// SPDX-License-Identifier: MIT
// Reading the trace of platform requests that PIOPORT_TRACE asks for, one
// line per request:
//   DosRead h=0 n=4096 -> rc=0 actual=2
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using Trace = std::vector<std::string>;

// The trace without the exception-handler bracketing that every stream
// operation adds (DosSetExceptionHandler, DosUnsetExceptionHandler,
// DosRaiseException, DosUnwindException), leaving the requests that do the
// work.
Trace without_exception_handling(const Trace& trace);

// The service a line names: its first word.
std::string service_of(std::string_view line);

// The handle a request was made on (its first argument h=N), or -1.
long handle_of(std::string_view line);

// The return code after "-> rc=", or -1 when the line has none.
long return_code_of(std::string_view line);

// The handle that the successful DosOpen of the port device returned, or -1.
long device_handle(const Trace& trace);

// The requests made on handle, in order, limited to the services named
// (all of them when services is empty).
Trace requests_on(const Trace& trace, long handle,
                  const std::vector<std::string>& services = {});

// Lines from the first one that names service (itself included), or none.
Trace from_first(const Trace& trace, std::string_view service);

// A pattern matches a line when they are equal, except that each '*' in the
// pattern stands for any run of characters and "{dev}" for the device
// handle.
bool line_matches(std::string_view pattern, std::string_view line,
                  long device = -1);

// Each line against the pattern in the same place; the failure message shows
// both lists.
testing::AssertionResult lines_match(const std::vector<std::string>& patterns,
                                     const Trace& lines, long device = -1);
