// SPDX-License-Identifier: MIT
#include "console/process.h"
#include "platform/os2.h"

int main(int argc, char** argv) {
  DosExit(EXIT_PROCESS, static_cast<ULONG>(process_run(argc, argv)));
}
