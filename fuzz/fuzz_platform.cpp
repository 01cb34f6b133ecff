// SPDX-License-Identifier: MIT
#include "fuzz/fuzz_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/process.h"
#include "platform/shared/exception_chain.h"

namespace {

constexpr HFILE kInput = 0;
constexpr HFILE kOutput = 1;
constexpr HFILE kError = 2;
constexpr HFILE kDevice = 3;
constexpr ULONG kRefillSize = 4096;
constexpr ULONG kTransferAreaSize = 8192;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;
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
PVOID allocated = nullptr;
// Start-up's heap region stays for the process's life, so it outlives runs.
PVOID heap_region = nullptr;
// Heads the exception chain, newest first.
TIB thread_block{};

bool handlers_registered() { return thread_block.tib_pexchain != nullptr; }

std::uint8_t decision() {
  if (decisions_used >= script.decisions_size) {
    return 0;
  }
  return script.decisions[decisions_used++];
}

HandleKind standard_kind(HFILE handle) {
  if (handle == kInput) {
    return script.input_kind;
  }
  return handle == kOutput ? script.output_kind : script.error_kind;
}

ULONG handle_type(HandleKind kind) {
  switch (kind) {
    case HandleKind::device:
      return HANDTYPE_DEVICE;
    case HandleKind::pipe:
      return HANDTYPE_PIPE;
    case HandleKind::disk_file:
    case HandleKind::query_fails:
      break;
  }
  return HANDTYPE_FILE;
}

bool input_is_disk_file() {
  return script.input_kind == HandleKind::disk_file ||
         script.input_kind == HandleKind::query_fails;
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
  if (chunk == 0 && script.input_kind == HandleKind::pipe) {
    return 1;  // A pipe's empty read is its end: it cannot come mid-stream.
  }
  return std::min<ULONG>(chunk, asked);
}

APIRET read_input(PVOID buffer, ULONG asked, PULONG actual) {
  if (asked != kRefillSize && asked != kRefillSize - 1 && asked != 1) {
    fuzz_fault("standard input read of an unexpected size");
  }
  if (record.input_failed) {
    fuzz_fault("standard input read again after a failed read");
  }
  if (input_text_ended()) {
    fuzz_fault("standard input read after its Ctrl+Z");
  }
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
  if (n == 0) {
    fuzz_fault("empty write to standard output");
  }
  if (n > 2 * kRefillSize) {
    fuzz_fault("write to standard output larger than a translated buffer");
  }
  if (std::find(bytes, bytes + n, kLf) != bytes + n && bytes[n - 1] != kLf) {
    fuzz_fault("write to standard output with text after its last line feed");
  }
}

APIRET write_output(const unsigned char* bytes, ULONG n, PULONG actual) {
  if (record.output_failed) {
    fuzz_fault("standard output written after a failed write");
  }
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
  if (asked != kRefillSize) {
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

}  // namespace

HandleKind handle_kind_from_byte(std::uint8_t byte) {
  return static_cast<HandleKind>(byte % 4);
}

void fuzz_platform_begin(const FuzzScript& next) {
  script = next;
  record = FuzzRecord{};
  decisions_used = 0;
  next_chunk = 0;
  open_retry_pending = false;
  handle_limit_raised = false;
  if (allocated != nullptr || handlers_registered()) {
    fuzz_fault("the last run left memory or an exception handler behind");
  }
}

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
  if (std::strcmp(pszFileName, kFullDeviceName) != 0) {
    fuzz_fault("open of a name other than the expanded device name");
  }
  if (cbFile != 0 || ulAttribute != FILE_NORMAL || peaop2 != nullptr ||
      fsOpenFlags != OPEN_ACTION_OPEN_IF_EXISTS ||
      fsOpenMode != (OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NOINHERIT |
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
  *phf = kDevice;
  *pulAction = FILE_EXISTED;
  record.device_open = true;
  return NO_ERROR;
}

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
  *pcbActual = 0;
  if (hFile == kInput) {
    return read_input(pBuffer, cbRead, pcbActual);
  }
  if (hFile == kDevice) {
    return read_device(pBuffer, cbRead, pcbActual);
  }
  fuzz_fault("read of a handle that is not read");
}

APIRET DosWrite(HFILE hFile, const VOID* pBuffer, ULONG cbWrite,
                PULONG pcbActual) {
  *pcbActual = 0;
  const auto* bytes = static_cast<const unsigned char*>(pBuffer);
  if (hFile == kOutput) {
    return write_output(bytes, cbWrite, pcbActual);
  }
  if (hFile == kDevice) {
    return write_device(bytes, cbWrite, pcbActual);
  }
  fuzz_fault(hFile == kError ? "a write to standard error"
                             : "write of a handle that is not written");
}

// Decision: 3 fails the close and leaves the handle open.
APIRET DosClose(HFILE hFile) {
  if (hFile != kDevice) {
    fuzz_fault("close of a handle other than the device's");
  }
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

// Decision for the device: 0-4 a character device, 5 a disk file, 6 a
// pipe, 7 a failed query; bit 0x80 adds a flag above the low byte.
APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr) {
  *pType = 0;
  *pAttr = 0;
  if (hFile <= kError) {
    const HandleKind kind = standard_kind(hFile);
    if (kind == HandleKind::query_fails) {
      return ERROR_INVALID_HANDLE;
    }
    *pType = handle_type(kind);
    return NO_ERROR;
  }
  if (hFile != kDevice || !record.device_open) {
    fuzz_fault("handle type asked of a handle that is not open");
  }
  const std::uint8_t byte = decision();
  const std::uint8_t kind = byte % 8;
  if (kind == 7) {
    return ERROR_INVALID_HANDLE;
  }
  const ULONG type = kind < 5    ? HANDTYPE_DEVICE
                     : kind == 5 ? HANDTYPE_FILE
                                 : HANDTYPE_PIPE;
  *pType = type | ((byte & 0x80) != 0 ? 0x8000U : 0U);
  return NO_ERROR;
}

// Decision: 7 fails, 6 answers with forward slashes.
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf,
                        ULONG cbInfoBuf) {
  if (ulInfoLevel != FIL_QUERYFULLNAME || cbInfoBuf != CCHMAXPATH) {
    fuzz_fault("name expansion with another level or buffer size");
  }
  if (std::strcmp(pszPathName, "PIOPORT$") != 0) {
    fuzz_fault("name expansion of a name other than the device's");
  }
  const std::uint8_t kind = decision() % 8;
  if (kind == 7) {
    return ERROR_FILE_NOT_FOUND;
  }
  const char* full = kind == 6 ? kSlashedDeviceName : kFullDeviceName;
  std::memcpy(pInfoBuf, full, std::strlen(full) + 1);
  return NO_ERROR;
}

// Standard input as a disk file moves; the device, taken for a disk file,
// is positioned at its start. Decision for the device: 7 fails.
APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual) {
  if (hFile == kInput && input_is_disk_file()) {
    if (method != FILE_CURRENT || ib != -1) {
      fuzz_fault("standard input moved other than one byte back");
    }
    if (record.input_position == 0) {
      return ERROR_NEGATIVE_SEEK;
    }
    --record.input_position;
    *ibActual = static_cast<ULONG>(record.input_position);
    return NO_ERROR;
  }
  if (hFile == kDevice && record.device_open) {
    if (method != FILE_BEGIN || ib != 0) {
      fuzz_fault("device positioned other than at its start");
    }
    if (decision() % 8 == 7) {
      return ERROR_SEEK_ON_DEVICE;
    }
    *ibActual = 0;
    return NO_ERROR;
  }
  fuzz_fault("positioning of a handle that is not a disk file");
}

// Decision: 3 fails.
APIRET DosSetRelMaxFH(PLONG pcbReqCount, PULONG pcbCurMaxFH) {
  if (*pcbReqCount != 64 || !open_retry_pending) {
    fuzz_fault("handle limit raised other than by 64 after too many files");
  }
  if (decision() % 4 == 3) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  handle_limit_raised = true;
  *pcbCurMaxFH = 84;
  return NO_ERROR;
}

APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag) {
  if (cb == kHeapInitialRegion && flag == kHeapRegionFlags &&
      heap_region == nullptr) {
    heap_region = std::malloc(cb);
    *ppb = heap_region;
    return heap_region == nullptr ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR;
  }
  if (cb != kTransferAreaSize || flag != (PAG_READ | PAG_WRITE | PAG_COMMIT) ||
      allocated != nullptr) {
    fuzz_fault(
        "memory asked for other than the heap region and the transfer area");
  }
  // Exactly the size asked, so that the address sanitizer sees any access
  // beyond it.
  allocated = std::malloc(cb);
  *ppb = allocated;
  return allocated == nullptr ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR;
}

APIRET DosFreeMem(PVOID pb) {
  if (pb == nullptr || pb != allocated) {
    fuzz_fault("free of memory that was not allocated");
  }
  std::free(pb);
  allocated = nullptr;
  return NO_ERROR;
}

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  return chain_set(&thread_block, pERegRec);
}

// Handlers come off in the order they went on.
APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec) {
  if (thread_block.tib_pexchain != pERegRec) {
    fuzz_fault("exception handler unset out of order");
  }
  return chain_unset(&thread_block, pERegRec);
}

// No signal arrives in a fuzz run, so nothing is ever held back to be
// unwound for or raised again.
APIRET DosUnwindException(PEXCEPTIONREGISTRATIONRECORD /*phandler*/,
                          PVOID /*pTargetIP*/,
                          PEXCEPTIONREPORTRECORD /*pERepRec*/) {
  fuzz_fault("unwind without a signal held back");
}

APIRET DosRaiseException(PEXCEPTIONREPORTRECORD /*pexcept*/) {
  fuzz_fault("exception raised without a signal held back");
}

APIRET DosSetSignalExceptionFocus(BOOL32 /*flag*/, PULONG pulTimes) {
  *pulTimes = 1;
  return NO_ERROR;
}

APIRET DosGetInfoBlocks(PTIB* pptib, PPIB* pppib) {
  static char command[] = "piotest\0";
  static char environment[] = "\0";
  static TIB tib{};
  static PIB pib{1, 0, 0, command, environment, 0, 0};
  *pptib = &tib;
  *pppib = &pib;
  return NO_ERROR;
}

APIRET DosExitList(ULONG /*ordercode*/, PFNEXITLIST /*pfn*/) {
  return NO_ERROR;
}

VOID DosExit(ULONG /*action*/, ULONG /*result*/) {
  fuzz_fault("the process ended inside a fuzz run");
}
