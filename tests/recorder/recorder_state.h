// SPDX-License-Identifier: MIT
// What the recording platform keeps between requests: the scripted answers,
// the state the services track, and the recorded lines; the envelope every
// service goes through, and the parts each file offers the others. Only
// the files of this folder include it.
#pragma once

#include <csignal>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/shared/fault_rules.h"
#include "platform/shared/handle_limit.h"
#include "platform/shared/process_end.h"
#include "platform/shared/request_envelope.h"
#include "tests/recorder/recording_platform.h"

namespace recording {

struct HandleState {
  bool open = false;
  ULONG type = HANDTYPE_FILE;
  ULONG position = 0;
  std::optional<APIRET> file_pointer_rc;
  std::deque<ReadAnswer> reads;
  std::deque<WriteAnswer> writes;
  std::vector<unsigned char> written;
};

struct PathAnswer {
  APIRET rc = NO_ERROR;
  std::string full;
};

struct PendingSignal {
  Service service;
  std::optional<HFILE> handle;  // DosRead only: which handle's read.
  ULONG signal;
  // Non-zero: the call whose work it follows; otherwise it comes before
  // the work of the next call.
  unsigned after_work_of_call = 0;
  // Non-zero: the call whose work it comes just before.
  unsigned before_work_of_call = 0;
};

struct RecorderState {
  std::vector<std::string> lines;

  std::map<HFILE, HandleState> handles;
  std::vector<std::string> devices;
  std::map<std::string, PathAnswer> path_answers;
  std::map<std::string, OpenAnswer> open_answers;
  std::deque<APIRET> open_rcs;
  ULONG handle_limit = kFirstHandleLimit;

  // One rule per service and call (0: every call); a newer one replaces it.
  std::vector<FaultRule> faults;
  // Every request's line is recorded.
  RequestEnvelope envelope{{}, {}, true, true};

  std::vector<PendingSignal> pending_signals;
  // A delivered signal was dismissed since the newest registration on the
  // chain: DosRead then answers ERROR_INTERRUPT without reading, as the
  // host's read does not wait.
  volatile std::sig_atomic_t dismissed_since_registration = 0;
  ULONG focus_count = 0;

  std::map<void*, std::unique_ptr<unsigned char[]>> memory;

  // The thread's exception chain lives in tib.tib_pexchain, newest first.
  TIB tib{};
  PIB pib{};
  std::vector<char> environment;

  ProcessEnd end{};
  bool signals_end_the_process = false;
};

// The one state (platform_state.cpp).
RecorderState& recorder();

// The trace: each request's line is kept for the test (trace_file.cpp).
void record(std::string line);

// Delivers the signals scripted for the start of this call's work, in
// order: those for this call by number, then those for the next call of
// the service, except where the service delivers those itself (a DosRead
// abandons the read they interrupt, DosSetExceptionHandler lets them come
// while the record is being linked).
void signals_arrive_before_work(Service service);
// Delivers the signals scripted for the end of this call's work, in order.
void signal_arrives_after_work(Service service);
// Delivers the signals scripted for this call of the service, in order.
// Returns true when one arrived.
bool signal_arrives_during(Service service, std::optional<HFILE> handle);

// Every service of the recorder: the shared envelope, each line recorded,
// and the scripted signals around the work. The envelope counts the call
// before the work (the recorder is always traced), so the hooks know which
// call this is; a call that a fault rule answers does no work, and no
// signal comes during it.
template <typename Work, typename Line>
APIRET serve(Service service, Work work, Line line) {
  const auto work_between_signals = [&] {
    signals_arrive_before_work(service);
    const APIRET rc = work();
    signal_arrives_after_work(service);
    return rc;
  };
  return serve_request(
      &recorder().envelope, service, work_between_signals, line,
      [](const RequestRecord& request) { record(request_line(request)); });
}

// True when the full name is "\DEV\" followed by the name of a registered
// device (names.cpp).
bool names_device(const std::string& full);

// Dispatches the report through the exception chain, newest first. True
// when a handler dismissed it (exceptions.cpp).
bool dispatch(EXCEPTIONREPORTRECORD* report);
// Records how the process would have ended on an exception that no handler
// dismissed: "ended by signal N" for a signal.
void record_unhandled(const EXCEPTIONREPORTRECORD& report);

// Runs each exit routine left, as the end does: a routine that hands
// control back with EXLST_EXIT throws to here (process.cpp).
void run_exit_routines();

}  // namespace recording
