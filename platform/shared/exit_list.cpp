// SPDX-License-Identifier: MIT
#include "platform/shared/exit_list.h"

namespace {

std::size_t find(const ExitList* list, PFNEXITLIST routine) {
  std::size_t i = 0;
  while (i < list->count && list->entries[i].routine != routine) {
    ++i;
  }
  return i;
}

void remove_at(ExitList* list, std::size_t i) {
  for (; i + 1 < list->count; ++i) {
    list->entries[i] = list->entries[i + 1];
  }
  --list->count;
}

}  // namespace

APIRET exit_list_change(ExitList* list, ULONG order_code, PFNEXITLIST routine,
                        bool exiting) {
  const ULONG function = order_code & 0xFF;
  const ULONG order = (order_code >> 8) & 0xFF;
  switch (function) {
    case EXLST_ADD: {
      if (routine == nullptr || find(list, routine) < list->count) {
        return ERROR_INVALID_PARAMETER;
      }
      if (list->count == kExitListCapacity) {
        return ERROR_NOT_ENOUGH_MEMORY;
      }
      std::size_t at = list->count;
      while (at > 0 && list->entries[at - 1].order > order) {
        list->entries[at] = list->entries[at - 1];
        --at;
      }
      list->entries[at] = {order, routine};
      ++list->count;
      return NO_ERROR;
    }
    case EXLST_REMOVE: {
      const std::size_t at = find(list, routine);
      if (routine == nullptr || at == list->count) {
        return ERROR_INVALID_PARAMETER;
      }
      remove_at(list, at);
      return NO_ERROR;
    }
    case EXLST_EXIT:
      return exiting ? NO_ERROR : ERROR_INVALID_FUNCTION;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

PFNEXITLIST exit_list_take_next(ExitList* list) {
  if (list->count == 0) {
    return nullptr;
  }
  PFNEXITLIST routine = list->entries[0].routine;
  remove_at(list, 0);
  return routine;
}
