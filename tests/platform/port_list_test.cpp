// SPDX-License-Identifier: MIT
// piotest --ports on a tree of its own, as the kernel's lists would show
// each kind of port and each reason why it cannot be opened. The list is
// made in a child process that, when the test runs as root, gives up root
// for the user nobody: root may open any node.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/host.h"
#include "tests/support/node_group.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// One entry of the tree: a directory (ends with '/'), a file with its text
// ("dev/parport0" is a node anyone may open), a symbolic link (`target`),
// or a node of a group the lister is not in (`mode`).
struct Entry {
  const char* path;
  const char* text = "";
  const char* target = nullptr;
  mode_t group_mode = 0;
};

struct ListRow {
  std::string name;
  std::vector<Entry> tree;
  std::string expected;
};

void PrintTo(const ListRow& row, std::ostream* out) { *out << row.name; }

// The list as the user nobody sees it, or as this user when not root.
std::string list_in_child(const PortListRoots& roots) {
  int ends[2];
  if (pipe(ends) != 0) {
    return "(no pipe)";
  }
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 ||
                           setresgid(kNobody, kNobody, kNobody) != 0 ||
                           setresuid(kNobody, kNobody, kNobody) != 0)) {
      _exit(2);
    }
    const std::string text = port_list(roots);
    const bool written = write(ends[1], text.data(), text.size()) ==
                         static_cast<ssize_t>(text.size());
    _exit(written ? 0 : 3);
  }
  close(ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t size; (size = read(ends[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(size));
  }
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "(the child failed: " + std::to_string(status) + ")";
  }
  return text;
}

std::string replaced(std::string text, const std::string& from,
                     const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class PortList : public testing::TestWithParam<ListRow> {};

TEST_P(PortList, ShowsEachPortAndWhetherThisUserMayOpenIt) {
  ScratchDirectory scratch;
  // nobody must see into the tree.
  ASSERT_EQ(chmod(scratch.path.c_str(), 0755), 0);
  const NodeGroup outside = group_outside();
  for (const Entry& entry : GetParam().tree) {
    const fs::path path = scratch.path / entry.path;
    const std::string name = entry.path;
    if (name.ends_with("/")) {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(path.parent_path());
    if (entry.target != nullptr) {
      fs::create_symlink(entry.target, path);
      continue;
    }
    ASSERT_TRUE(write_file(path, entry.text));
    if (entry.group_mode == 0) {
      ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    } else if (!outside.found) {
      GTEST_SKIP() << "only root can give a node a group it is not in";
    } else {
      ASSERT_TRUE(give_to_group(path.string(), outside, entry.group_mode));
    }
  }
  std::error_code ignored;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(scratch.path, ignored)) {
    if (entry.is_directory()) {
      fs::permissions(entry.path(), fs::perms(0755), ignored);
    }
  }
  PortListRoots roots{(scratch.path / "sys").string(),
                      (scratch.path / "dev").string(),
                      (scratch.path / "proc").string()};
  EXPECT_EQ(list_in_child(roots),
            replaced(GetParam().expected, "GROUP", outside.name));
}

const std::string kKinds =
    "\n"
    "Open one with PIOPORT_DRIVER=VALUE piotest. Only ppdev holds the data\n"
    "lines at a level; lp and USB printer-class adapters move each byte\n"
    "through the printer protocol (strobe, busy).\n";

// The state of lp's first printer where lp is not loaded.
const std::string kLpNotLoaded =
    "No such file or directory (the kernel modules parport_pc and lp provide "
    "it: sudo modprobe -a parport_pc lp; a USB adapter's is /dev/usb/lpN, "
    "from usblp: sudo modprobe usblp)\n";

const std::vector<Entry> kFreePort = {
    {"sys/bus/parport/devices/parport0/"},
    {"sys/class/ppdev/parport0/"},
    {"dev/parport0"},
    {"proc/sys/dev/parport/parport0/devices/active", "none\n"}};

std::vector<Entry> with(std::vector<Entry> entries,
                        const std::vector<Entry>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

const std::vector<Entry> kPrinterOnPort0 = {
    {"sys/class/printer/lp0/"},
    {"dev/lp0"},
    {"sys/bus/parport/devices/lp.0", "", "../../../devices/parport0/lp.0"}};

INSTANTIATE_TEST_SUITE_P(
    , PortList,
    testing::Values(
        ListRow{"NoneFoundSaysWhichModulesProvidePorts",
                {{"sys/"}, {"dev/"}, {"proc/"}},
                "No printer port found (kernel modules: parport_pc with ppdev "
                "or lp for a parallel port, usblp for a USB adapter).\n"},
        ListRow{"ParallelPortThroughPpdevWithoutLp", kFreePort,
                "ppdev:/dev/parport0  a parallel port through ppdev          "
                "ok\n"
                "lp:/dev/lp0          the printer driver on a parallel port  " +
                    kLpNotLoaded + kKinds},
        ListRow{"ParallelPortWithLpBesidePpdev",
                with(kFreePort, kPrinterOnPort0),
                "ppdev:/dev/parport0  a parallel port through ppdev   ok\n"
                "lp:/dev/lp0          the printer driver on parport0  ok\n" +
                    kKinds},
        ListRow{"ParallelPortWithoutPpdevNamesItsModules",
                with({{"sys/bus/parport/devices/parport0/"}}, kPrinterOnPort0),
                "ppdev:/dev/parport0  a parallel port through ppdev   No "
                "such file or directory (the kernel modules parport_pc and "
                "ppdev provide it: sudo modprobe -a parport_pc ppdev)\n"
                "lp:/dev/lp0          the printer driver on parport0  ok\n" +
                    kKinds},
        // A program holds the port: lp's open would wait for it too.
        ListRow{
            "ClaimedParallelPortIsBusyThroughPpdevAndLp",
            with({{"sys/bus/parport/devices/parport0/"},
                  {"dev/parport0"},
                  {"proc/sys/dev/parport/parport0/devices/active", "ppdev0\n"}},
                 kPrinterOnPort0),
            "ppdev:/dev/parport0  a parallel port through ppdev   Device "
            "or resource busy\n"
            "lp:/dev/lp0          the printer driver on parport0  Device "
            "or resource busy\n" +
                kKinds},
        // The second port's claim is not the first's.
        ListRow{"PortsInTheOrderOfTheirNumbers",
                {{"dev/parport10"},
                 {"dev/parport2"},
                 {"proc/sys/dev/parport/parport10/devices/active", "lp\n"},
                 {"dev/lp0"},
                 {"sys/bus/parport/devices/lp.0", "",
                  "../../../devices/parport2/lp.0"}},
                "ppdev:/dev/parport2   a parallel port through ppdev   ok\n"
                "ppdev:/dev/parport10  a parallel port through ppdev   "
                "Device or resource busy\n"
                "lp:/dev/lp0           the printer driver on parport2  ok\n" +
                    kKinds},
        ListRow{"UsbAdapterAmongOtherUsbDevices",
                {{"sys/class/usbmisc/hiddev0/"},
                 {"sys/class/usbmisc/lp0/"},
                 {"dev/usb/lp0"},
                 {"dev/usb/hiddev0"}},
                "lp:/dev/usb/lp0  a USB printer-class adapter  ok\n" + kKinds},
        ListRow{"UsbAdapterWithoutItsNodeNamesItsModule",
                {{"sys/class/usbmisc/lp1/"}},
                "lp:/dev/usb/lp1  a USB printer-class adapter  No such file or "
                "directory (the kernel module usblp provides it: sudo "
                "modprobe usblp)\n" +
                    kKinds},
        ListRow{"PortNodeOfAGroupNamesTheGroup",
                {{"dev/parport0", "", nullptr, 0660}},
                "ppdev:/dev/parport0  a parallel port through ppdev          "
                "Permission denied (the group GROUP may open it: sudo adduser "
                "$USER GROUP, then log in again)\n"
                "lp:/dev/lp0          the printer driver on a parallel port  " +
                    kLpNotLoaded + kKinds},
        // ppdev opens for reading too.
        ListRow{"PortNodeThatOthersMayOnlyWriteIsRefused",
                {{"dev/parport0", "", nullptr, 0602}},
                "ppdev:/dev/parport0  a parallel port through ppdev          "
                "Permission denied\n"
                "lp:/dev/lp0          the printer driver on a parallel port  " +
                    kLpNotLoaded + kKinds},
        ListRow{"UsbNodeThatItsGroupMayWriteNamesTheGroup",
                {{"dev/usb/lp0", "", nullptr, 0620}},
                "lp:/dev/usb/lp0  a USB printer-class adapter  Permission "
                "denied (the group GROUP may open it: sudo adduser $USER "
                "GROUP, then log in again)\n" +
                    kKinds}),
    RowName());

}  // namespace
