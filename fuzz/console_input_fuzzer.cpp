// SPDX-License-Identifier: MIT
// Reads standard input line by line until its end, with the input served
// in chosen chunks as a chosen handle type, into a caller's buffer of a
// chosen size. Checks that nothing is stored outside that buffer and that
// the lines agree with the text rules' own statement in text_rules_model.
//
// Input: handle type, buffer size selector, three chunk sizes, then the
// bytes of standard input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/platform/fuzz_platform.h"
#include "fuzz/text_rules_model.h"
#include "stream/console_text.h"
#include "stream/stream_internal.h"

namespace {

constexpr std::size_t kHeader = 5;
constexpr std::size_t kGuard = 32;
constexpr unsigned char kGuardByte = 0xCC;
// Sizes either side of the command loop's 256 and of a refill's 4096.
constexpr std::size_t kBufferSizes[] = {1,   2,   3,    8,    255,  256,
                                        257, 300, 4095, 4096, 4097, 9000};

std::size_t buffer_size(std::uint8_t selector) {
  constexpr std::size_t kCount = sizeof kBufferSizes / sizeof kBufferSizes[0];
  return selector < kCount ? kBufferSizes[selector] : selector;
}

void check_guards(const std::vector<unsigned char>& area, std::size_t size) {
  for (std::size_t i = 0; i < kGuard; ++i) {
    if (area[i] != kGuardByte || area[kGuard + size + i] != kGuardByte) {
      fuzz_fault("line read stored outside the caller's buffer");
    }
  }
}

void check_end_of_input(const std::vector<std::string>& lines,
                        const FuzzScript& script, std::size_t line_size) {
  const Stream* in = standard_input();
  if ((in->indicators & kError) != 0) {
    fuzz_fault("standard input failed although every read succeeded");
  }
  ModelInput model;
  model.bytes = script.input;
  model.size = script.input_size;
  model.disk_file = script.input_kind == StandardHandleKind::disk_file ||
                    script.input_kind == StandardHandleKind::query_fails;
  model.ends_of_data = fuzz_record().ends_of_data;
  model.kept = line_size - 1;
  if (lines != model_lines(model)) {
    fuzz_fault("the lines read differ from the text rules");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < kHeader) {
    return -1;
  }
  FuzzScript script;
  script.input_kind = handle_kind_from_byte(data[0]);
  const std::size_t line_size = buffer_size(data[1]);
  script.chunks.assign(data + 2, data + kHeader);
  script.input = data + kHeader;
  script.input_size = size - kHeader;
  fuzz_platform_begin(script);
  if (standard_streams_setup() != 0 || transfer_area_obtain() != 0) {
    fuzz_fault("start-up failed");
  }

  std::vector<unsigned char> area(kGuard + line_size + kGuard, kGuardByte);
  unsigned char* buffer = area.data() + kGuard;
  std::vector<std::string> lines;
  // Each line read that returns consumes a byte or an end of data, so the
  // reads end well within this many.
  const std::size_t most_reads = 2 * script.input_size + 2;
  std::size_t touched = 0;
  for (;;) {
    if (lines.size() > most_reads) {
      fuzz_fault("line reads do not come to an end");
    }
    std::memset(buffer, kGuardByte, touched);
    char* line = console_line_read(reinterpret_cast<char*>(buffer), line_size);
    check_guards(area, line_size);
    if (line == nullptr) {
      break;
    }
    if (line != reinterpret_cast<char*>(buffer)) {
      fuzz_fault("line read returned another buffer than the caller's");
    }
    // The line may hold zero bytes of its own; its end is the last byte
    // that the read changed, which must be the terminating zero.
    std::size_t end = line_size;
    while (end > 0 && buffer[end - 1] == kGuardByte) {
      --end;
    }
    if (end == 0 || buffer[end - 1] != 0) {
      fuzz_fault("line read left its line without a terminating zero");
    }
    lines.emplace_back(reinterpret_cast<char*>(buffer), end - 1);
    touched = end;
  }
  check_end_of_input(lines, script, line_size);
  streams_release_all();
  fuzz_platform_end();
  return 0;
}
