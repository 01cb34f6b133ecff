// SPDX-License-Identifier: MIT
// DosSetSignalExceptionFocus, DosGetInfoBlocks, DosExitList and DosExit.
// DosExit cannot end the test process, so it throws ProcessExit to
// run_process instead.
#include <algorithm>

#include "platform/shared/exit_list.h"
#include "platform/shared/request_text.h"
#include "platform/shared/signal_focus.h"
#include "tests/support/recorder_state.h"

namespace recording {
namespace {

char program_name[] = "piotest\0";

APIRET serve_signal_focus(BOOL32 flag, PULONG times) {
  const std::optional<APIRET> fault =
      injected_fault(Service::DosSetSignalExceptionFocus);
  signal_arrives_during(Service::DosSetSignalExceptionFocus, std::nullopt);
  if (fault) {
    return *fault;
  }
  return signal_focus_change(&recorder().focus_count, flag, times);
}

APIRET serve_info_blocks(PTIB* tib, PPIB* pib) {
  const std::optional<APIRET> fault = injected_fault(Service::DosGetInfoBlocks);
  signal_arrives_during(Service::DosGetInfoBlocks, std::nullopt);
  if (fault) {
    return *fault;
  }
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
  const std::optional<APIRET> fault = injected_fault(Service::DosExitList);
  signal_arrives_during(Service::DosExitList, std::nullopt);
  if (fault) {
    return *fault;
  }
  RecorderState& state = recorder();
  return exit_list_change(&state.exit_list, order_code, routine, state.exiting);
}

// Thrown by EXLST_EXIT to the loop that runs the routines: on the host
// control does not come back to a routine that says it is done either.
struct ExitRoutineDone {};

}  // namespace

std::optional<ULONG> run_process(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProcessExit& exit) {
    return exit.result;
  }
  return std::nullopt;
}

}  // namespace recording

APIRET DosSetSignalExceptionFocus(BOOL32 flag, PULONG pulTimes) {
  *pulTimes = 0;
  const APIRET rc = recording::serve_signal_focus(flag, pulTimes);
  recording::record(
      request_text::set_signal_exception_focus(flag, rc, *pulTimes));
  return rc;
}

APIRET DosGetInfoBlocks(PTIB* pptib, PPIB* pppib) {
  if (pptib != nullptr) {
    *pptib = nullptr;
  }
  if (pppib != nullptr) {
    *pppib = nullptr;
  }
  const APIRET rc = recording::serve_info_blocks(pptib, pppib);
  recording::record(request_text::get_info_blocks(rc));
  return rc;
}

APIRET DosExitList(ULONG ordercode, PFNEXITLIST pfn) {
  const APIRET rc = recording::serve_exit_list(ordercode, pfn);
  recording::record(request_text::exit_list(ordercode, rc));
  if (rc == NO_ERROR && (ordercode & 0xFF) == EXLST_EXIT) {
    throw recording::ExitRoutineDone{};
  }
  return rc;
}

// Runs what is left of the exit list, lowest invocation order first, each
// routine once, even when a routine calls DosExit again; the process ends
// with the status it was first given.
VOID DosExit(ULONG action, ULONG result) {
  recording::record(request_text::exit(action, result));
  recording::RecorderState& state = recording::recorder();
  if (!state.exiting) {
    state.exiting = true;
    state.exit_result = result;
  }
  while (PFNEXITLIST routine = exit_list_take_next(&state.exit_list)) {
    try {
      routine(TC_EXIT);
    } catch (const recording::ExitRoutineDone&) {
    }
  }
  throw recording::ProcessExit{state.exit_result};
}
