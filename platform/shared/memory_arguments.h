// SPDX-License-Identifier: MIT
// The arguments DosAllocMem accepts, one rule for the host and for every
// test platform: memory has a size and some access. Nobody asks for memory
// to run code from, so PAG_EXECUTE alone gives none.
#pragma once

#include "platform/os2.h"

inline APIRET alloc_mem_arguments(ULONG size, ULONG flags) {
  const bool accessible = (flags & (PAG_READ | PAG_WRITE)) != 0;
  return size != 0 && accessible ? NO_ERROR : ERROR_INVALID_PARAMETER;
}
