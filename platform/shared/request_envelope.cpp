// SPDX-License-Identifier: MIT
#include "platform/shared/request_envelope.h"

const FaultRule* count_call(RequestEnvelope* envelope, Service service) {
  if (envelope->start != nullptr) {
    envelope->start();
  }
  const ULONG call = ++envelope->calls[static_cast<std::size_t>(service)];
  return fault_rule_for(envelope->rules, service, call);
}

void envelope_watch(RequestEnvelope* envelope, std::span<const FaultRule> rules,
                    bool traced) {
  envelope->start = nullptr;
  envelope->rules = rules;
  envelope->traced = traced;
  envelope->watched = !rules.empty() || traced;
}
