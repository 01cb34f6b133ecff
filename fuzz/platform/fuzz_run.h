// SPDX-License-Identifier: MIT
// What the fuzz platform's files share: the run under way, the rules a
// request is checked against, the driver's decisions, the envelope every
// service goes through, and the parts each file offers the others. Only
// the files of this folder include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/platform/fuzz_platform.h"
#include "platform/os2.h"
#include "platform/shared/handle_limit.h"
#include "platform/shared/process_end.h"
#include "platform/shared/request_envelope.h"
#include "platform/shared/standard_handles.h"
#include "stream/stream.h"

inline constexpr HFILE kInput = kStandardInputHandle;
inline constexpr HFILE kOutput = kStandardOutputHandle;
inline constexpr HFILE kErrorOutput = kStandardErrorHandle;
// The one handle an open returns: the first above the standard handles.
inline constexpr HFILE kDevice = kStandardHandles;

// Everything a run changes. fuzz_platform_begin replaces it whole, so each
// run starts from these values.
struct FuzzRun {
  FuzzScript script;
  FuzzRecord record;
  // The script's fault rules, and its request lines when it asks for them.
  RequestEnvelope envelope;
  std::size_t decisions_used = 0;
  std::size_t next_chunk = 0;
  // Until a DosSetRelMaxFH has raised the limit, a second open may not come.
  bool open_retry_pending = false;
  bool handle_limit_raised = false;
  ULONG handle_limit = kFirstHandleLimit;
  // The standard handles closed in this run.
  bool standard_closed[kStandardHandles] = {};
  ULONG focus_count = 0;
  ProcessEnd end{};
};

FuzzRun& current_run();

// A rule that piotest's requests keep. One that a request breaks stops the
// run when the script checks the rules; otherwise the request goes on to
// be served as the host serves it.
void check(bool kept, const char* rule);

// The driver's next decision byte; 0 once the script's are used up.
std::uint8_t decision();

// The trace: a traced request's line goes into the run's record.
void trace_line(std::string line);

// Every service, as on the host, through the shared envelope.
template <typename Work, typename Line>
APIRET serve(Service service, Work work, Line line) {
  return serve_request(
      &current_run().envelope, service, work, line,
      [](const RequestRecord& request) { trace_line(request_line(request)); });
}

// The standard handles (standard_handles.cpp): standard input from the
// script's bytes, standard output into the record.
bool standard_open(HFILE handle);
bool input_is_disk_file();
APIRET read_input(PVOID buffer, ULONG asked, PULONG actual);
APIRET write_output(const unsigned char* bytes, ULONG n, PULONG actual);
// HANDTYPE_FILE, _DEVICE or _PIPE as the script says, or
// ERROR_INVALID_HANDLE for a closed one or one whose query fails.
APIRET standard_handle_type(HFILE handle, PULONG type);

// The driver behind "PIOPORT$" (port_device.cpp), answering from the
// script's decisions.
APIRET open_device(PCSZ name, PHFILE handle, PULONG action, ULONG size,
                   ULONG attribute, ULONG flags, ULONG mode, PEAOP2 eas);
APIRET read_device(PVOID buffer, ULONG asked, PULONG actual);
APIRET write_device(const unsigned char* bytes, ULONG n, PULONG actual);
APIRET close_device();
APIRET device_handle_type(PULONG type);
APIRET position_device(LONG offset, ULONG method, PULONG position);

// The one thread's information block, which heads the exception chain
// (exceptions.cpp).
TIB& thread_info_block();
bool handlers_registered();

// The transfer area piotest asked for and has not freed (memory.cpp).
bool transfer_area_held();
