// SPDX-License-Identifier: MIT
// What every driver behind "PIOPORT$" must do alike: one typed suite, the
// same rows on each driver, instantiated for the emulated port on the host
// and for ppdev, lp and usblp inside the QEMU guest, where their kernels
// are. A driver type D offers:
//
//   static std::unique_ptr<PortDriver> make();
//       A driver on a device that opens, reads and takes bytes.
//   static bool is_status(BYTE byte);
//       Whether byte is what that device's status reads.
//   static std::vector<DriverFailure> failures();
//       Every failure the driver can be made to show, with its code.
//   static std::unique_ptr<PortDriver> refusing();
//   static int refusing_wait_milliseconds();
//       A driver, opened by the row, on a printer that never takes a
//       byte, and the wait its settings give; null where the device has
//       no such printer to offer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/drivers/port_driver.h"
#include "platform/os2.h"

enum class DriverRequest { open, read, write, close };

struct DriverFailure {
  const char* name;
  std::function<std::unique_ptr<PortDriver>()> make;
  // The request that fails; every one before it (open, read, write,
  // close, in that order) must succeed.
  DriverRequest request;
  APIRET rc;
};

namespace driver_contract {

// A request that does not wait for a printer comes back at once; this is
// generous for a software-emulated guest.
inline constexpr int kPromptMilliseconds = 1000;

// What the rows put in a buffer before a request, to see what it stored.
inline constexpr BYTE kUntouched = 0xa5;

class Stopwatch {
 public:
  long long milliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
};

inline APIRET issue(PortDriver* driver, DriverRequest request, ULONG* actual) {
  BYTE byte = 0xff;
  *actual = 0;
  switch (request) {
    case DriverRequest::open:
      return driver->open();
    case DriverRequest::read:
      return driver->read(&byte, 1, actual);
    case DriverRequest::write:
      return driver->write(&byte, 1, actual);
    case DriverRequest::close:
      return driver->close();
  }
  return ERROR_INVALID_FUNCTION;
}

}  // namespace driver_contract

template <typename D>
class PortDriverContract : public testing::Test {};

TYPED_TEST_SUITE_P(PortDriverContract);

TYPED_TEST_P(PortDriverContract, StatusReadAnswersOneStatusByte) {
  std::unique_ptr<PortDriver> driver = TypeParam::make();
  ASSERT_EQ(driver->open(), NO_ERROR);
  for (ULONG size : {1u, 4096u}) {
    SCOPED_TRACE(size);
    std::vector<BYTE> buffer(size + 1, driver_contract::kUntouched);
    ULONG actual = 99;
    EXPECT_EQ(driver->read(buffer.data(), size, &actual), NO_ERROR);
    EXPECT_EQ(actual, 1u);
    EXPECT_TRUE(TypeParam::is_status(buffer[0]))
        << "read " << static_cast<int>(buffer[0]);
    EXPECT_EQ(buffer[1], driver_contract::kUntouched);
  }
  EXPECT_EQ(driver->close(), NO_ERROR);
}

TYPED_TEST_P(PortDriverContract, ZeroByteReadStoresNothingAndReportsZero) {
  std::unique_ptr<PortDriver> driver = TypeParam::make();
  ASSERT_EQ(driver->open(), NO_ERROR);
  BYTE buffer[2] = {driver_contract::kUntouched, driver_contract::kUntouched};
  ULONG actual = 99;
  EXPECT_EQ(driver->read(buffer, 0, &actual), NO_ERROR);
  EXPECT_EQ(actual, 0u);
  EXPECT_EQ(buffer[0], driver_contract::kUntouched);
  EXPECT_EQ(driver->close(), NO_ERROR);
}

TYPED_TEST_P(PortDriverContract, OneByteWritesAreTakenHighAndLow) {
  std::unique_ptr<PortDriver> driver = TypeParam::make();
  ASSERT_EQ(driver->open(), NO_ERROR);
  for (BYTE data : {BYTE{0xff}, BYTE{0x00}}) {
    SCOPED_TRACE(static_cast<int>(data));
    ULONG actual = 99;
    driver_contract::Stopwatch clock;
    EXPECT_EQ(driver->write(&data, 1, &actual), NO_ERROR);
    EXPECT_EQ(actual, 1u);
    EXPECT_LE(clock.milliseconds(), driver_contract::kPromptMilliseconds);
  }
  EXPECT_EQ(driver->close(), NO_ERROR);
}

TYPED_TEST_P(PortDriverContract, ZeroByteWriteTakesNothingAndReportsZero) {
  std::unique_ptr<PortDriver> driver = TypeParam::make();
  ASSERT_EQ(driver->open(), NO_ERROR);
  const BYTE data = 0xff;
  ULONG actual = 99;
  EXPECT_EQ(driver->write(&data, 0, &actual), NO_ERROR);
  EXPECT_EQ(actual, 0u);
  EXPECT_EQ(driver->close(), NO_ERROR);
}

// The requests before the failing one succeed; the failing one answers its
// code at once, with nothing read or written.
TYPED_TEST_P(PortDriverContract, EachFailureAnswersItsReturnCode) {
  const DriverRequest order[] = {DriverRequest::open, DriverRequest::read,
                                 DriverRequest::write, DriverRequest::close};
  for (const DriverFailure& failure : TypeParam::failures()) {
    SCOPED_TRACE(failure.name);
    std::unique_ptr<PortDriver> driver = failure.make();
    for (DriverRequest request : order) {
      ULONG actual = 99;
      driver_contract::Stopwatch clock;
      APIRET rc = driver_contract::issue(driver.get(), request, &actual);
      if (request == failure.request) {
        EXPECT_EQ(rc, failure.rc);
        EXPECT_EQ(actual, 0u);
        EXPECT_LE(clock.milliseconds(), driver_contract::kPromptMilliseconds);
        break;
      }
      ASSERT_EQ(rc, NO_ERROR) << "a request before the failing one failed";
    }
  }
}

// The bounded wait: a printer that never takes the byte makes the write fail
// once the wait has run out, as a write fault; the next write, which meets
// the byte still pending, fails within the wait too.
TYPED_TEST_P(PortDriverContract, RefusedWriteFailsOnceTheWaitHasRunOut) {
  std::unique_ptr<PortDriver> driver = TypeParam::refusing();
  if (driver == nullptr) {
    GTEST_SKIP() << "this device has no printer that stops taking bytes";
  }
  const int wait = TypeParam::refusing_wait_milliseconds();
  ASSERT_EQ(driver->open(), NO_ERROR);
  for (const char* which : {"first write", "next write"}) {
    SCOPED_TRACE(which);
    const BYTE data = 0xff;
    ULONG actual = 99;
    driver_contract::Stopwatch clock;
    EXPECT_EQ(driver->write(&data, 1, &actual), ERROR_WRITE_FAULT);
    long long took = clock.milliseconds();
    EXPECT_EQ(actual, 0u);
    EXPECT_LE(took, wait + driver_contract::kPromptMilliseconds);
    if (which[0] == 'f') {
      EXPECT_GE(took, wait) << "gave up before the wait had run out";
    }
  }
  driver->close();
}

TYPED_TEST_P(PortDriverContract, SecondCloseIsRefusedAsABadHandle) {
  std::unique_ptr<PortDriver> driver = TypeParam::make();
  ASSERT_EQ(driver->open(), NO_ERROR);
  EXPECT_EQ(driver->close(), NO_ERROR);
  EXPECT_EQ(driver->close(), ERROR_INVALID_HANDLE);
}

TYPED_TEST_P(PortDriverContract, UseAfterCloseIsRefusedAsABadHandle) {
  std::unique_ptr<PortDriver> driver = TypeParam::make();
  ASSERT_EQ(driver->open(), NO_ERROR);
  ASSERT_EQ(driver->close(), NO_ERROR);
  BYTE buffer[2] = {driver_contract::kUntouched, driver_contract::kUntouched};
  ULONG actual = 99;
  EXPECT_EQ(driver->read(buffer, 1, &actual), ERROR_INVALID_HANDLE);
  EXPECT_EQ(actual, 0u);
  EXPECT_EQ(buffer[0], driver_contract::kUntouched);
  actual = 99;
  EXPECT_EQ(driver->write(buffer, 1, &actual), ERROR_INVALID_HANDLE);
  EXPECT_EQ(actual, 0u);
}

// A refused close leaves the device open: reads and writes go on, and
// the next close is refused with the same code.
TYPED_TEST_P(PortDriverContract, RefusedCloseLeavesTheDeviceWorking) {
  for (const DriverFailure& failure : TypeParam::failures()) {
    if (failure.request != DriverRequest::close) {
      continue;
    }
    SCOPED_TRACE(failure.name);
    std::unique_ptr<PortDriver> driver = failure.make();
    ASSERT_EQ(driver->open(), NO_ERROR);
    ASSERT_EQ(driver->close(), failure.rc);
    for (DriverRequest request : {DriverRequest::read, DriverRequest::write}) {
      ULONG actual = 0;
      EXPECT_EQ(driver_contract::issue(driver.get(), request, &actual),
                NO_ERROR);
      EXPECT_EQ(actual, 1u);
    }
    EXPECT_EQ(driver->close(), failure.rc);
  }
}

TYPED_TEST_P(PortDriverContract, OpensAgainAfterAClose) {
  std::unique_ptr<PortDriver> driver = TypeParam::make();
  ASSERT_EQ(driver->open(), NO_ERROR);
  ASSERT_EQ(driver->close(), NO_ERROR);
  ASSERT_EQ(driver->open(), NO_ERROR);
  BYTE status = driver_contract::kUntouched;
  ULONG actual = 0;
  EXPECT_EQ(driver->read(&status, 1, &actual), NO_ERROR);
  EXPECT_TRUE(TypeParam::is_status(status)) << "read " << int{status};
  EXPECT_EQ(driver->close(), NO_ERROR);
}

REGISTER_TYPED_TEST_SUITE_P(
    PortDriverContract, StatusReadAnswersOneStatusByte,
    ZeroByteReadStoresNothingAndReportsZero, OneByteWritesAreTakenHighAndLow,
    ZeroByteWriteTakesNothingAndReportsZero, EachFailureAnswersItsReturnCode,
    RefusedWriteFailsOnceTheWaitHasRunOut, SecondCloseIsRefusedAsABadHandle,
    UseAfterCloseIsRefusedAsABadHandle, RefusedCloseLeavesTheDeviceWorking,
    OpensAgainAfterAClose);
