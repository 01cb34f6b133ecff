// SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstring>
#include <new>

#include "console/command_loop.h"
#include "console/process.h"
#include "platform/os2.h"
#include "stream/console_text.h"
#include "stream/process_streams.h"

namespace {

constexpr ULONG kExitOrderLast = 0xFF;

ULONG mark_before_passing_on(PEXCEPTIONREPORTRECORD report,
                             PEXCEPTIONREGISTRATIONRECORD /*registration*/,
                             PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  const bool unwinding =
      (report->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND)) != 0;
  if (interrupt_behind_raised_one(report)) {
    return XCPT_CONTINUE_EXECUTION;
  }
  if (!unwinding && (report->ExceptionNum == XCPT_SIGNAL ||
                     report->ExceptionNum == XCPT_ASYNC_PROCESS_TERMINATE)) {
    process_mark_ending_abnormally();
  }
  return XCPT_CONTINUE_SEARCH;
}

EXCEPTIONREGISTRATIONRECORD process_handler{nullptr, mark_before_passing_on};

// The standard streams may be what failed, so the line goes straight to
// the handle.
template <std::size_t N>
int startup_failed(const char (&message)[N]) {
  ULONG written = 0;
  DosWrite(2, message, N - 1, &written);
  return kStartupFailed;
}

int startup_without_memory() {
  return startup_failed("piotest: not enough memory to start\r\n");
}

// Without its first region there is no heap to build anything in, not even
// the diagnostic's, so that failure ends start-up silently.
bool heap_create() {
  PVOID region = nullptr;
  return DosAllocMem(&region, kHeapInitialRegion, kHeapRegionFlags) == NO_ERROR;
}

// NAME=VALUE strings laid end to end, each zero-ended, a zero after the last.
// Null when the memory cannot be had; a platform that offers no environment
// gives an empty one.
char** environment_vector() {
  PTIB tib = nullptr;
  PPIB pib = nullptr;
  const APIRET rc = DosGetInfoBlocks(&tib, &pib);
  if (rc == ERROR_NOT_ENOUGH_MEMORY) {
    return nullptr;
  }
  if (rc != NO_ERROR || pib == nullptr || pib->pib_pchenv == nullptr) {
    return new (std::nothrow) char* [1] { nullptr };
  }
  std::size_t count = 0;
  for (const char* s = pib->pib_pchenv; *s != '\0'; s += std::strlen(s) + 1) {
    ++count;
  }
  auto** vector = new (std::nothrow) char*[count + 1];
  if (vector != nullptr) {
    char* s = pib->pib_pchenv;
    for (std::size_t i = 0; i < count; ++i, s += std::strlen(s) + 1) {
      vector[i] = s;
    }
    vector[count] = nullptr;
  }
  return vector;
}

char** environment = nullptr;

}  // namespace

int process_run(int argc, char** argv) {
  if (!heap_create()) {
    return kStartupFailed;
  }
  environment = environment_vector();
  if (environment == nullptr || standard_streams_setup() != 0 ||
      transfer_area_obtain() != 0) {
    return startup_without_memory();
  }
  DosSetExceptionHandler(&process_handler);
  ULONG times = 0;
  DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
  // Without the exit routine a normal exit would lose what standard output
  // still holds, so the session does not begin.
  if (DosExitList((kExitOrderLast << 8) | EXLST_ADD, process_exit_routine) !=
      NO_ERROR) {
    return startup_failed("piotest: cannot register the exit routine\r\n");
  }
  return command_loop(argc, argv, environment);
}

void process_release_environment() {
  delete[] environment;
  environment = nullptr;
}
