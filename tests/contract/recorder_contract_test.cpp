// SPDX-License-Identifier: MIT
// The contract suite on the recording platform: handles, their bytes and
// the faults are scripted, the requests are the recorded lines.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/contract/contract_suite.h"
#include "tests/recorder/recording_platform.h"

namespace {

HFILE next_handle = 10;

struct RecordingPlatform {
  static void start(const std::vector<FaultRule>& faults) {
    recording::reset();
    recording::register_device("PIOPORT$");
    for (const FaultRule& fault : faults) {
      if (fault.call == 0) {
        recording::fail_every_call(fault.service, fault.rc);
      } else {
        recording::fail_call(fault.service, fault.call, fault.rc);
      }
    }
  }

  static std::vector<std::string> requests() { return recording::requests(); }

  static HFILE readable(HandleKind kind, const std::string& bytes) {
    const HFILE handle = next_handle++;
    recording::set_handle_type(
        handle, kind == HandleKind::file ? HANDTYPE_FILE : HANDTYPE_PIPE);
    recording::queue_read(handle, {NO_ERROR, {bytes.begin(), bytes.end()}});
    return handle;
  }

  static HFILE writable(HandleKind kind) { return readable(kind, ""); }

  static std::string taken(HFILE handle, HandleKind /*kind*/) {
    const std::vector<unsigned char> bytes = recording::written(handle);
    return {bytes.begin(), bytes.end()};
  }

  static void standard_handle(HFILE handle, ULONG type) {
    recording::set_handle_type(handle, type);
  }

  static void deliver_interrupt() {
    recording::deliver_signal(XCPT_SIGNAL_INTR);
  }

  [[noreturn]] static void end_process(void (*body)()) {
    const std::optional<ULONG> status = recording::run_process(body);
    std::_Exit(static_cast<int>(status.value_or(0)));
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Recorder, PlatformContract, RecordingPlatform);
