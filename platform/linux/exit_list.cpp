// SPDX-License-Identifier: MIT
// DosExitList and DosExit. The exit routines run on a normal exit only, in
// ascending invocation order, each once; a routine hands control back with
// EXLST_EXIT (or by returning), and the next one runs.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/request_text.h"

namespace {

struct ExitRoutine {
  ULONG order;
  PFNEXITLIST routine;
};

// Kept in invocation order; equal orders run as they were added.
std::vector<ExitRoutine>& exit_routines() {
  static std::vector<ExitRoutine> routines;
  return routines;
}

bool exiting = false;
ULONG exit_result = 0;

std::vector<ExitRoutine>::iterator find_routine(PFNEXITLIST routine) {
  return std::find_if(
      exit_routines().begin(), exit_routines().end(),
      [routine](const ExitRoutine& entry) { return entry.routine == routine; });
}

// Runs what is left of the list and ends the process. A routine that calls
// DosExit or EXLST_EXIT arrives here again and carries on with the rest.
[[noreturn]] void finish_exit() {
  exiting = true;
  while (!exit_routines().empty()) {
    PFNEXITLIST routine = exit_routines().front().routine;
    exit_routines().erase(exit_routines().begin());
    routine(TC_EXIT);
  }
  _exit(static_cast<int>(exit_result & 0xff));
}

APIRET change_exit_list(ULONG order_code, PFNEXITLIST routine) {
  ULONG function = order_code & 0xff;
  ULONG order = (order_code >> 8) & 0xff;
  switch (function) {
    case EXLST_ADD: {
      if (routine == nullptr ||
          find_routine(routine) != exit_routines().end()) {
        return ERROR_INVALID_PARAMETER;
      }
      auto after = std::find_if(
          exit_routines().begin(), exit_routines().end(),
          [order](const ExitRoutine& entry) { return entry.order > order; });
      exit_routines().insert(after, {order, routine});
      return NO_ERROR;
    }
    case EXLST_REMOVE: {
      auto found = find_routine(routine);
      if (routine == nullptr || found == exit_routines().end()) {
        return ERROR_INVALID_PARAMETER;
      }
      exit_routines().erase(found);
      return NO_ERROR;
    }
    case EXLST_EXIT:
      return exiting ? NO_ERROR : ERROR_INVALID_FUNCTION;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace

APIRET DosExitList(ULONG ordercode, PFNEXITLIST pfn) {
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosExitList, &rc)) {
    rc = change_exit_list(ordercode, pfn);
  }
  trace_request([=] { return request_text::exit_list(ordercode, rc); });
  if (rc == NO_ERROR && (ordercode & 0xff) == EXLST_EXIT) {
    finish_exit();
  }
  return rc;
}

VOID DosExit(ULONG action, ULONG result) {
  trace_request([=] { return request_text::exit(action, result); });
  // One thread: ending it ends the process, whichever action is asked. A
  // routine that exits again keeps the status the process first gave.
  if (!exiting) {
    exit_result = result;
  }
  finish_exit();
}
