// SPDX-License-Identifier: MIT
// DosAllocMem and DosFreeMem on anonymous host mappings. The host needs the
// size again to unmap, so each live allocation is remembered.
#include <sys/mman.h>

#include <cerrno>
#include <map>

#include "platform/linux/host_error.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/request_text.h"

namespace {

std::map<void*, ULONG>& allocations() {
  static std::map<void*, ULONG> sizes;
  return sizes;
}

int host_protection(ULONG flags) {
  int protection = PROT_NONE;
  if ((flags & PAG_READ) != 0) {
    protection |= PROT_READ;
  }
  if ((flags & PAG_WRITE) != 0) {
    protection |= PROT_WRITE;
  }
  if ((flags & PAG_EXECUTE) != 0) {
    protection |= PROT_EXEC;
  }
  return protection;
}

APIRET allocate(ULONG size, ULONG flags, void** memory) {
  if (size == 0 || (flags & (PAG_READ | PAG_WRITE | PAG_EXECUTE)) == 0) {
    return ERROR_INVALID_PARAMETER;
  }
  // The host commits pages as they are touched, so PAG_COMMIT changes
  // nothing here.
  void* mapped = mmap(nullptr, size, host_protection(flags),
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    return os2_error_from_errno(errno);
  }
  allocations()[mapped] = size;
  *memory = mapped;
  return NO_ERROR;
}

APIRET release(void* memory) {
  auto found = allocations().find(memory);
  if (found == allocations().end()) {
    return ERROR_INVALID_ADDRESS;
  }
  if (munmap(found->first, found->second) != 0) {
    return os2_error_from_errno(errno);
  }
  allocations().erase(found);
  return NO_ERROR;
}

}  // namespace

APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag) {
  void* memory = nullptr;
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosAllocMem, &rc)) {
    rc = ppb == nullptr ? ERROR_INVALID_PARAMETER : allocate(cb, flag, &memory);
  }
  if (ppb != nullptr) {
    *ppb = memory;
  }
  trace_request([=] { return request_text::alloc_mem(cb, flag, rc); });
  return rc;
}

APIRET DosFreeMem(PVOID pb) {
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosFreeMem, &rc)) {
    rc = release(pb);
  }
  trace_request([=] { return request_text::free_mem(rc); });
  return rc;
}
