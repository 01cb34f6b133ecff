// SPDX-License-Identifier: MIT
#include "platform/shared/exception_chain.h"

#include <atomic>

namespace {

PEXCEPTIONREGISTRATIONRECORD newest(const TIB* tib) {
  return static_cast<PEXCEPTIONREGISTRATIONRECORD>(tib->tib_pexchain);
}

// A signal handler that dispatches sees either the old or the new link,
// never a half-made change.
void store_link(PEXCEPTIONREGISTRATIONRECORD* link,
                PEXCEPTIONREGISTRATIONRECORD value) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  *link = value;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void store_newest(TIB* tib, PEXCEPTIONREGISTRATIONRECORD value) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tib->tib_pexchain = value;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (chain_newest_changed != nullptr) {
    chain_newest_changed(tib);
  }
}

bool chain_contains(const TIB* tib, const EXCEPTIONREGISTRATIONRECORD* record) {
  for (auto* link = newest(tib); link != nullptr; link = link->prev_structure) {
    if (link == record) {
      return true;
    }
  }
  return false;
}

}  // namespace

APIRET chain_set(TIB* tib, PEXCEPTIONREGISTRATIONRECORD record) {
  if (record == nullptr || record->ExceptionHandler == nullptr ||
      chain_contains(tib, record)) {
    return ERROR_INVALID_PARAMETER;
  }
  // Linked to the older records before it becomes visible: a signal that
  // dispatches the moment it is the newest must find them behind it.
  record->prev_structure = newest(tib);
  store_newest(tib, record);
  return NO_ERROR;
}

namespace {

// A record below the newest: the link above it skips it.
APIRET unset_below_newest(TIB* tib, PEXCEPTIONREGISTRATIONRECORD record) {
  for (auto* link = newest(tib); link != nullptr; link = link->prev_structure) {
    if (link->prev_structure == record) {
      store_link(&link->prev_structure, record->prev_structure);
      return NO_ERROR;
    }
  }
  return ERROR_INVALID_PARAMETER;
}

}  // namespace

// Records mostly come off in the order they went on: the newest needs no
// search.
APIRET chain_unset(TIB* tib, PEXCEPTIONREGISTRATIONRECORD record) {
  if (record == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (newest(tib) == record) {
    store_newest(tib, record->prev_structure);
    return NO_ERROR;
  }
  return unset_below_newest(tib, record);
}

bool chain_dispatch(TIB* tib, PEXCEPTIONREPORTRECORD report) {
  for (auto* link = newest(tib); link != nullptr;) {
    auto* older = link->prev_structure;
    if (link->ExceptionHandler(report, link, nullptr, nullptr) ==
        XCPT_CONTINUE_EXECUTION) {
      return true;
    }
    link = older;
  }
  return false;
}

APIRET chain_raise(TIB* tib, PEXCEPTIONREPORTRECORD report, bool* dismissed) {
  *dismissed = true;
  if (report == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  *dismissed = chain_dispatch(tib, report);
  return NO_ERROR;
}

APIRET chain_unwind(TIB* tib, PEXCEPTIONREGISTRATIONRECORD target,
                    PVOID target_ip, PEXCEPTIONREPORTRECORD report) {
  if (target_ip != nullptr ||
      (target != nullptr && !chain_contains(tib, target))) {
    return ERROR_INVALID_PARAMETER;
  }
  EXCEPTIONREPORTRECORD unwind{};
  unwind.ExceptionNum = XCPT_UNWIND;
  if (report == nullptr) {
    report = &unwind;
  }
  report->fHandlerFlags |= EH_UNWINDING;
  if (target == nullptr) {
    report->fHandlerFlags |= EH_EXIT_UNWIND;
  }
  while (newest(tib) != nullptr && newest(tib) != target) {
    auto* record = newest(tib);
    record->ExceptionHandler(report, record, nullptr, nullptr);
    // The handler may have unset itself already.
    chain_unset(tib, record);
  }
  return NO_ERROR;
}
