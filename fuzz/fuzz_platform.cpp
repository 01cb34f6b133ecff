// SPDX-License-Identifier: MIT
#include "fuzz/fuzz_platform.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/command_loop.h"
#include "console/process.h"
#include "platform/shared/exception_chain.h"
#include "platform/shared/handle_limit.h"
#include "platform/shared/memory_arguments.h"
#include "platform/shared/process_end.h"
#include "platform/shared/request_envelope.h"
#include "platform/shared/request_text.h"
#include "platform/shared/signal_focus.h"
#include "stream/stream.h"
#include "stream/text_bytes.h"

namespace {

constexpr HFILE kInput = kStandardInputHandle;
constexpr HFILE kOutput = kStandardOutputHandle;
constexpr HFILE kError = kStandardErrorHandle;
constexpr HFILE kDevice = kStandardErrorHandle + 1;
constexpr HFILE kStandardHandles = kStandardErrorHandle + 1;
constexpr char kFullDeviceName[] = "\\DEV\\PIOPORT$";
// Forward slashes in the platform's answer become backslashes before the
// open; this answer checks that they do.
constexpr char kSlashedDeviceName[] = "/DEV/PIOPORT$";

FuzzScript script;
FuzzRecord record;
std::size_t decisions_used = 0;
std::size_t next_chunk = 0;
// Until a DosSetRelMaxFH has raised the limit, a second open may not come.
bool open_retry_pending = false;
bool handle_limit_raised = false;
ULONG handle_limit = kFirstHandleLimit;
PVOID allocated = nullptr;
// Memory that a caller other than piotest asked for.
std::vector<PVOID> others;
// Start-up's heap region stays for the process's life, so it outlives runs.
PVOID heap_region = nullptr;
// Heads the exception chain, newest first.
TIB thread_block{};
// The script's fault rules, and its request lines when it asks for them.
RequestEnvelope envelope;
// The standard handles closed in this run.
bool standard_closed[kStandardHandles] = {};
ULONG focus_count = 0;
ProcessEnd end{};

bool handlers_registered() { return thread_block.tib_pexchain != nullptr; }

// A rule that piotest's requests keep. One that a request breaks stops the
// run when the script checks the rules; otherwise the request goes on to
// be served as the host serves it.
void check(bool kept, const char* rule) {
  if (!kept && script.check_rules) {
    fuzz_fault(rule);
  }
}

// Every service, as on the host, through the shared envelope.
template <typename Work, typename Line>
APIRET serve(Service service, Work work, Line line) {
  return serve_request(&envelope, service, work, line, [](auto make_line) {
    record.requests.push_back(make_line());
  });
}

bool standard_open(HFILE handle) {
  return handle < kStandardHandles && !standard_closed[handle];
}

std::uint8_t decision() {
  if (decisions_used >= script.decisions_size) {
    return 0;
  }
  return script.decisions[decisions_used++];
}

StandardHandleKind standard_kind(HFILE handle) {
  if (handle == kInput) {
    return script.input_kind;
  }
  return handle == kOutput ? script.output_kind : script.error_kind;
}

ULONG handle_type(StandardHandleKind kind) {
  switch (kind) {
    case StandardHandleKind::device:
      return HANDTYPE_DEVICE;
    case StandardHandleKind::pipe:
      return HANDTYPE_PIPE;
    case StandardHandleKind::disk_file:
    case StandardHandleKind::query_fails:
      break;
  }
  return HANDTYPE_FILE;
}

bool input_is_disk_file() {
  return script.input_kind == StandardHandleKind::disk_file ||
         script.input_kind == StandardHandleKind::query_fails;
}

// The first Ctrl+Z ends the text of a pipe or a device for good: once it
// has been handed out, nothing may read the handle again.
bool input_text_ended() {
  if (input_is_disk_file()) {
    return false;
  }
  const std::uint8_t* begin = script.input;
  const std::uint8_t* handed_out = begin + record.input_position;
  return std::find(begin, handed_out, kCtrlZ) != handed_out;
}

ULONG input_chunk(ULONG asked) {
  if (input_is_disk_file() || script.chunks.empty()) {
    return asked;
  }
  const std::uint8_t chunk = script.chunks[next_chunk++ % script.chunks.size()];
  if (chunk >= kWholeRequest) {
    return asked;
  }
  if (chunk == 0 && script.input_kind == StandardHandleKind::pipe) {
    return 1;  // A pipe's empty read is its end: it cannot come mid-stream.
  }
  return std::min<ULONG>(chunk, asked);
}

APIRET read_input(PVOID buffer, ULONG asked, PULONG actual) {
  check(asked == kStreamBufferSize || asked == kStreamBufferSize - 1 ||
            asked == 1,
        "standard input read of an unexpected size");
  check(!record.input_failed, "standard input read again after a failed read");
  check(!input_text_ended(), "standard input read after its Ctrl+Z");
  if (script.on_input_read != nullptr) {
    script.on_input_read();
  }
  ++record.input_reads;
  if (record.input_reads == script.input_fails_at_read) {
    record.input_failed = true;
    return ERROR_READ_FAULT;
  }
  const std::size_t left = script.input_size - record.input_position;
  const ULONG n =
      static_cast<ULONG>(std::min<std::size_t>(input_chunk(asked), left));
  if (n == 0 && left > 0) {
    record.ends_of_data.push_back(record.input_position);
  }
  std::memcpy(buffer, script.input + record.input_position, n);
  record.input_position += n;
  *actual = n;
  return NO_ERROR;
}

// A write-out sends its text up to and including the last line feed, then
// the rest: so no request holds a line feed that is not its last byte.
void check_write_out_shape(const unsigned char* bytes, ULONG n) {
  check(n != 0, "empty write to standard output");
  check(n <= kTransferAreaSize,
        "write to standard output larger than a translated buffer");
  check(std::find(bytes, bytes + n, kLf) == bytes + n || bytes[n - 1] == kLf,
        "write to standard output with text after its last line feed");
}

APIRET write_output(const unsigned char* bytes, ULONG n, PULONG actual) {
  check(!record.output_failed, "standard output written after a failed write");
  check_write_out_shape(bytes, n);
  ++record.output_writes;
  if (record.output_writes == script.output_fails_at_write) {
    record.output_failed = true;
    if (!script.short_write) {
      return ERROR_WRITE_FAULT;
    }
    n /= 2;
  }
  record.output.append(reinterpret_cast<const char*>(bytes), n);
  *actual = n;
  return NO_ERROR;
}

void check_device_usable() {
  if (!record.device_open) {
    fuzz_fault("request on the device while it is not open");
  }
  if (record.device_failed) {
    fuzz_fault("request on the device after its sticky failure");
  }
}

// Decision: 0-3 a reply of 1 to 4 bytes, 4 a whole buffer, 5 no data,
// 6 and 7 failures. The next decision is the status byte.
APIRET read_device(PVOID buffer, ULONG asked, PULONG actual) {
  check_device_usable();
  if (asked != kStreamBufferSize) {
    fuzz_fault("device read of a size other than 4096");
  }
  const std::uint8_t kind = decision() % 8;
  if (kind == 6 || kind == 7) {
    record.device_failed = true;
    return kind == 6 ? ERROR_READ_FAULT : ERROR_GEN_FAILURE;
  }
  ULONG n = kind < 4 ? kind + 1U : asked;
  if (kind == 5) {
    n = 0;
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  if (n > 0) {
    std::memset(bytes, 0xA5, n);
    bytes[0] = decision();
    record.statuses_read.push_back(bytes[0]);
  }
  *actual = n;
  return NO_ERROR;
}

// Decision: 0-4 taken, 5 and 7 refused, 6 a count of none.
APIRET write_device(const unsigned char* bytes, ULONG n, PULONG actual) {
  check_device_usable();
  if (n != 1 || (bytes[0] != 0xFF && bytes[0] != 0x00)) {
    fuzz_fault("device write other than the one byte 0xff or 0x00");
  }
  const std::uint8_t kind = decision() % 8;
  if (kind >= 5) {
    record.device_failed = true;
    record.device_write_failed = true;
    *actual = 0;
    return kind == 6 ? NO_ERROR : ERROR_WRITE_FAULT;
  }
  record.bytes_written.push_back(bytes[0]);
  *actual = 1;
  return NO_ERROR;
}

// Runs what is left of the exit list and ends the process, as the host
// does. A routine that exits again or says EXLST_EXIT comes back here.
[[noreturn]] void finish_exit() {
  process_end_run_routines(
      &end, [](PFNEXITLIST routine, ULONG code) { routine(code); });
  _exit(static_cast<int>(end.status & 0xff));
}

// Decision: 7 not found, 6 too many open files (once, before a retry),
// else opened.
APIRET open_device(PCSZ name, PHFILE handle, PULONG action, ULONG size,
                   ULONG attribute, ULONG flags, ULONG mode, PEAOP2 eas) {
  if (std::strcmp(name, kFullDeviceName) != 0) {
    fuzz_fault("open of a name other than the expanded device name");
  }
  if (size != 0 || attribute != FILE_NORMAL || eas != nullptr ||
      flags != OPEN_ACTION_OPEN_IF_EXISTS ||
      mode != (OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NOINHERIT |
               OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READWRITE)) {
    fuzz_fault("device open with other arguments than open-if-exists 0x20a2");
  }
  if (record.device_open) {
    fuzz_fault("device opened twice");
  }
  if (open_retry_pending && !handle_limit_raised) {
    fuzz_fault("open retried without raising the handle limit");
  }
  ++record.device_opens;
  if (record.device_opens > 2) {
    fuzz_fault("more than one retry of the open");
  }
  const std::uint8_t kind = decision() % 8;
  if (kind == 6 && !open_retry_pending) {
    open_retry_pending = true;
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  if (kind == 7) {
    return ERROR_FILE_NOT_FOUND;
  }
  *handle = kDevice;
  *action = FILE_EXISTED;
  record.device_open = true;
  return NO_ERROR;
}

APIRET read_handle(HFILE handle, PVOID buffer, ULONG asked, PULONG actual) {
  if (handle == kInput && standard_open(kInput)) {
    return read_input(buffer, asked, actual);
  }
  if (handle == kDevice) {
    return read_device(buffer, asked, actual);
  }
  check(false, "read of a handle that is not read");
  return standard_open(handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
}

// Standard error takes what it is given, and keeps none of it.
APIRET write_handle(HFILE handle, const unsigned char* bytes, ULONG n,
                    PULONG actual) {
  if (handle == kOutput && standard_open(kOutput)) {
    return write_output(bytes, n, actual);
  }
  if (handle == kDevice) {
    return write_device(bytes, n, actual);
  }
  check(false, handle == kError ? "a write to standard error"
                                : "write of a handle that is not written");
  if (handle == kError && standard_open(kError)) {
    *actual = n;
    return NO_ERROR;
  }
  return standard_open(handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
}

// Decision for the device: 3 fails the close and leaves the handle open.
APIRET close_handle(HFILE handle) {
  if (handle == kDevice) {
    if (!record.device_open) {
      fuzz_fault("close of the device while it is not open");
    }
    if (record.device_write_failed) {
      fuzz_fault("close of the device after the driver refused a byte");
    }
    if (decision() % 4 == 3) {
      ++record.device_closes_failed;
      return ERROR_INVALID_HANDLE;
    }
    ++record.device_closes_ok;
    record.device_open = false;
    return NO_ERROR;
  }
  check(false, "close of a handle other than the device's");
  if (!standard_open(handle)) {
    return ERROR_INVALID_HANDLE;
  }
  standard_closed[handle] = true;
  return NO_ERROR;
}

// Decision for the device: 0-4 a character device, 5 a disk file, 6 a
// pipe, 7 a failed query; bit 0x80 adds a flag above the low byte.
APIRET query_handle_type(HFILE handle, PULONG type) {
  if (handle < kStandardHandles) {
    const StandardHandleKind kind = standard_kind(handle);
    if (!standard_open(handle) || kind == StandardHandleKind::query_fails) {
      return ERROR_INVALID_HANDLE;
    }
    *type = handle_type(kind);
    return NO_ERROR;
  }
  if (handle != kDevice || !record.device_open) {
    fuzz_fault("handle type asked of a handle that is not open");
  }
  const std::uint8_t byte = decision();
  const std::uint8_t kind = byte % 8;
  if (kind == 7) {
    return ERROR_INVALID_HANDLE;
  }
  const ULONG device_type = kind < 5    ? HANDTYPE_DEVICE
                            : kind == 5 ? HANDTYPE_FILE
                                        : HANDTYPE_PIPE;
  *type = device_type | ((byte & 0x80) != 0 ? 0x8000U : 0U);
  return NO_ERROR;
}

// Decision: 7 fails, 6 answers with forward slashes.
APIRET expand_name(PCSZ name, ULONG level, PVOID buffer, ULONG size,
                   const char** full) {
  check(level == FIL_QUERYFULLNAME && size == CCHMAXPATH,
        "name expansion with another level or buffer size");
  if (std::strcmp(name, kDeviceName) != 0) {
    fuzz_fault("name expansion of a name other than the device's");
  }
  if (level != FIL_QUERYFULLNAME) {
    return ERROR_INVALID_LEVEL;
  }
  const std::uint8_t kind = decision() % 8;
  if (kind == 7) {
    return ERROR_FILE_NOT_FOUND;
  }
  const char* answer = kind == 6 ? kSlashedDeviceName : kFullDeviceName;
  if (std::strlen(answer) + 1 > size) {
    return ERROR_BUFFER_OVERFLOW;
  }
  *full = answer;
  std::memcpy(buffer, answer, std::strlen(answer) + 1);
  return NO_ERROR;
}

// Standard input as a disk file moves; the device, taken for a disk file,
// is positioned at its start. Decision for the device: 7 fails.
APIRET move_file_pointer(HFILE handle, LONG offset, ULONG method,
                         PULONG position) {
  if (handle == kInput && standard_open(kInput) && input_is_disk_file()) {
    if (method != FILE_CURRENT || offset != -1) {
      fuzz_fault("standard input moved other than one byte back");
    }
    if (record.input_position == 0) {
      return ERROR_NEGATIVE_SEEK;
    }
    --record.input_position;
    *position = static_cast<ULONG>(record.input_position);
    return NO_ERROR;
  }
  if (handle == kDevice && record.device_open) {
    if (method != FILE_BEGIN || offset != 0) {
      fuzz_fault("device positioned other than at its start");
    }
    if (decision() % 8 == 7) {
      return ERROR_SEEK_ON_DEVICE;
    }
    *position = 0;
    return NO_ERROR;
  }
  fuzz_fault("positioning of a handle that is not a disk file");
}

// Decision: 3 fails. The limit moves by the change, never below the
// handles open.
APIRET change_handle_limit(LONG change, PULONG maximum) {
  check(change == 64 && open_retry_pending,
        "handle limit raised other than by 64 after too many files");
  if (decision() % 4 == 3) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  handle_limit_raised = change > 0;
  const ULONG lowest = record.device_open ? kDevice + 1 : kDevice;
  handle_limit = moved_handle_limit(handle_limit, change, lowest);
  *maximum = handle_limit;
  return NO_ERROR;
}

// Memory other than the heap region and the transfer area is piotest's
// fault; for another caller it is served as on the host, from `others`.
APIRET allocate(PPVOID memory, ULONG size, ULONG flags) {
  if (size == kHeapInitialRegion && flags == kHeapRegionFlags &&
      heap_region == nullptr) {
    heap_region = std::malloc(size);
    *memory = heap_region;
    return heap_region == nullptr ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR;
  }
  const bool transfer_area = size == kTransferAreaSize &&
                             flags == (PAG_READ | PAG_WRITE | PAG_COMMIT) &&
                             allocated == nullptr;
  check(transfer_area,
        "memory asked for other than the heap region and the transfer area");
  if (APIRET wrong = alloc_mem_arguments(size, flags); wrong != NO_ERROR) {
    return wrong;
  }
  // Exactly the size asked, so that the address sanitizer sees any access
  // beyond it.
  void* block = std::malloc(size);
  if (block == nullptr) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  (transfer_area ? allocated : others.emplace_back()) = block;
  *memory = block;
  return NO_ERROR;
}

APIRET release(PVOID memory) {
  if (memory != nullptr && memory == allocated) {
    std::free(memory);
    allocated = nullptr;
    return NO_ERROR;
  }
  check(false, "free of memory that was not allocated");
  auto found = std::find(others.begin(), others.end(), memory);
  if (memory == nullptr || found == others.end()) {
    return ERROR_INVALID_ADDRESS;
  }
  std::free(memory);
  others.erase(found);
  return NO_ERROR;
}

}  // namespace

StandardHandleKind handle_kind_from_byte(std::uint8_t byte) {
  return static_cast<StandardHandleKind>(byte % 4);
}

void fuzz_platform_begin(const FuzzScript& next) {
  script = next;
  record = FuzzRecord{};
  decisions_used = 0;
  next_chunk = 0;
  open_retry_pending = false;
  handle_limit_raised = false;
  handle_limit = kFirstHandleLimit;
  envelope = RequestEnvelope{script.faults, {}, script.record_requests};
  std::fill(std::begin(standard_closed), std::end(standard_closed), false);
  focus_count = 0;
  end = ProcessEnd{};
  if (allocated != nullptr || handlers_registered()) {
    fuzz_fault("the last run left memory or an exception handler behind");
  }
}

FuzzScript& fuzz_script() { return script; }

const FuzzRecord& fuzz_record() { return record; }

void fuzz_platform_end() {
  if (handlers_registered()) {
    fuzz_fault("an exception handler is still registered");
  }
  if (allocated != nullptr) {
    fuzz_fault("the transfer area was not released");
  }
}

void fuzz_fault(const char* what) {
  std::fprintf(stderr, "fuzz platform: %s\n", what);
  std::abort();
}

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
               ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode,
               PEAOP2 peaop2) {
  *phf = 0;
  *pulAction = 0;
  return serve(
      Service::DosOpen,
      [&] {
        return open_device(pszFileName, phf, pulAction, cbFile, ulAttribute,
                           fsOpenFlags, fsOpenMode, peaop2);
      },
      [&](APIRET rc) {
        return request_text::open(pszFileName, cbFile, ulAttribute, fsOpenFlags,
                                  fsOpenMode, rc, *phf, *pulAction);
      });
}

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
  *pcbActual = 0;
  return serve(
      Service::DosRead,
      [&] { return read_handle(hFile, pBuffer, cbRead, pcbActual); },
      [&](APIRET rc) {
        return request_text::read(hFile, cbRead, rc, *pcbActual);
      });
}

APIRET DosWrite(HFILE hFile, const VOID* pBuffer, ULONG cbWrite,
                PULONG pcbActual) {
  *pcbActual = 0;
  const auto* bytes = static_cast<const unsigned char*>(pBuffer);
  return serve(
      Service::DosWrite,
      [&] { return write_handle(hFile, bytes, cbWrite, pcbActual); },
      [&](APIRET rc) {
        return request_text::write(hFile, cbWrite, rc, *pcbActual);
      });
}

APIRET DosClose(HFILE hFile) {
  return serve(
      Service::DosClose, [&] { return close_handle(hFile); },
      [&](APIRET rc) { return request_text::close(hFile, rc); });
}

APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr) {
  *pType = 0;
  *pAttr = 0;
  return serve(
      Service::DosQueryHType, [&] { return query_handle_type(hFile, pType); },
      [&](APIRET rc) {
        return request_text::query_htype(hFile, rc, *pType, *pAttr);
      });
}

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf,
                        ULONG cbInfoBuf) {
  const char* full = nullptr;
  return serve(
      Service::DosQueryPathInfo,
      [&] {
        return expand_name(pszPathName, ulInfoLevel, pInfoBuf, cbInfoBuf,
                           &full);
      },
      [&](APIRET rc) {
        return request_text::query_path_info(pszPathName, ulInfoLevel,
                                             cbInfoBuf, rc, full);
      });
}

APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual) {
  *ibActual = 0;
  return serve(
      Service::DosSetFilePtr,
      [&] { return move_file_pointer(hFile, ib, method, ibActual); },
      [&](APIRET rc) {
        return request_text::set_file_ptr(hFile, ib, method, rc, *ibActual);
      });
}

APIRET DosSetRelMaxFH(PLONG pcbReqCount, PULONG pcbCurMaxFH) {
  *pcbCurMaxFH = 0;
  return serve(
      Service::DosSetRelMaxFH,
      [&] { return change_handle_limit(*pcbReqCount, pcbCurMaxFH); },
      [&](APIRET rc) {
        return request_text::set_rel_max_fh(*pcbReqCount, rc, *pcbCurMaxFH);
      });
}

APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag) {
  *ppb = nullptr;
  return serve(
      Service::DosAllocMem, [&] { return allocate(ppb, cb, flag); },
      [&](APIRET rc) { return request_text::alloc_mem(cb, flag, rc); });
}

APIRET DosFreeMem(PVOID pb) {
  return serve(
      Service::DosFreeMem, [&] { return release(pb); },
      [&](APIRET rc) { return request_text::free_mem(rc); });
}

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  return serve(
      Service::DosSetExceptionHandler,
      [&] { return chain_set(&thread_block, pERegRec); },
      [&](APIRET rc) { return request_text::set_exception_handler(rc); });
}

// piotest's handlers come off in the order they went on.
APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  return serve(
      Service::DosUnsetExceptionHandler,
      [&] {
        check(thread_block.tib_pexchain == pERegRec,
              "exception handler unset out of order");
        return chain_unset(&thread_block, pERegRec);
      },
      [&](APIRET rc) { return request_text::unset_exception_handler(rc); });
}

// No signal arrives in a fuzz run, so piotest never holds one back to
// unwind for or to raise again.
APIRET DosUnwindException(PEXCEPTIONREGISTRATIONRECORD phandler,
                          PVOID pTargetIP, PEXCEPTIONREPORTRECORD pERepRec) {
  return serve(
      Service::DosUnwindException,
      [&] {
        check(false, "unwind without a signal held back");
        return chain_unwind(&thread_block, phandler, pTargetIP, pERepRec);
      },
      [&](APIRET rc) { return request_text::unwind_exception(rc); });
}

// A report that no handler dismisses would end the process by its signal
// after the exit routines; here it stops the run at once.
APIRET DosRaiseException(PEXCEPTIONREPORTRECORD pexcept) {
  bool handled = true;
  const APIRET rc = serve(
      Service::DosRaiseException,
      [&] {
        check(false, "exception raised without a signal held back");
        return chain_raise(&thread_block, pexcept, &handled);
      },
      [&](APIRET code) {
        return request_text::raise_exception(pexcept, code);
      });
  if (!handled) {
    fuzz_fault("an exception that no handler dismissed");
  }
  return rc;
}

APIRET DosSetSignalExceptionFocus(BOOL32 flag, PULONG pulTimes) {
  *pulTimes = 0;
  return serve(
      Service::DosSetSignalExceptionFocus,
      [&] { return signal_focus_change(&focus_count, flag, pulTimes); },
      [&](APIRET rc) {
        return request_text::set_signal_exception_focus(flag, rc, *pulTimes);
      });
}

// The thread's block is the one that heads the exception chain.
APIRET DosGetInfoBlocks(PTIB* pptib, PPIB* pppib) {
  static char command[] = "piotest\0";
  static char environment[] = "\0";
  static PIB pib{1, 0, 0, command, environment, 0, 0};
  *pptib = nullptr;
  *pppib = nullptr;
  return serve(
      Service::DosGetInfoBlocks,
      [&] {
        *pptib = &thread_block;
        *pppib = &pib;
        return NO_ERROR;
      },
      [&](APIRET rc) { return request_text::get_info_blocks(rc); });
}

APIRET DosExitList(ULONG ordercode, PFNEXITLIST pfn) {
  const APIRET rc = serve(
      Service::DosExitList,
      [&] { return process_end_change(&end, ordercode, pfn); },
      [&](APIRET code) { return request_text::exit_list(ordercode, code); });
  if (rc == NO_ERROR && (ordercode & 0xFF) == EXLST_EXIT) {
    finish_exit();
  }
  return rc;
}

// A routine that exits again keeps the status the process first gave,
// unless that was 0 (process_end.h).
VOID DosExit(ULONG action, ULONG result) {
  if (envelope.traced) {
    record.requests.push_back(request_text::exit(action, result));
  }
  check(false, "the process ended inside a fuzz run");
  process_end_begin(&end, result, TC_EXIT);
  finish_exit();
}
