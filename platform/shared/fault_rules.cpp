// SPDX-License-Identifier: MIT
#include "platform/shared/fault_rules.h"

const FaultRule* fault_rule_for(std::span<const FaultRule> rules,
                                Service service, ULONG call) {
  const FaultRule* every_call = nullptr;
  for (const FaultRule& rule : rules) {
    if (rule.service != service) {
      continue;
    }
    if (rule.call == call) {
      return &rule;
    }
    if (rule.call == 0) {
      every_call = &rule;
    }
  }
  return every_call;
}
