// SPDX-License-Identifier: MIT
// DosAllocMem and DosFreeMem on real, zeroed memory.
#include <new>
#include <utility>

#include "platform/shared/memory_arguments.h"
#include "platform/shared/request_text.h"
#include "tests/recorder/recorder_state.h"

namespace recording {
namespace {

APIRET serve_alloc_mem(PPVOID block, ULONG size, ULONG flags) {
  if (APIRET wrong = alloc_mem_arguments(size, flags); wrong != NO_ERROR) {
    return wrong;
  }
  auto memory = std::unique_ptr<unsigned char[]>(
      new (std::nothrow) unsigned char[size]());
  if (memory == nullptr) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *block = memory.get();
  recorder().memory[*block] = std::move(memory);
  return NO_ERROR;
}

APIRET serve_free_mem(PVOID block) {
  if (recorder().memory.erase(block) == 0) {
    return ERROR_INVALID_ADDRESS;
  }
  return NO_ERROR;
}

}  // namespace
}  // namespace recording

APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag) {
  *ppb = nullptr;
  return recording::serve(
      Service::DosAllocMem,
      [&] { return recording::serve_alloc_mem(ppb, cb, flag); },
      [&](APIRET rc) { return request_text::alloc_mem(cb, flag, rc); });
}

APIRET DosFreeMem(PVOID pb) {
  return recording::serve(
      Service::DosFreeMem, [&] { return recording::serve_free_mem(pb); },
      [&](APIRET rc) { return request_text::free_mem(rc); });
}
