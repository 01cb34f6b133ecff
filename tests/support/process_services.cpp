// SPDX-License-Identifier: MIT
// DosSetSignalExceptionFocus, DosGetInfoBlocks, DosExitList and DosExit.
// DosExit cannot end the test process, so it throws ProcessExit to
// run_process instead.
#include <algorithm>

#include "platform/request_text.h"
#include "tests/support/recorder_state.h"

namespace recording {
namespace {

char program_name[] = "piotest\0";

APIRET serve_signal_focus(BOOL32 flag, PULONG times) {
  const std::optional<APIRET> fault =
      injected_fault(Service::kDosSetSignalExceptionFocus);
  signal_arrives_during(Service::kDosSetSignalExceptionFocus, std::nullopt);
  if (fault) {
    return *fault;
  }
  *times = flag == SIG_SETFOCUS ? 1 : 0;
  return NO_ERROR;
}

APIRET serve_info_blocks(PTIB* tib, PPIB* pib) {
  const std::optional<APIRET> fault =
      injected_fault(Service::kDosGetInfoBlocks);
  signal_arrives_during(Service::kDosGetInfoBlocks, std::nullopt);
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
  const std::optional<APIRET> fault = injected_fault(Service::kDosExitList);
  signal_arrives_during(Service::kDosExitList, std::nullopt);
  if (fault) {
    return *fault;
  }
  auto& routines = recorder().exit_list;
  switch (order_code & 0xFF) {
    case EXLST_ADD:
      if (routine == nullptr) {
        return ERROR_INVALID_PARAMETER;
      }
      routines.push_back({(order_code >> 8) & 0xFF, routine});
      return NO_ERROR;
    case EXLST_REMOVE: {
      auto found = std::find_if(
          routines.begin(), routines.end(),
          [&](const ExitRoutine& added) { return added.routine == routine; });
      if (found == routines.end()) {
        return ERROR_INVALID_PARAMETER;
      }
      routines.erase(found);
      return NO_ERROR;
    }
    case EXLST_EXIT:
      return NO_ERROR;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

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
  return rc;
}

// Runs the exit list once, lowest invocation order first, even when a
// routine calls DosExit again.
VOID DosExit(ULONG action, ULONG result) {
  recording::record(request_text::exit(action, result));
  recording::RecorderState& state = recording::recorder();
  if (!state.exiting) {
    state.exiting = true;
    auto routines = state.exit_list;
    std::stable_sort(
        routines.begin(), routines.end(),
        [](const recording::ExitRoutine& a, const recording::ExitRoutine& b) {
          return a.order < b.order;
        });
    for (const recording::ExitRoutine& routine : routines) {
      routine.routine(TC_EXIT);
    }
  }
  throw recording::ProcessExit{result};
}
