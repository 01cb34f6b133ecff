// SPDX-License-Identifier: MIT
// DosAllocMem and DosFreeMem on anonymous host mappings. The host needs the
// size again to unmap, so each live allocation is remembered, in a record
// allocated without exceptions: start-up's first request is an allocation,
// and a process short of memory may have no room to throw one.
#include <sys/mman.h>

#include <cerrno>
#include <new>

#include "platform/linux/host.h"
#include "platform/os2.h"
#include "platform/shared/memory_arguments.h"
#include "platform/shared/request_text.h"

namespace {

struct Allocation {
  void* base;
  ULONG size;
  Allocation* next;
};

// Newest first; a process holds a few.
Allocation* allocations = nullptr;

// Data only: nobody asks for memory to run code from, so PAG_EXECUTE gives
// no access of its own.
int host_protection(ULONG flags) {
  int protection = PROT_NONE;
  if ((flags & PAG_READ) != 0) {
    protection |= PROT_READ;
  }
  if ((flags & PAG_WRITE) != 0) {
    protection |= PROT_WRITE;
  }
  return protection;
}

APIRET allocate(ULONG size, ULONG flags, void** memory) {
  if (APIRET wrong = alloc_mem_arguments(size, flags); wrong != NO_ERROR) {
    return wrong;
  }
  // The host commits pages as they are touched, so PAG_COMMIT changes
  // nothing here.
  void* mapped = mmap(nullptr, size, host_protection(flags),
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    return os2_error_from_errno(errno);
  }
  Allocation* record = new (std::nothrow) Allocation{mapped, size, allocations};
  if (record == nullptr) {
    munmap(mapped, size);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  allocations = record;
  *memory = mapped;
  return NO_ERROR;
}

APIRET release(void* memory) {
  Allocation** link = &allocations;
  while (*link != nullptr && (*link)->base != memory) {
    link = &(*link)->next;
  }
  Allocation* found = *link;
  if (found == nullptr) {
    return ERROR_INVALID_ADDRESS;
  }
  if (munmap(found->base, found->size) != 0) {
    return os2_error_from_errno(errno);
  }
  *link = found->next;
  delete found;
  return NO_ERROR;
}

}  // namespace

APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag) {
  void* memory = nullptr;
  const APIRET rc = serve(
      Service::DosAllocMem, [&] { return allocate(cb, flag, &memory); },
      [&](APIRET code) { return request_text::alloc_mem(cb, flag, code); });
  *ppb = memory;
  return rc;
}

APIRET DosFreeMem(PVOID pb) {
  return serve(
      Service::DosFreeMem, [&] { return release(pb); },
      [&](APIRET rc) { return request_text::free_mem(rc); });
}
