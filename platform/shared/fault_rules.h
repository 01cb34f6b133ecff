// SPDX-License-Identifier: MIT
// Injected failures: a rule tells a service to answer one of its calls, or
// every call, with a return code and to do nothing else. The host takes its
// rules from PIOPORT_FAIL and the fuzz platform from its script; both pick
// the rule for a call here, so that a rule means the same on each.
#pragma once

#include <span>

#include "platform/os2.h"
#include "platform/shared/service_list.h"

struct FaultRule {
  Service service;
  // Which call, counting from 1; 0 for every call.
  ULONG call;
  // Never NO_ERROR: a rule is a failure, and a service told to do nothing
  // else cannot report success.
  APIRET rc;
};

// The rule that answers the service's call-th call: one that names the call
// goes before one for every call. Null when no rule answers it.
const FaultRule* fault_rule_for(std::span<const FaultRule> rules,
                                Service service, ULONG call);
