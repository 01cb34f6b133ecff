// SPDX-License-Identifier: MIT
// The lp driver on a host without a printer: the rows of every device-file
// driver (device_file_port_rows.h) with lp's own names and reasons. The
// printers themselves are tested in the QEMU guest (tests/qemu).
#include "platform/drivers/lp_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/drivers/port_driver.h"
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

}  // namespace
