// SPDX-License-Identifier: MIT
// The reason a driver gives when its device file does not open: the host's
// reason first, then what to do where that is known; and the line that
// carries it, told once for a retry. The drivers' own tests and the QEMU
// guests show the lines whole.
#include "platform/drivers/open_failure_report.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/node_group.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"

namespace {

// Who owns the scratch node of a row that has one.
enum class Owner {
  // A group this process is not in.
  outside,
  // Root's own group.
  root,
  // A group this process is in.
  joined,
};

struct ReasonRow {
  std::string name;
  int error;
  // A path of its own, or null for the scratch node.
  const char* path;
  mode_t mode;
  Owner owner;
  PortDevice device;
  // GROUP stands for the name of the node's group.
  std::string expected;
};

void PrintTo(const ReasonRow& row, std::ostream* out) { *out << row.name; }

std::string with_group(std::string text, const std::string& group) {
  for (std::size_t at = text.find("GROUP"); at != std::string::npos;
       at = text.find("GROUP", at + group.size())) {
    text.replace(at, 5, group);
  }
  return text;
}

constexpr gid_t kNoGroup = 65534;

class OpenFailureReason : public testing::TestWithParam<ReasonRow> {};

TEST_P(OpenFailureReason, SaysWhatToDoAfterTheHostsReason) {
  const ReasonRow& row = GetParam();
  if (row.path != nullptr) {
    EXPECT_EQ(open_failure_reason(row.error, row.path, row.device),
              row.expected);
    return;
  }
  ScratchDirectory scratch;
  const std::string node = scratch.file("port");
  ASSERT_TRUE(write_file(node, ""));
  const NodeGroup outside = group_outside();
  if (!outside.found) {
    if (row.owner != Owner::joined) {
      GTEST_SKIP() << "only root can give a node a group it is not in";
    }
    // Not root: a node of this process's own group.
    ASSERT_EQ(chmod(node.c_str(), row.mode), 0);
    EXPECT_EQ(open_failure_reason(row.error, node, row.device), row.expected);
    return;
  }
  const bool of_root = row.owner == Owner::root;
  ASSERT_TRUE(give_to_group(
      node, of_root ? NodeGroup{true, 0, "root"} : outside, row.mode));
  // Root, for the row, in the node's group or in none of the two: out of
  // root's own group, which it is in.
  std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)));
  groups.resize(static_cast<std::size_t>(
      getgroups(static_cast<int>(groups.size()), groups.data())));
  const gid_t stranger = outside.id == kNoGroup ? 1 : kNoGroup;
  ASSERT_EQ(setgroups(0, nullptr), 0);
  ASSERT_EQ(setegid(row.owner == Owner::joined ? outside.id : stranger), 0);
  const std::string reason = open_failure_reason(row.error, node, row.device);
  ASSERT_EQ(setegid(0), 0);
  ASSERT_EQ(setgroups(groups.size(), groups.data()), 0);
  const std::string group = of_root ? "root" : outside.name;
  EXPECT_EQ(reason, with_group(row.expected, group));
}

constexpr char kJoin[] =
    "Permission denied (the group GROUP may open it: sudo adduser $USER "
    "GROUP, then log in again)";

INSTANTIATE_TEST_SUITE_P(
    , OpenFailureReason,
    testing::Values(
        ReasonRow{"PermissionNamesTheGroupThatMayReadAndWriteAPort", EACCES,
                  nullptr, 0660, Owner::outside, PortDevice::parallel, kJoin},
        ReasonRow{"PermissionNamesTheGroupThatMayWriteAPrinter", EACCES,
                  nullptr, 0620, Owner::outside, PortDevice::printer, kJoin},
        // ppdev opens for reading too: a group that may only write cannot.
        ReasonRow{"PermissionOfAGroupThatMayNotReadAPortIsTheReasonAlone",
                  EACCES, nullptr, 0620, Owner::outside, PortDevice::parallel,
                  "Permission denied"},
        ReasonRow{"PermissionOfAGroupThatMayNotWriteIsTheReasonAlone", EACCES,
                  nullptr, 0640, Owner::outside, PortDevice::printer,
                  "Permission denied"},
        ReasonRow{"PermissionOfRootsGroupIsTheReasonAlone", EACCES, nullptr,
                  0660, Owner::root, PortDevice::parallel, "Permission denied"},
        ReasonRow{"PermissionOfAGroupThisProcessIsInIsTheReasonAlone", EACCES,
                  nullptr, 0660, Owner::joined, PortDevice::parallel,
                  "Permission denied"},
        ReasonRow{"PermissionOnANodeThatIsGoneIsTheReasonAlone", EACCES,
                  "/nonexistent/parport0", 0, Owner::outside,
                  PortDevice::parallel, "Permission denied"},
        ReasonRow{"MissingParallelPortNamesItsModules", ENOENT, "/dev/parport0",
                  0, Owner::outside, PortDevice::parallel,
                  "No such file or directory (the kernel modules parport_pc "
                  "and ppdev provide it: sudo modprobe -a parport_pc ppdev)"},
        ReasonRow{"MissingLaterParallelPortNamesItsModules", ENOENT,
                  "/dev/parport12", 0, Owner::outside, PortDevice::parallel,
                  "No such file or directory (the kernel modules parport_pc "
                  "and ppdev provide it: sudo modprobe -a parport_pc ppdev)"},
        ReasonRow{"MissingLpPrinterNamesItsModules", ENOENT, "/dev/lp0", 0,
                  Owner::outside, PortDevice::printer,
                  "No such file or directory (the kernel modules parport_pc "
                  "and lp provide it: sudo modprobe -a parport_pc lp; a USB "
                  "adapter's is /dev/usb/lpN, from usblp: sudo modprobe "
                  "usblp)"},
        ReasonRow{"MissingUsbPrinterNamesItsModule", ENOENT, "/dev/usb/lp3", 0,
                  Owner::outside, PortDevice::printer,
                  "No such file or directory (the kernel module usblp provides "
                  "it: sudo modprobe usblp)"},
        ReasonRow{"MissingNodeOfAnotherNameIsTheReasonAlone", ENOENT,
                  "/dev/myparport0", 0, Owner::outside, PortDevice::parallel,
                  "No such file or directory"},
        ReasonRow{"MissingNodeWithoutANumberIsTheReasonAlone", ENOENT,
                  "/dev/parport", 0, Owner::outside, PortDevice::parallel,
                  "No such file or directory"},
        // ppdev never opens a printer's node, whatever provides it.
        ReasonRow{"MissingPrinterNodeThroughPpdevIsTheReasonAlone", ENOENT,
                  "/dev/lp0", 0, Owner::outside, PortDevice::parallel,
                  "No such file or directory"},
        ReasonRow{"NoParallelPortThroughPpdevNamesTheLpDriver", ENOTTY,
                  "/dev/usb/lp0", 0, Owner::outside, PortDevice::parallel,
                  "Inappropriate ioctl for device (not a parallel port: "
                  "printer-class devices and USB adapters take "
                  "PIOPORT_DRIVER=lp:PATH)"},
        ReasonRow{"NoPrinterThroughLpIsTheReasonAlone", ENOTTY, "/dev/null", 0,
                  Owner::outside, PortDevice::printer,
                  "Inappropriate ioctl for device"},
        ReasonRow{"BusyIsTheReasonAlone", EBUSY, "/dev/parport0", 0,
                  Owner::outside, PortDevice::parallel,
                  "Device or resource busy"}),
    RowName());

// A retry's failure is no news, but the same failure after an open that
// succeeded is: the device was had and lost again.
TEST(OpenFailureReport, AfterAnOpenThatSucceededTheSameFailureIsToldAgain) {
  OpenFailureReport report;
  testing::internal::CaptureStderr();
  report_open_failure(&report, "/dev/lp0", "Device or resource busy");
  report_open_failure(&report, "/dev/lp0", "Device or resource busy");
  report_open_succeeded(&report);
  report_open_failure(&report, "/dev/lp0", "Device or resource busy");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "piotest: /dev/lp0: Device or resource busy\n"
            "piotest: /dev/lp0: Device or resource busy\n");
}

}  // namespace
