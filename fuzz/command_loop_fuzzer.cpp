// SPDX-License-Identifier: MIT
// Runs the whole command loop with standard input and every answer of the
// driver taken from the fuzz data, then the exit routine's flushes and
// close-all. Checks that the loop ends with status 0 or 1, that standard
// output holds only the loop's own texts for the lines and answers it was
// given, and that every stream is left in a state the failure rules allow.
//
// Input: the handle types of standard input, output and error; the read of
// standard input that fails and the write of standard output that fails
// (0 for none; 0x80 makes it a short write); three chunk sizes; the length
// of standard input (two bytes, low first); standard input; then the
// driver's decisions (each request's in fuzz/platform, beside it).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "console/command_loop.h"
#include "fuzz/platform/fuzz_platform.h"
#include "fuzz/text_rules_model.h"
#include "stream/console_text.h"
#include "stream/stream_internal.h"
#include "tests/support/transcript_check.h"

namespace {

constexpr std::size_t kHeader = 10;
constexpr std::size_t kLineBuffer = 256;

// The only stream the loop opens is the device; it stays on the list of
// open streams only after a close that failed.
const Stream* device_left_open() {
  const Stream* device = nullptr;
  for (const Stream* s = open_streams_newest(); s != nullptr; s = s->next) {
    if ((s->markers & kStandardStream) != 0) {
      continue;
    }
    if (device != nullptr) {
      fuzz_fault("more than one stream besides the standard streams");
    }
    device = s;
  }
  return device;
}

// While the loop waits for a line, the device stream is idle: every
// command flushed it, so nothing is buffered or held back, and without a
// failure its last operation is none or flushed.
void check_device_between_commands() {
  const Stream* device = device_left_open();
  if (device == nullptr) {
    return;
  }
  const bool idle = device->count == 0 && device->position == device->buffer &&
                    device->held_back == kNoHeldBack;
  const bool direction_ended =
      device->last_operation == LastOperation::none ||
      device->last_operation == LastOperation::flushed ||
      (device->indicators & kError) != 0;
  if (!idle || !direction_ended) {
    fuzz_fault("device stream not idle while the loop waits for a line");
  }
}

FuzzScript script_from(const std::uint8_t* data, std::size_t size) {
  FuzzScript script;
  script.input_kind = handle_kind_from_byte(data[0]);
  script.output_kind = handle_kind_from_byte(data[1]);
  script.error_kind = handle_kind_from_byte(data[2]);
  script.input_fails_at_read = data[3] % 16U;
  script.output_fails_at_write = data[4] % 64U;
  script.short_write = (data[4] & 0x80) != 0;
  script.chunks.assign(data + 5, data + 8);
  const std::size_t length = data[8] | (std::size_t{data[9]} << 8);
  script.input = data + kHeader;
  script.input_size = std::min(length, size - kHeader);
  script.decisions = script.input + script.input_size;
  script.decisions_size = size - kHeader - script.input_size;
  script.on_input_read = check_device_between_commands;
  return script;
}

void check_streams_after_loop(int status) {
  const FuzzRecord& record = fuzz_record();
  if (status != 0 && status != 1) {
    fuzz_fault("the command loop returned a status other than 0 and 1");
  }
  const Stream* device = device_left_open();
  if (status == 0 && (device != nullptr || record.device_open)) {
    fuzz_fault("status 0 with the device still open");
  }
  if (device != nullptr) {
    // A failed close leaves the stream alive, on its open handle, with its
    // error indicator set and nothing pending: the refused bytes were
    // dropped. (An open that fails after DosOpen leaves only the handle,
    // which the process gives back when it ends.)
    if ((device->indicators & kError) == 0 || device->count != 0 ||
        device->held_back != kNoHeldBack || !record.device_open) {
      fuzz_fault("device left open in a state the failure rules do not allow");
    }
  }
  const bool output_error = (standard_output()->indicators & kError) != 0;
  if (output_error != record.output_failed) {
    fuzz_fault("standard output's error indicator differs from its writes");
  }
  if (record.input_failed && (standard_input()->indicators & kError) == 0) {
    fuzz_fault("standard input failed without its error indicator");
  }
  if (record.device_write_failed && status != 1) {
    fuzz_fault("the driver refused a byte and the close still succeeded");
  }
}

// What the exit routine does on a normal exit, short of releasing.
void exit_processing() {
  stream_flush(standard_output());
  stream_flush(standard_error());
  stream_close_all();
}

void check_transcript(const FuzzScript& script, int status) {
  const FuzzRecord& record = fuzz_record();
  ModelInput model;
  model.bytes = script.input;
  model.size = script.input_size;
  model.disk_file = script.input_kind == StandardHandleKind::disk_file ||
                    script.input_kind == StandardHandleKind::query_fails;
  model.ends_of_data = record.ends_of_data;
  model.kept = kLineBuffer - 1;
  TranscriptFacts facts;
  facts.output = record.output;
  facts.output_cut = record.output_failed;
  facts.lines = model_lines(model);
  facts.input_cut = record.input_failed;
  facts.statuses_read = record.statuses_read;
  facts.bytes_written = record.bytes_written;
  facts.exit_status = status;
  facts.input_was_read = record.input_reads > 0;
  if (const char* wrong = transcript_mismatch(facts)) {
    std::fprintf(stderr, "transcript: %s\n", wrong);
    fuzz_fault("standard output is not what the command loop may write");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < kHeader) {
    return -1;
  }
  const FuzzScript script = script_from(data, size);
  fuzz_platform_begin(script);
  if (standard_streams_setup() != 0 || transfer_area_obtain() != 0) {
    fuzz_fault("start-up failed");
  }
  char program[] = "piotest";
  char* argv[] = {program, nullptr};
  char* envp[] = {nullptr};
  const int status = command_loop(1, argv, envp);
  check_streams_after_loop(status);
  exit_processing();
  check_transcript(script, status);
  streams_release_all();
  fuzz_platform_end();
  return 0;
}
