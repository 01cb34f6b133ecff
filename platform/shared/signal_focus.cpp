// SPDX-License-Identifier: MIT
#include "platform/shared/signal_focus.h"

APIRET signal_focus_change(ULONG* count, BOOL32 flag, ULONG* times) {
  if (flag == SIG_SETFOCUS) {
    ++*count;
  } else if (flag == SIG_UNSETFOCUS) {
    if (*count > 0) {
      --*count;
    }
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  *times = *count;
  return NO_ERROR;
}
