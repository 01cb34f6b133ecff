// SPDX-License-Identifier: MIT
// The thread's chain of exception handlers, newest first, and the dispatch
// of a report through it. Dispatch runs both from ordinary code
// (DosRaiseException) and from the host's signal handlers, so the chain is
// changed with single pointer stores that a signal may safely observe.
//
// The chain's own steps are inline: every guarded stream operation sets and
// unsets a handler, so they run several times for each command.
#pragma once

#include <atomic>

#include "platform/os2.h"

namespace exception_chain_detail {
extern TIB thread_block;

inline void set_newest(PEXCEPTIONREGISTRATIONRECORD record) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  thread_block.tib_pexchain = record;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}
}  // namespace exception_chain_detail

// The one thread's information block; tib_pexchain is the newest record.
inline TIB& thread_info_block() { return exception_chain_detail::thread_block; }

inline PEXCEPTIONREGISTRATIONRECORD chain_newest() {
  return static_cast<PEXCEPTIONREGISTRATIONRECORD>(
      exception_chain_detail::thread_block.tib_pexchain);
}

inline bool chain_contains(const EXCEPTIONREGISTRATIONRECORD* record) {
  for (auto* link = chain_newest(); link != nullptr;
       link = link->prev_structure) {
    if (link == record) {
      return true;
    }
  }
  return false;
}

// Links the record before it becomes visible, so that a signal never sees a
// loose end.
inline void chain_push(PEXCEPTIONREGISTRATIONRECORD record) {
  record->prev_structure = chain_newest();
  exception_chain_detail::set_newest(record);
}

// Unlinks the record wherever it is; the newest, the usual case, at once.
void chain_remove_below_newest(PEXCEPTIONREGISTRATIONRECORD record);
inline void chain_remove(PEXCEPTIONREGISTRATIONRECORD record) {
  if (record == nullptr) {
    return;
  }
  if (chain_newest() == record) {
    exception_chain_detail::set_newest(record->prev_structure);
    return;
  }
  chain_remove_below_newest(record);
}

// Offers the report to each handler from the newest; true as soon as one
// answers XCPT_CONTINUE_EXECUTION.
bool dispatch_exception(PEXCEPTIONREPORTRECORD report);

// The host signal that ends the process when nobody handles `report`.
int host_signal_for(const EXCEPTIONREPORTRECORD& report);

// What the exit routines are told when nobody handles `report`: a request
// to end the process is TC_KILLPROCESS, any other signal TC_EXCEPTION.
ULONG termination_code_for(const EXCEPTIONREPORTRECORD& report);

// Ends the process for a report that nobody handled: the exit routines run
// with its termination code, then the process dies by its host signal.
[[noreturn]] void end_by_unhandled(const EXCEPTIONREPORTRECORD& report);

// Ends the process by `host_signal` with its default action, so that the
// exit status is the usual one for that signal. Runs no exit routines.
[[noreturn]] void end_by_host_signal(int host_signal);
