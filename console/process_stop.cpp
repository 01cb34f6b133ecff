// SPDX-License-Identifier: MIT
#include <csignal>

#include "console/process.h"
#include "platform/os2.h"
#include "stream/console_text.h"
#include "stream/process_streams.h"

namespace {
// Set from signal context.
volatile std::sig_atomic_t ending_abnormally = 0;
}  // namespace

void process_mark_ending_abnormally() { ending_abnormally = 1; }

void process_exit_routine(ULONG termination_code) {
  if (termination_code == TC_EXIT && ending_abnormally == 0) {
    stream_flush(standard_output());
    stream_flush(standard_error());
    interrupt_guards_stop_holding();
    stream_close_all();
    standard_streams_release();
    transfer_area_release();
    process_release_environment();
  }
  DosExitList(EXLST_EXIT, nullptr);
}
