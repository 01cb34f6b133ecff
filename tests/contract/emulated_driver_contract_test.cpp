// SPDX-License-Identifier: MIT
// The driver contract on the emulated port, which every host has. The real
// drivers meet the same rows inside the QEMU guest
// (tests/qemu/guest_driver_contract.cpp).
#include <memory>
#include <vector>

#include "platform/drivers/emulated_port.h"
#include "tests/contract/driver_contract_suite.h"

namespace {

std::unique_ptr<PortDriver> emulated(const EmulatedPortOptions& options) {
  return std::make_unique<EmulatedPort>(options);
}

EmulatedPortOptions failing(bool EmulatedPortOptions::*request) {
  EmulatedPortOptions options;
  options.*request = true;
  return options;
}

struct EmulatedDriver {
  static std::unique_ptr<PortDriver> make() { return emulated({}); }
  static bool is_status(BYTE byte) { return byte == 0x7f; }
  static std::vector<DriverFailure> failures() {
    return {
        {"open refused",
         [] { return emulated(failing(&EmulatedPortOptions::fail_open)); },
         DriverRequest::open, ERROR_ACCESS_DENIED},
        {"read failed",
         [] { return emulated(failing(&EmulatedPortOptions::fail_read)); },
         DriverRequest::read, ERROR_READ_FAULT},
        {"write refused",
         [] { return emulated(failing(&EmulatedPortOptions::fail_write)); },
         DriverRequest::write, ERROR_WRITE_FAULT},
        {"close failed",
         [] { return emulated(failing(&EmulatedPortOptions::fail_close)); },
         DriverRequest::close, ERROR_GEN_FAILURE},
    };
  }
  // fail=write: a printer that refuses every byte, without a wait.
  static std::unique_ptr<PortDriver> refusing() {
    return emulated(failing(&EmulatedPortOptions::fail_write));
  }
  static int refusing_wait_milliseconds() { return 0; }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Emulated, PortDriverContract, EmulatedDriver);
