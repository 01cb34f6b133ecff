// SPDX-License-Identifier: MIT
// A platform for the fuzz targets: every service of platform/os2.h, answered
// from the fuzz data. Standard input comes from a byte string in chunks of
// chosen sizes, as a chosen handle type; the driver behind "PIOPORT$"
// answers from a stream of decision bytes. The platform checks, as each
// request arrives, the rules a request must keep (sizes, flags, no request
// after a stream's sticky failure) and stops the run with fuzz_fault when
// one is broken. Each request goes through the fault rules of the script,
// as on the host, and may be recorded as a line in the host trace's form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/shared/fault_rules.h"

// What DosQueryHType reports for a standard handle.
enum class StandardHandleKind : std::uint8_t {
  disk_file,
  device,
  pipe,
  query_fails
};

StandardHandleKind handle_kind_from_byte(std::uint8_t byte);

// A chunk byte: 0 is a read that brings nothing (a device only: an end of
// data mid-stream, as Ctrl+D at a terminal; a pipe reads one byte instead),
// kWholeRequest and above bring all that was asked for, others that many.
inline constexpr std::uint8_t kWholeRequest = 0xF0;

struct FuzzScript {
  StandardHandleKind input_kind = StandardHandleKind::pipe;
  StandardHandleKind output_kind = StandardHandleKind::pipe;
  StandardHandleKind error_kind = StandardHandleKind::pipe;
  const std::uint8_t* input = nullptr;
  std::size_t input_size = 0;
  // Cycled through, one per read of standard input (pipes and devices;
  // a disk file brings all it is asked for up to its end).
  std::vector<std::uint8_t> chunks;
  // Standard input's n-th read (from 1) fails; 0 for never.
  std::uint32_t input_fails_at_read = 0;
  // Standard output's n-th write fails; 0 for never. With short_write the
  // handle takes half of the bytes instead of none.
  std::uint32_t output_fails_at_write = 0;
  bool short_write = false;
  // The driver's answers, one or more bytes per request; 0 once used up,
  // which always means success.
  const std::uint8_t* decisions = nullptr;
  std::size_t decisions_size = 0;
  // Called at each read of standard input, before it is answered: the
  // moments the program waits for its operator.
  void (*on_input_read)() = nullptr;
  // Calls that answer a return code and do nothing else, as PIOPORT_FAIL
  // tells the host. An injected failure answers before the platform looks
  // at the request, so it checks no rule either.
  std::vector<FaultRule> faults;
  // Whether a request that breaks a rule piotest's own requests keep stops
  // the run (the fuzz targets). Without, the reads, writes and closes of
  // the standard handles, the unsets, unwinds and raises of the exception
  // chain and DosExit are served as the host serves them, whatever the
  // request, so that a caller other than piotest gets the host's answers
  // (the contract suite). The device, the names, the memory and the file
  // pointer keep their rules either way: only piotest's requests reach
  // them.
  bool check_rules = true;
  // Whether each request's line goes into FuzzRecord::requests.
  bool record_requests = false;
};

// What the run did, as the platform saw it.
struct FuzzRecord {
  std::string output;  // The bytes standard output's handle took.
  std::size_t input_position = 0;
  // Offsets of standard input where a read brought nothing before its end.
  std::vector<std::size_t> ends_of_data;
  std::uint32_t input_reads = 0;
  bool input_failed = false;
  std::uint32_t output_writes = 0;
  bool output_failed = false;
  // The driver's successful answers, in order: the status byte handed to
  // each read that brought data, and each byte the driver took.
  std::vector<std::uint8_t> statuses_read;
  std::vector<std::uint8_t> bytes_written;
  bool device_open = false;
  bool device_failed = false;  // A read or write the driver failed.
  bool device_write_failed = false;
  std::uint32_t device_opens = 0;
  std::uint32_t device_closes_ok = 0;
  std::uint32_t device_closes_failed = 0;
  // One line per request, in the host trace's form (request_text), when
  // the script asks for them.
  std::vector<std::string> requests;
};

// Starts a run: forgets the last one and takes the script.
void fuzz_platform_begin(const FuzzScript& script);
// The script of the run under way, which a caller may change between
// requests: the contract suite sets the standard handles up after the
// start. The input it points to must outlive the run.
FuzzScript& fuzz_script();
const FuzzRecord& fuzz_record();
// Checks what must hold once the run's streams are gone: every exception
// handler unset, the transfer area freed.
void fuzz_platform_end();

// Reports a broken rule and ends the process, so that the fuzzer keeps the
// input that led here.
[[noreturn]] void fuzz_fault(const char* what);
