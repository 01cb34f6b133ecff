// SPDX-License-Identifier: MIT
// The driver contract (tests/contract/driver_contract_suite.h) on the real
// kernels, run inside the QEMU guest: each suite runs its own instance,
// chosen with --gtest_filter, and the host test reads back what it said.
//   Ppdev/*  ppdev on the guest's /dev/parport0, nothing attached
//   Lp/*     lp on /dev/lp1, whose printer takes every byte
//   Usblp/*  usblp on /dev/usb/lp0, the USB printer gadget: status 0x18
//            while it reads; the refusing row only while it reads nothing
#include <memory>
#include <vector>

#include "platform/drivers/lp_port.h"
#include "platform/drivers/ppdev_port.h"
#include "tests/contract/driver_contract_suite.h"

namespace {

// Short, so that the refusing row takes little of the guest's time, and
// long enough for a software-emulated USB transfer to complete.
constexpr ULONG kPrinterWaitMilliseconds = 500;

std::unique_ptr<PortDriver> lp(const char* path) {
  return std::make_unique<LpPort>(path, kPrinterWaitMilliseconds);
}

struct PpdevDriver {
  static std::unique_ptr<PortDriver> make() {
    return std::make_unique<PpdevPort>("/dev/parport0");
  }
  // QEMU's port with nothing attached.
  static bool is_status(BYTE byte) { return byte == 0xd8; }
  static std::vector<DriverFailure> failures() {
    return {{"missing port",
             [] { return std::make_unique<PpdevPort>("/dev/parport7"); },
             DriverRequest::open, ERROR_FILE_NOT_FOUND}};
  }
  // Nothing refuses the data register.
  static std::unique_ptr<PortDriver> refusing() { return nullptr; }
  static int refusing_wait_milliseconds() { return 0; }
};

struct LpDriver {
  static std::unique_ptr<PortDriver> make() { return lp("/dev/lp1"); }
  // Selected, no error and paper: 0xd8, or 0x58 or 0x18 while QEMU's
  // printer still reads busy and acknowledging after a byte. No port at
  // all would read 0xff.
  static bool is_status(BYTE byte) { return (byte & 0x3f) == 0x18; }
  static std::vector<DriverFailure> failures() {
    return {{"missing device", [] { return lp("/dev/lp7"); },
             DriverRequest::open, ERROR_FILE_NOT_FOUND}};
  }
  // QEMU's printers take every byte at once.
  static std::unique_ptr<PortDriver> refusing() { return nullptr; }
  static int refusing_wait_milliseconds() { return 0; }
};

struct UsblpDriver {
  static std::unique_ptr<PortDriver> make() { return lp("/dev/usb/lp0"); }
  static bool is_status(BYTE byte) { return byte == 0x18; }
  static std::vector<DriverFailure> failures() {
    return {{"missing device", [] { return lp("/dev/usb/lp7"); },
             DriverRequest::open, ERROR_FILE_NOT_FOUND}};
  }
  static std::unique_ptr<PortDriver> refusing() { return make(); }
  static int refusing_wait_milliseconds() {
    return static_cast<int>(kPrinterWaitMilliseconds);
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Ppdev, PortDriverContract, PpdevDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(Lp, PortDriverContract, LpDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(Usblp, PortDriverContract, UsblpDriver);
