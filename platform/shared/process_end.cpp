// SPDX-License-Identifier: MIT
#include "platform/shared/process_end.h"

APIRET process_end_change(ProcessEnd* end, ULONG order_code,
                          PFNEXITLIST routine) {
  return exit_list_change(&end->routines, order_code, routine, end->ending);
}

void process_end_begin(ProcessEnd* end, ULONG status, ULONG termination_code) {
  if (end->ending) {
    if (end->status == 0) {
      end->status = status;
    }
    return;
  }
  end->ending = true;
  end->status = status;
  end->termination_code = termination_code;
}
