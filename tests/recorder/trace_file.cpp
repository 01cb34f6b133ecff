// SPDX-License-Identifier: MIT
// The trace: where the host writes a line to its trace file, the recorder
// keeps it for the test to read back.
#include <algorithm>
#include <string_view>
#include <utility>

#include "tests/recorder/recorder_state.h"

namespace recording {
namespace {

constexpr std::string_view kExceptionServices[] = {
    "DosSetExceptionHandler ", "DosUnsetExceptionHandler ",
    "DosUnwindException ", "DosRaiseException "};

bool is_exception_service(const std::string& line) {
  return std::any_of(
      std::begin(kExceptionServices), std::end(kExceptionServices),
      [&](std::string_view name) { return line.starts_with(name); });
}

}  // namespace

void record(std::string line) { recorder().lines.push_back(std::move(line)); }

const std::vector<std::string>& requests() { return recorder().lines; }

std::vector<std::string> file_requests() {
  std::vector<std::string> lines;
  for (const std::string& line : recorder().lines) {
    if (!is_exception_service(line)) {
      lines.push_back(line);
    }
  }
  return lines;
}

void forget_requests() { recorder().lines.clear(); }

}  // namespace recording
