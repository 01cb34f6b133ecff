// SPDX-License-Identifier: MIT
// Signals: the focus, which DosSetSignalExceptionFocus counts. No signal
// is delivered in a fuzz run.
#include "fuzz/platform/fuzz_run.h"
#include "platform/shared/request_text.h"
#include "platform/shared/signal_focus.h"

APIRET DosSetSignalExceptionFocus(BOOL32 flag, PULONG pulTimes) {
  *pulTimes = 0;
  return serve(
      Service::DosSetSignalExceptionFocus,
      [&] {
        return signal_focus_change(&current_run().focus_count, flag, pulTimes);
      },
      [&](APIRET rc) {
        return request_text::set_signal_exception_focus(flag, rc, *pulTimes);
      });
}
