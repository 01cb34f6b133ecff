// SPDX-License-Identifier: MIT
// The port that every device-file driver shares (device_file_port.h), on a
// device of the test's own: /dev/null, whose data bytes and release answer
// as a row scripts them. What lp and ppdev do of their own is tested on
// their kernels in the QEMU guests (tests/qemu).
#include "platform/drivers/device_file_port.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "platform/drivers/device_file.h"
#include "platform/drivers/looked_up_file.h"
#include "platform/drivers/open_failure_report.h"
#include "platform/os2.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/row_name.h"

namespace {

// What the test's device does, and what it was given.
struct DeviceScript {
  // The data byte, counted from 0, that the device refuses; -1 for none.
  int refused_byte = -1;
  // What the release answers, 0 for success.
  int release_error = 0;
  std::vector<BYTE> taken;
};

class ScriptedDevice {
 public:
  static constexpr PortDevice kDevice = PortDevice::parallel;

  explicit ScriptedDevice(DeviceScript* script) : script_(script) {}

  std::string path() const { return "/dev/null"; }
  DeviceOpening open(const LookedUpFile& file,
                     const std::string& /*path*/) const {
    const int opened = file.open(O_WRONLY | O_CLOEXEC);
    return {opened, opened < 0 ? errno : 0, {}};
  }
  int read_status(int /*descriptor*/, BYTE* status) const {
    *status = 0x7f;
    return 0;
  }
  int write_data(int /*descriptor*/, BYTE data) const {
    if (static_cast<int>(script_->taken.size()) == script_->refused_byte) {
      return EIO;
    }
    script_->taken.push_back(data);
    return 0;
  }
  int release(int /*descriptor*/) const { return script_->release_error; }

 private:
  DeviceScript* script_;
};

using ScriptedPort = DeviceFilePort<ScriptedDevice>;

// An open port holds one descriptor; a second open would open the device
// again over the first.
TEST(DeviceFilePort, SecondOpenOfAnOpenPortIsRefusedAndLeaksNothing) {
  DeviceScript script;
  ScriptedPort port(&script);
  const int before = open_descriptors();
  ASSERT_EQ(port.open(), NO_ERROR);
  EXPECT_EQ(port.open(), ERROR_DEVICE_IN_USE);
  EXPECT_EQ(open_descriptors(), before + 1);
  EXPECT_EQ(port.close(), NO_ERROR);
  EXPECT_EQ(open_descriptors(), before);
}

// The close answers what the release said, and the descriptor goes all
// the same: the port is closed, and opens again.
TEST(DeviceFilePort, FailedReleaseFailsTheCloseWhichStillClosesTheDevice) {
  DeviceScript script;
  script.release_error = EIO;
  ScriptedPort port(&script);
  const int before = open_descriptors();
  ASSERT_EQ(port.open(), NO_ERROR);
  EXPECT_EQ(port.close(), ERROR_GEN_FAILURE);
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(port.close(), ERROR_INVALID_HANDLE);
  script.release_error = 0;
  EXPECT_EQ(port.open(), NO_ERROR);
  EXPECT_EQ(port.close(), NO_ERROR);
}

struct WriteRow {
  std::string name;
  std::vector<BYTE> bytes;
  int refused_byte;
  APIRET rc;
  ULONG actual;
  // What the device was given, in order.
  std::vector<BYTE> taken;
};

void PrintTo(const WriteRow& row, std::ostream* out) { *out << row.name; }

class DeviceFilePortWrite : public testing::TestWithParam<WriteRow> {};

// The bytes of a write go to the device one by one; those before a refused
// one count as written, and the rest are never offered.
TEST_P(DeviceFilePortWrite, HandsOverEachByteInTurnAndCountsThoseTaken) {
  const WriteRow& row = GetParam();
  DeviceScript script;
  script.refused_byte = row.refused_byte;
  ScriptedPort port(&script);
  ASSERT_EQ(port.open(), NO_ERROR);
  ULONG actual = 99;
  EXPECT_EQ(port.write(row.bytes.data(), static_cast<ULONG>(row.bytes.size()),
                       &actual),
            row.rc);
  EXPECT_EQ(actual, row.actual);
  EXPECT_EQ(script.taken, row.taken);
  EXPECT_EQ(port.close(), NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(
    , DeviceFilePortWrite,
    testing::Values(
        WriteRow{"NoneOfNone", {}, -1, NO_ERROR, 0, {}},
        WriteRow{"OneByte", {0xff}, -1, NO_ERROR, 1, {0xff}},
        WriteRow{"ThreeBytes",
                 {0x01, 0x00, 0xff},
                 -1,
                 NO_ERROR,
                 3,
                 {0x01, 0x00, 0xff}},
        WriteRow{
            "FirstRefused", {0x01, 0x00, 0xff}, 0, ERROR_WRITE_FAULT, 0, {}},
        WriteRow{"ThirdRefused",
                 {0x01, 0x00, 0xff},
                 2,
                 ERROR_WRITE_FAULT,
                 2,
                 {0x01, 0x00}}),
    RowName());

}  // namespace
