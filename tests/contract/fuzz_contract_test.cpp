// SPDX-License-Identifier: MIT
// The contract suite on the fuzz platform: standard input is the file or
// pipe to read, standard output the one to write, the faults and the
// records of the requests come from the script, and the rules that
// piotest's own requests keep are not checked, since the suite's requests
// are not piotest's.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/platform/fuzz_platform.h"
#include "tests/contract/contract_suite.h"

namespace {

constexpr HFILE kInput = 0;
constexpr HFILE kOutput = 1;

// What standard input serves; the script points into it.
std::string input_bytes;

StandardHandleKind standard_kind(HandleKind kind) {
  return kind == HandleKind::file ? StandardHandleKind::disk_file
                                  : StandardHandleKind::pipe;
}

struct FuzzPlatform {
  static void start(const std::vector<FaultRule>& faults) {
    FuzzScript script;
    script.check_rules = false;
    script.record_requests = true;
    script.faults = faults;
    fuzz_platform_begin(script);
  }

  static std::vector<std::string> requests() { return fuzz_record().requests; }

  static HFILE readable(HandleKind kind, const std::string& bytes) {
    input_bytes = bytes;
    FuzzScript& script = fuzz_script();
    script.input_kind = standard_kind(kind);
    script.input = reinterpret_cast<const std::uint8_t*>(input_bytes.data());
    script.input_size = input_bytes.size();
    return kInput;
  }

  static HFILE writable(HandleKind kind) {
    fuzz_script().output_kind = standard_kind(kind);
    return kOutput;
  }

  static std::string taken(HFILE /*handle*/, HandleKind /*kind*/) {
    return fuzz_record().output;
  }

  static void standard_handle(HFILE handle, ULONG type) {
    const StandardHandleKind kind =
        type == HANDTYPE_FILE   ? StandardHandleKind::disk_file
        : type == HANDTYPE_PIPE ? StandardHandleKind::pipe
                                : StandardHandleKind::device;
    FuzzScript& script = fuzz_script();
    StandardHandleKind* kinds[] = {&script.input_kind, &script.output_kind,
                                   &script.error_kind};
    *kinds[handle] = kind;
  }

  [[noreturn]] static void end_process(void (*body)()) {
    body();
    DosExit(EXIT_PROCESS, 0);
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Fuzz, PlatformContract, FuzzPlatform);
