// SPDX-License-Identifier: MIT
// The process: DosGetInfoBlocks, DosExitList and DosExit. DosExit cannot
// end the test process, so it throws ProcessExit to run_process instead.
#include "platform/shared/process_end.h"
#include "platform/shared/request_text.h"
#include "tests/recorder/recorder_state.h"

namespace recording {
namespace {

char program_name[] = "piotest\0";

APIRET serve_info_blocks(PTIB* tib, PPIB* pib) {
  RecorderState& state = recorder();
  state.pib.pib_pchcmd = program_name;
  if (tib != nullptr) {
    *tib = &state.tib;
  }
  if (pib != nullptr) {
    *pib = &state.pib;
  }
  return NO_ERROR;
}

APIRET serve_exit_list(ULONG order_code, PFNEXITLIST routine) {
  return process_end_change(&recorder().end, order_code, routine);
}

// Thrown by EXLST_EXIT to the loop that runs the routines: on the host
// control does not come back to a routine that says it is done either.
struct ExitRoutineDone {};

}  // namespace

void run_exit_routines() {
  process_end_run_routines(&recorder().end,
                           [](PFNEXITLIST routine, ULONG code) {
                             try {
                               routine(code);
                             } catch (const ExitRoutineDone&) {
                             }
                           });
}

void let_signals_end_the_process() {
  recorder().signals_end_the_process = true;
}

std::optional<ULONG> run_process(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProcessExit& exit) {
    return exit.result;
  }
  return std::nullopt;
}

}  // namespace recording

APIRET DosGetInfoBlocks(PTIB* pptib, PPIB* pppib) {
  if (pptib != nullptr) {
    *pptib = nullptr;
  }
  if (pppib != nullptr) {
    *pppib = nullptr;
  }
  return recording::serve(
      Service::DosGetInfoBlocks,
      [&] { return recording::serve_info_blocks(pptib, pppib); },
      [](APIRET rc) { return request_text::get_info_blocks(rc); });
}

APIRET DosExitList(ULONG ordercode, PFNEXITLIST pfn) {
  const APIRET rc = recording::serve(
      Service::DosExitList,
      [&] { return recording::serve_exit_list(ordercode, pfn); },
      [&](APIRET code) { return request_text::exit_list(ordercode, code); });
  if (rc == NO_ERROR && (ordercode & 0xFF) == EXLST_EXIT) {
    throw recording::ExitRoutineDone{};
  }
  return rc;
}

// The end as on every platform; the routine that hands control back throws
// to the loop here, and the end reaches run_process as ProcessExit.
VOID DosExit(ULONG action, ULONG result) {
  recording::record(request_text::exit(action, result));
  ProcessEnd& end = recording::recorder().end;
  process_end_begin(&end, result, TC_EXIT);
  recording::run_exit_routines();
  throw recording::ProcessExit{end.status};
}
