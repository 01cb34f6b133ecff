// SPDX-License-Identifier: MIT
// The ppdev driver on a host without a parallel port: the rows of every
// device-file driver (device_file_port_rows.h) with ppdev's own names and
// reasons. The port itself is tested in the QEMU guest (tests/qemu).
#include "platform/drivers/ppdev_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/drivers/port_driver.h"
#include "tests/drivers/device_file_port_rows.h"
#include "tests/support/row_name.h"

namespace {

std::unique_ptr<PortDriver> ppdev(const std::string& path) {
  return std::make_unique<PpdevPort>(path);
}

const DeviceFileDriver kPpdev{
    "Ppdev", ppdev,
    // A node by a parallel port's name, with the modules that make it.
    "parport9",
    "No such file or directory (the kernel modules parport_pc and ppdev "
    "provide it: sudo modprobe -a parport_pc ppdev)",
    "Inappropriate ioctl for device (not a parallel port: printer-class "
    "devices and USB adapters take PIOPORT_DRIVER=lp:PATH)"};

INSTANTIATE_TEST_SUITE_P(, DeviceFilePortOpen, testing::Values(kPpdev),
                         RowName());
INSTANTIATE_TEST_SUITE_P(, DeviceFilePortPathKind,
                         testing::Combine(testing::Values(kPpdev),
                                          testing::ValuesIn(path_kinds())),
                         PathKindName());

}  // namespace
