// SPDX-License-Identifier: MIT
#include <cstddef>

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

// The command loop ignores the environment, so start-up builds no vector
// from it; the request stays, in its place in the trace, because a
// platform without the memory for the block ends start-up there.
bool environment_obtained() {
  PTIB tib = nullptr;
  PPIB pib = nullptr;
  return DosGetInfoBlocks(&tib, &pib) != ERROR_NOT_ENOUGH_MEMORY;
}

char* no_environment[] = {nullptr};

}  // namespace

int process_run(int argc, char** argv) {
  if (!heap_create()) {
    return kStartupFailed;
  }
  if (!environment_obtained() || standard_streams_setup() != 0 ||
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
  return command_loop(argc, argv, no_environment);
}
