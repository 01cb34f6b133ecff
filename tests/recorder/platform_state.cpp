// SPDX-License-Identifier: MIT
#include "tests/recorder/recorder_state.h"

#include <algorithm>
#include <string_view>
#include <utility>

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

RecorderState& recorder() {
  static RecorderState state;
  return state;
}

void record(std::string line) { recorder().lines.push_back(std::move(line)); }

HandleState* known_handle(HFILE handle) {
  auto found = recorder().handles.find(handle);
  if (found == recorder().handles.end() || !found->second.open) {
    return nullptr;
  }
  return &found->second;
}

void reset() {
  RecorderState& state = recorder();
  // Memory stays: code under test may still hold a block from an earlier
  // test, and freeing it here would turn a leak into a dangling pointer.
  auto memory = std::move(state.memory);
  state = RecorderState{};
  state.memory = std::move(memory);
  for (HFILE console : {0u, 1u, 2u}) {
    set_handle_type(console, HANDTYPE_DEVICE);
  }
  set_environment({});
}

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
