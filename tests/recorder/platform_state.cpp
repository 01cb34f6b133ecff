// SPDX-License-Identifier: MIT
// The recorder's own state: the one RecorderState, with its envelope, and
// the reset that starts it afresh for each test.
#include <utility>

#include "tests/recorder/recorder_state.h"

namespace recording {

RecorderState& recorder() {
  static RecorderState state;
  return state;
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

}  // namespace recording
