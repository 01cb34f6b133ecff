// SPDX-License-Identifier: MIT
// The standard handles: standard input brings the script's bytes in chunks
// of the script's sizes, standard output keeps what it takes in the
// record, and each reports the handle type the script chose.
#include <algorithm>
#include <cstring>

#include "fuzz/platform/fuzz_run.h"
#include "stream/text_bytes.h"

namespace {

StandardHandleKind standard_kind(HFILE handle) {
  const FuzzScript& script = current_run().script;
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

// The first Ctrl+Z ends the text of a pipe or a device for good: once it
// has been handed out, nothing may read the handle again.
bool input_text_ended() {
  if (input_is_disk_file()) {
    return false;
  }
  const FuzzRun& run = current_run();
  const std::uint8_t* begin = run.script.input;
  const std::uint8_t* handed_out = begin + run.record.input_position;
  return std::find(begin, handed_out, kCtrlZ) != handed_out;
}

ULONG input_chunk(ULONG asked) {
  FuzzRun& run = current_run();
  const std::vector<std::uint8_t>& chunks = run.script.chunks;
  if (input_is_disk_file() || chunks.empty()) {
    return asked;
  }
  const std::uint8_t chunk = chunks[run.next_chunk++ % chunks.size()];
  if (chunk >= kWholeRequest) {
    return asked;
  }
  if (chunk == 0 && run.script.input_kind == StandardHandleKind::pipe) {
    return 1;  // A pipe's empty read is its end: it cannot come mid-stream.
  }
  return std::min<ULONG>(chunk, asked);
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

}  // namespace

bool standard_open(HFILE handle) {
  return handle < HFILE{kStandardHandles} &&
         !current_run().standard_closed[handle];
}

bool input_is_disk_file() {
  const StandardHandleKind kind = current_run().script.input_kind;
  return kind == StandardHandleKind::disk_file ||
         kind == StandardHandleKind::query_fails;
}

APIRET read_input(PVOID buffer, ULONG asked, PULONG actual) {
  FuzzRun& run = current_run();
  FuzzRecord& record = run.record;
  check(asked == kStreamBufferSize || asked == kStreamBufferSize - 1 ||
            asked == 1,
        "standard input read of an unexpected size");
  check(!record.input_failed, "standard input read again after a failed read");
  check(!input_text_ended(), "standard input read after its Ctrl+Z");
  if (run.script.on_input_read != nullptr) {
    run.script.on_input_read();
  }
  ++record.input_reads;
  if (record.input_reads == run.script.input_fails_at_read) {
    record.input_failed = true;
    return ERROR_READ_FAULT;
  }
  const std::size_t left = run.script.input_size - record.input_position;
  const ULONG n =
      static_cast<ULONG>(std::min<std::size_t>(input_chunk(asked), left));
  if (n == 0 && left > 0) {
    record.ends_of_data.push_back(record.input_position);
  }
  std::memcpy(buffer, run.script.input + record.input_position, n);
  record.input_position += n;
  *actual = n;
  return NO_ERROR;
}

APIRET write_output(const unsigned char* bytes, ULONG n, PULONG actual) {
  FuzzRun& run = current_run();
  FuzzRecord& record = run.record;
  check(!record.output_failed, "standard output written after a failed write");
  check_write_out_shape(bytes, n);
  ++record.output_writes;
  if (record.output_writes == run.script.output_fails_at_write) {
    record.output_failed = true;
    if (!run.script.short_write) {
      return ERROR_WRITE_FAULT;
    }
    n /= 2;
  }
  record.output.append(reinterpret_cast<const char*>(bytes), n);
  *actual = n;
  return NO_ERROR;
}

APIRET standard_handle_type(HFILE handle, PULONG type) {
  const StandardHandleKind kind = standard_kind(handle);
  if (!standard_open(handle) || kind == StandardHandleKind::query_fails) {
    return ERROR_INVALID_HANDLE;
  }
  *type = handle_type(kind);
  return NO_ERROR;
}
