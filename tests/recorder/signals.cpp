// SPDX-License-Identifier: MIT
// Signals: the focus, which DosSetSignalExceptionFocus counts, and the
// signals the test delivers: at once, or during a later request.
#include <algorithm>
#include <cstddef>

#include "platform/shared/request_text.h"
#include "platform/shared/signal_focus.h"
#include "tests/recorder/recorder_state.h"

namespace recording {

void deliver_signal(ULONG signal) {
  // As on the host, where it stays blocked until the process is gone.
  if (process_end_keeps_signals_out(&recorder().end)) {
    return;
  }
  EXCEPTIONREPORTRECORD report{};
  report.ExceptionNum = XCPT_SIGNAL;
  report.cParameters = 1;
  report.ExceptionInfo[0] = signal;
  if (!dispatch(&report)) {
    record_unhandled(report);
    return;
  }
  recorder().dismissed_since_registration = 1;
}

void deliver_signal_during_read(HFILE handle, ULONG signal) {
  recorder().pending_signals.push_back({Service::DosRead, handle, signal});
}

void deliver_signal_during(Service service, ULONG signal) {
  recorder().pending_signals.push_back({service, std::nullopt, signal});
}

void deliver_signal_after_work(Service service, unsigned call_number,
                               ULONG signal) {
  recorder().pending_signals.push_back(
      {service, std::nullopt, signal, call_number});
}

void deliver_signal_before_work(Service service, unsigned call_number,
                                ULONG signal) {
  recorder().pending_signals.push_back(
      {service, std::nullopt, signal, 0, call_number});
}

namespace {

APIRET serve_signal_focus(BOOL32 flag, PULONG times) {
  return signal_focus_change(&recorder().focus_count, flag, times);
}

// Delivers, in the order scripted, each pending signal that `due` picks.
// True when one arrived.
template <typename Due>
bool deliver_due(Due due) {
  auto& pending = recorder().pending_signals;
  bool arrived = false;
  for (;;) {
    auto found = std::find_if(pending.begin(), pending.end(), due);
    if (found == pending.end()) {
      return arrived;
    }
    const ULONG signal = found->signal;
    pending.erase(found);
    deliver_signal(signal);
    arrived = true;
  }
}

ULONG this_call(Service service) {
  return recorder().envelope.calls[static_cast<std::size_t>(service)];
}

}  // namespace

void signals_arrive_before_work(Service service) {
  const ULONG call = this_call(service);
  deliver_due([&](const PendingSignal& scripted) {
    return scripted.service == service && scripted.before_work_of_call == call;
  });
  if (service != Service::DosRead &&
      service != Service::DosSetExceptionHandler) {
    signal_arrives_during(service, std::nullopt);
  }
}

void signal_arrives_after_work(Service service) {
  const ULONG call = this_call(service);
  deliver_due([&](const PendingSignal& scripted) {
    return scripted.service == service && scripted.after_work_of_call == call;
  });
}

bool signal_arrives_during(Service service, std::optional<HFILE> handle) {
  return deliver_due([&](const PendingSignal& scripted) {
    return scripted.service == service && scripted.after_work_of_call == 0 &&
           scripted.before_work_of_call == 0 &&
           (!scripted.handle || scripted.handle == handle);
  });
}

}  // namespace recording

APIRET DosSetSignalExceptionFocus(BOOL32 flag, PULONG pulTimes) {
  *pulTimes = 0;
  return recording::serve(
      Service::DosSetSignalExceptionFocus,
      [&] { return recording::serve_signal_focus(flag, pulTimes); },
      [&](APIRET rc) {
        return request_text::set_signal_exception_focus(flag, rc, *pulTimes);
      });
}
