// SPDX-License-Identifier: MIT
// The platform contract's rows for memory: DosAllocMem and DosFreeMem.
#pragma once

#include "tests/contract/contract_rows.h"

// Memory asked for with an access is usable and freed once; a request
// without read or write access (execute alone is none), or for no bytes,
// is refused.
TYPED_TEST_P(PlatformContract, MemoryWithAnAccessIsUsableAndFreedOnce) {
  contract::in_child([] {
    TypeParam::start({});
    const std::size_t mark = TypeParam::requests().size();
    PVOID memory = nullptr;
    expect_equal(DosAllocMem(&memory, 4096, PAG_READ | PAG_WRITE | PAG_COMMIT),
                 NO_ERROR, "allocate");
    if (memory != nullptr) {
      std::memset(memory, 0x5A, 4096);
    }
    expect_equal(DosFreeMem(memory), NO_ERROR, "free");
    expect_equal(DosFreeMem(memory), ERROR_INVALID_ADDRESS, "free twice");
    PVOID none = &memory;
    expect_equal(DosAllocMem(&none, 4096, PAG_COMMIT), ERROR_INVALID_PARAMETER,
                 "no access");
    expect_equal(none, PVOID{nullptr}, "no memory without an access");
    expect_equal(DosAllocMem(&none, 4096, PAG_EXECUTE | PAG_COMMIT),
                 ERROR_INVALID_PARAMETER, "execute alone");
    expect_equal(DosAllocMem(&none, 0, PAG_READ | PAG_WRITE),
                 ERROR_INVALID_PARAMETER, "no bytes");
    expect_equal(
        contract::requests_since<TypeParam>(mark),
        (std::vector<std::string>{"DosAllocMem n=4096 flags=0x13 -> rc=0",
                                  "DosFreeMem -> rc=0", "DosFreeMem -> rc=487",
                                  "DosAllocMem n=4096 flags=0x10 -> rc=87",
                                  "DosAllocMem n=4096 flags=0x14 -> rc=87",
                                  "DosAllocMem n=0 flags=0x3 -> rc=87"}),
        "trace");
  });
}
