// SPDX-License-Identifier: MIT
// The trace file of PIOPORT_TRACE: one line per request.
#include "platform/linux/host.h"

#include <sys/uio.h>
#include <unistd.h>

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
