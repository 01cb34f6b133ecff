// SPDX-License-Identifier: MIT
// The trace: where the host writes a line to its trace file, the fuzz
// platform keeps it in the run's record, when the script asks for lines.
#include <utility>

#include "fuzz/platform/fuzz_run.h"

void trace_line(std::string line) {
  current_run().record.requests.push_back(std::move(line));
}
