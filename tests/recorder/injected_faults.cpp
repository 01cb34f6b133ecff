// SPDX-License-Identifier: MIT
#include <algorithm>

#include "platform/shared/fault_rules.h"
#include "tests/recorder/recorder_state.h"

namespace recording {
namespace {

void add_rule(const FaultRule& rule) {
  std::vector<FaultRule>& faults = recorder().faults;
  std::erase_if(faults, [&](const FaultRule& old) {
    return old.service == rule.service && old.call == rule.call;
  });
  faults.push_back(rule);
  envelope_watch(&recorder().envelope, faults, true);
}

}  // namespace

void fail_call(Service service, unsigned call_number, APIRET rc) {
  add_rule({service, call_number, rc});
}

void fail_every_call(Service service, APIRET rc) { add_rule({service, 0, rc}); }

}  // namespace recording
