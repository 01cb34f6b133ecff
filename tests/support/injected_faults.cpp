// SPDX-License-Identifier: MIT
#include "tests/support/recorder_state.h"

namespace recording {
namespace {

std::size_t index_of(Service service) {
  return static_cast<std::size_t>(service);
}

}  // namespace

void fail_call(Service service, unsigned call_number, APIRET rc) {
  recorder().failing_calls[index_of(service)][call_number] = rc;
}

void fail_every_call(Service service, APIRET rc) {
  recorder().failing_always[index_of(service)] = rc;
}

std::optional<APIRET> injected_fault(Service service) {
  RecorderState& state = recorder();
  const std::size_t index = index_of(service);
  const unsigned call_number = ++state.calls[index];
  const auto& failing = state.failing_calls[index];
  if (auto found = failing.find(call_number); found != failing.end()) {
    return found->second;
  }
  return state.failing_always[index];
}

}  // namespace recording
