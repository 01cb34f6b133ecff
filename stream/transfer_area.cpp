// SPDX-License-Identifier: MIT
#include "stream/stream_internal.h"

namespace {
unsigned char* area = nullptr;
}

int transfer_area_obtain() {
  PVOID memory = nullptr;
  if (DosAllocMem(&memory, kTransferAreaSize,
                  PAG_READ | PAG_WRITE | PAG_COMMIT) != NO_ERROR) {
    return -1;
  }
  area = static_cast<unsigned char*>(memory);
  return 0;
}

void transfer_area_release() {
  if (area != nullptr) {
    DosFreeMem(area);
    area = nullptr;
  }
}

unsigned char* transfer_area() { return area; }
