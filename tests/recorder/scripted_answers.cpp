// SPDX-License-Identifier: MIT
#include <utility>

#include "tests/recorder/recorder_state.h"

namespace recording {

void set_handle_type(HFILE handle, ULONG type) {
  HandleState& state = recorder().handles[handle];
  state.open = true;
  state.type = type;
}

void queue_read(HFILE handle, ReadAnswer answer) {
  recorder().handles[handle].reads.push_back(std::move(answer));
}

void queue_write(HFILE handle, WriteAnswer answer) {
  recorder().handles[handle].writes.push_back(answer);
}

std::vector<unsigned char> written(HFILE handle) {
  return recorder().handles[handle].written;
}

void fail_file_pointer(HFILE handle, APIRET rc) {
  recorder().handles[handle].file_pointer_rc = rc;
}

void register_device(const std::string& name) {
  recorder().devices.push_back(name);
}

void answer_path_info(const std::string& name, const std::string& full) {
  recorder().path_answers[name] = PathAnswer{NO_ERROR, full};
}

void fail_path_info(const std::string& name, APIRET rc) {
  recorder().path_answers[name] = PathAnswer{rc, ""};
}

void answer_open(const std::string& name, OpenAnswer answer) {
  recorder().open_answers[name] = answer;
}

void queue_open_rc(APIRET rc) { recorder().open_rcs.push_back(rc); }

void set_environment(const std::vector<std::string>& entries) {
  RecorderState& state = recorder();
  state.environment.clear();
  for (const std::string& entry : entries) {
    state.environment.insert(state.environment.end(), entry.begin(),
                             entry.end());
    state.environment.push_back('\0');
  }
  // An empty block still holds the zero that ends the list.
  if (entries.empty()) {
    state.environment.push_back('\0');
  }
  state.environment.push_back('\0');
  state.pib.pib_pchenv = state.environment.data();
}

}  // namespace recording
