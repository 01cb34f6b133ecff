// SPDX-License-Identifier: MIT
// Memory: DosAllocMem and DosFreeMem. piotest asks for the heap's region
// at start-up and for the transfer area; any other request of piotest's is
// its fault, and another caller's is served as on the host.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "console/process.h"
#include "fuzz/platform/fuzz_run.h"
#include "platform/shared/memory_arguments.h"
#include "platform/shared/request_text.h"
#include "stream/text_bytes.h"

namespace {

PVOID allocated = nullptr;
// Memory that a caller other than piotest asked for.
std::vector<PVOID> others;
// Start-up's heap region stays for the process's life, so it outlives runs.
PVOID heap_region = nullptr;

APIRET allocate(PPVOID memory, ULONG size, ULONG flags) {
  if (size == kHeapInitialRegion && flags == kHeapRegionFlags &&
      heap_region == nullptr) {
    heap_region = std::malloc(size);
    *memory = heap_region;
    return heap_region == nullptr ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR;
  }
  const bool transfer_area = size == kTransferAreaSize &&
                             flags == (PAG_READ | PAG_WRITE | PAG_COMMIT) &&
                             allocated == nullptr;
  check(transfer_area,
        "memory asked for other than the heap region and the transfer area");
  if (APIRET wrong = alloc_mem_arguments(size, flags); wrong != NO_ERROR) {
    return wrong;
  }
  // Exactly the size asked, so that the address sanitizer sees any access
  // beyond it.
  void* block = std::malloc(size);
  if (block == nullptr) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  (transfer_area ? allocated : others.emplace_back()) = block;
  *memory = block;
  return NO_ERROR;
}

APIRET release(PVOID memory) {
  if (memory != nullptr && memory == allocated) {
    std::free(memory);
    allocated = nullptr;
    return NO_ERROR;
  }
  check(false, "free of memory that was not allocated");
  auto found = std::find(others.begin(), others.end(), memory);
  if (memory == nullptr || found == others.end()) {
    return ERROR_INVALID_ADDRESS;
  }
  std::free(memory);
  others.erase(found);
  return NO_ERROR;
}

}  // namespace

bool transfer_area_held() { return allocated != nullptr; }

APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag) {
  *ppb = nullptr;
  return serve(
      Service::DosAllocMem, [&] { return allocate(ppb, cb, flag); },
      [&](APIRET rc) { return request_text::alloc_mem(cb, flag, rc); });
}

APIRET DosFreeMem(PVOID pb) {
  return serve(
      Service::DosFreeMem, [&] { return release(pb); },
      [&](APIRET rc) { return request_text::free_mem(rc); });
}
