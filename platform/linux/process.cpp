// SPDX-License-Identifier: MIT
// The process: DosGetInfoBlocks, the exit list and DosExit.
#include "platform/linux/host.h"

#include <unistd.h>

#include <csignal>

#include "platform/os2.h"
#include "platform/shared/process_end.h"
#include "platform/shared/request_text.h"

// DosGetInfoBlocks: the one thread's TIB (which holds the handler chain)
// and the process's PIB (info_blocks.cpp).

APIRET DosGetInfoBlocks(PTIB* pptib, PPIB* pppib) {
  PTIB thread = nullptr;
  PPIB process = nullptr;
  const APIRET rc = serve(
      Service::DosGetInfoBlocks,
      [&] {
        process = process_info_block();
        if (process == nullptr) {
          return ERROR_NOT_ENOUGH_MEMORY;
        }
        thread = &thread_info_block();
        return NO_ERROR;
      },
      [&](APIRET code) { return request_text::get_info_blocks(code); });
  *pptib = thread;
  *pppib = process;
  return rc;
}

// DosExitList and DosExit. The exit routines run in ascending invocation
// order, each once, at DosExit with TC_EXIT and when a signal ends the
// process with the signal's termination code; a routine hands control back
// with EXLST_EXIT (or by returning), and the next one runs.

namespace {

ProcessEnd end{};
// The host signal that ends the process once the routines have run, or 0.
int ending_signal = 0;

// Runs what is left of the list and ends the process. A routine that calls
// DosExit or EXLST_EXIT arrives here again and carries on with the rest.
[[noreturn]] void finish_exit() {
  process_end_run_routines(
      &end, [](PFNEXITLIST routine, ULONG code) { routine(code); });
  if (ending_signal != 0) {
    die_by_host_signal_now(ending_signal);
  }
  _exit(static_cast<int>(end.status & 0xff));
}

}  // namespace

void run_exit_routines_then_die_by_signal(int host_signal, ULONG code) {
  if (end.ending) {
    die_by_host_signal_now(host_signal);
  }
  process_end_begin(&end, 0, code);
  ending_signal = host_signal;
  finish_exit();
}

bool process_keeps_signals_out() { return process_end_keeps_signals_out(&end); }

APIRET DosExitList(ULONG ordercode, PFNEXITLIST pfn) {
  const APIRET rc = serve(
      Service::DosExitList,
      [&] {
        // A signal that ends the process runs the list, so it must not
        // find the list half changed.
        sigset_t before;
        hold_focus_signals(&before);
        const APIRET changed = process_end_change(&end, ordercode, pfn);
        release_focus_signals(&before);
        return changed;
      },
      [&](APIRET code) { return request_text::exit_list(ordercode, code); });
  if (rc == NO_ERROR && (ordercode & 0xFF) == EXLST_EXIT) {
    finish_exit();
  }
  return rc;
}

// One thread: ending it ends the process, whichever action is asked.
VOID DosExit(ULONG action, ULONG result) {
  // Once the end has begun no signal reaches the process's handlers
  // (process_end.h): the focus signals are held from before the line that
  // says it has begun until the end is marked, and from then on the
  // handler only tells the end's waits to give up (signals.cpp).
  sigset_t before;
  hold_focus_signals(&before);
  if (platform().envelope.traced) {
    trace_exit(action, result);
  }
  process_end_begin(&end, result, TC_EXIT);
  release_focus_signals(&before);
  finish_exit();
}
