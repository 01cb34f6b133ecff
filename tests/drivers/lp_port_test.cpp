// SPDX-License-Identifier: MIT
// The lp driver on a host without a printer: the rows of every device-file
// driver (device_file_port_rows.h) with lp's own names and reasons, which
// device numbers are a printer's, and the code of an open that came back
// without a descriptor. The printers themselves are tested in the QEMU
// guest (tests/qemu).
#include "platform/drivers/lp_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <string>

#include "platform/drivers/port_driver.h"
#include "platform/errno/host_error.h"
#include "platform/os2.h"
#include "tests/drivers/device_file_port_rows.h"
#include "tests/support/row_name.h"

namespace {

std::unique_ptr<PortDriver> lp(const std::string& path) {
  return std::make_unique<LpPort>(path, kDefaultLpWaitMilliseconds);
}

const DeviceFileDriver kLp{
    "Lp", lp,
    // A node by a printer's name, with the modules that make it.
    "lp9",
    "No such file or directory (the kernel modules parport_pc and lp "
    "provide it: sudo modprobe -a parport_pc lp; a USB adapter's is "
    "/dev/usb/lpN, from usblp: sudo modprobe usblp)",
    "Inappropriate ioctl for device"};

INSTANTIATE_TEST_SUITE_P(, DeviceFilePortOpen, testing::Values(kLp), RowName());
INSTANTIATE_TEST_SUITE_P(, DeviceFilePortPathKind,
                         testing::Combine(testing::Values(kLp),
                                          testing::ValuesIn(path_kinds())),
                         PathKindName());

struct DeviceNumberRow {
  std::string name;
  unsigned major_number;
  unsigned minor_number;
  bool printer;
};

void PrintTo(const DeviceNumberRow& row, std::ostream* out) {
  *out << row.name;
}

class LpDeviceNumber : public testing::TestWithParam<DeviceNumberRow> {};

TEST_P(LpDeviceNumber, IsAPrintersOnlyForLpAndUsblpsSixteenMinors) {
  EXPECT_EQ(is_printer_device_number(GetParam().major_number,
                                     GetParam().minor_number),
            GetParam().printer);
}

INSTANTIATE_TEST_SUITE_P(
    , LpDeviceNumber,
    testing::Values(DeviceNumberRow{"LpFirst", 6, 0, true},
                    DeviceNumberRow{"LpHigh", 6, 255, true},
                    DeviceNumberRow{"UsbPrinterFirst", 180, 0, true},
                    DeviceNumberRow{"UsbPrinterLast", 180, 15, true},
                    DeviceNumberRow{"UsbMinorSixteen", 180, 16, false},
                    DeviceNumberRow{"UsbHiddev", 180, 96, false},
                    DeviceNumberRow{"Null", 1, 3, false},
                    DeviceNumberRow{"Ppdev", 99, 0, false},
                    DeviceNumberRow{"Terminal", 4, 1, false}),
    RowName());

struct FailedOpenRow {
  std::string name;
  // What the bounded open came back with (bounded_open.h).
  int error;
  bool waiting_in_open;
  APIRET rc;
};

void PrintTo(const FailedOpenRow& row, std::ostream* out) { *out << row.name; }

class LpFailedOpen : public testing::TestWithParam<FailedOpenRow> {};

TEST_P(LpFailedOpen, IsBusyOnlyWhileTheOpenItselfWaits) {
  EXPECT_EQ(os2_error_from_errno(
                lp_open_error(GetParam().error, GetParam().waiting_in_open)),
            GetParam().rc);
}

INSTANTIATE_TEST_SUITE_P(
    , LpFailedOpen,
    testing::Values(
        FailedOpenRow{"WaitingInTheOpen", ETIMEDOUT, true, ERROR_DEVICE_IN_USE},
        FailedOpenRow{"OpenerSlowToStart", ETIMEDOUT, false, ERROR_GEN_FAILURE},
        FailedOpenRow{"MissingDevice", ENOENT, false, ERROR_FILE_NOT_FOUND},
        FailedOpenRow{"OpenerNotToBeEnded", EPERM, false, ERROR_ACCESS_DENIED}),
    RowName());

}  // namespace
