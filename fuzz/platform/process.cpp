// SPDX-License-Identifier: MIT
// The process: DosGetInfoBlocks, the exit list and DosExit. The exit list
// belongs to the run, so each run starts with an empty one.
#include <cstdlib>

#include "fuzz/platform/fuzz_run.h"
#include "platform/shared/request_text.h"

namespace {

// Runs what is left of the exit list and ends the process, as the host
// does. A routine that exits again or says EXLST_EXIT comes back here.
[[noreturn]] void finish_exit() {
  ProcessEnd& end = current_run().end;
  process_end_run_routines(
      &end, [](PFNEXITLIST routine, ULONG code) { routine(code); });
  std::_Exit(static_cast<int>(end.status & 0xff));
}

}  // namespace

// The thread's block is the one that heads the exception chain.
APIRET DosGetInfoBlocks(PTIB* pptib, PPIB* pppib) {
  static char command[] = "piotest\0";
  static char environment[] = "\0";
  static PIB pib{1, 0, 0, command, environment, 0, 0};
  *pptib = nullptr;
  *pppib = nullptr;
  return serve(
      Service::DosGetInfoBlocks,
      [&] {
        *pptib = &thread_info_block();
        *pppib = &pib;
        return NO_ERROR;
      },
      [&](APIRET rc) { return request_text::get_info_blocks(rc); });
}

APIRET DosExitList(ULONG ordercode, PFNEXITLIST pfn) {
  const APIRET rc = serve(
      Service::DosExitList,
      [&] { return process_end_change(&current_run().end, ordercode, pfn); },
      [&](APIRET code) { return request_text::exit_list(ordercode, code); });
  if (rc == NO_ERROR && (ordercode & 0xFF) == EXLST_EXIT) {
    finish_exit();
  }
  return rc;
}

// A routine that exits again keeps the status the process first gave,
// unless that was 0 (process_end.h).
VOID DosExit(ULONG action, ULONG result) {
  FuzzRun& run = current_run();
  if (run.envelope.traced) {
    trace_line(request_text::exit(action, result));
  }
  check(false, "the process ended inside a fuzz run");
  process_end_begin(&run.end, result, TC_EXIT);
  finish_exit();
}
