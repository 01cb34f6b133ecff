// SPDX-License-Identifier: MIT
#include <cstring>
#include <new>

#include "console/command_loop.h"
#include "console/process.h"
#include "platform/os2.h"
#include "stream/console_text.h"
#include "stream/stream_internal.h"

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
int startup_failed() {
  static constexpr char kMessage[] = "piotest: not enough memory to start\r\n";
  ULONG written = 0;
  DosWrite(2, kMessage, sizeof kMessage - 1, &written);
  return kStartupFailed;
}

// NAME=VALUE strings laid end to end, each zero-ended, a zero after the last.
char** environment_vector() {
  PTIB tib = nullptr;
  PPIB pib = nullptr;
  if (DosGetInfoBlocks(&tib, &pib) != NO_ERROR || pib == nullptr ||
      pib->pib_pchenv == nullptr) {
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
  environment = environment_vector();
  if (environment == nullptr || standard_streams_setup() != 0 ||
      transfer_area_obtain() != 0) {
    return startup_failed();
  }
  DosSetExceptionHandler(&process_handler);
  ULONG times = 0;
  DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
  DosExitList((kExitOrderLast << 8) | EXLST_ADD, process_exit_routine);
  return command_loop(argc, argv, environment);
}

void process_release_environment() {
  delete[] environment;
  environment = nullptr;
}
