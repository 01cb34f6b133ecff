// SPDX-License-Identifier: MIT
// piotest --ports on a tree of its own, as the kernel's lists would show
// each kind of port and each reason why it cannot be opened. The list is
// made in a child process that, when the test runs as root, gives up root
// for the user nobody: root may open any node.
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// What a node under dev/ is. The open's own check refuses all but a
// character device, so --ports must too.
enum class Node { device, fifo, regular_file, directory };

// One entry of the tree: a directory (ends with '/'), a symbolic link
// (`target`), a node under dev/ ("dev/parport0" is a character device
// anyone may open; `node` another kind, `group_mode` a device of a group
// the lister is not in), or a text file of sys/ or proc/ with its text.
struct Entry {
  const char* path;
  const char* text = "";
  const char* target = nullptr;
  mode_t group_mode = 0;
  Node node = Node::device;
};

struct ListRow {
  std::string name;
  std::vector<Entry> tree;
  // Standard output, then standard error.
  std::string ports;
  std::string note;
};

void PrintTo(const ListRow& row, std::ostream* out) { *out << row.name; }

// The listing as the user nobody sees it, or as this user when not root:
// the ports, a zero byte, the note.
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
    const PortListing listing = port_list(roots);
    const std::string text = listing.ports + '\0' + listing.note;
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

// A character device at `path`: a node of the null device as root, else a
// link to /dev/null, which the lookup follows as the open does.
bool make_device(const fs::path& path, mode_t mode) {
  if (geteuid() == 0) {
    return mknod(path.c_str(), S_IFCHR | mode, makedev(1, 3)) == 0 &&
           chmod(path.c_str(), mode) == 0;
  }
  std::error_code failed;
  fs::create_symlink("/dev/null", path, failed);
  return !failed;
}

bool make_node(const Entry& entry, const fs::path& path) {
  switch (entry.node) {
    case Node::device:
      return make_device(path, 0666);
    case Node::fifo:
      return mkfifo(path.c_str(), 0666) == 0;
    case Node::regular_file:
      return write_file(path, "") && chmod(path.c_str(), 0666) == 0;
    case Node::directory:
      return fs::create_directory(path);
  }
  return false;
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
    } else if (!name.starts_with("dev/")) {
      ASSERT_TRUE(write_file(path, entry.text));
    } else if (entry.group_mode == 0) {
      ASSERT_TRUE(make_node(entry, path)) << name;
    } else if (!outside.found) {
      GTEST_SKIP() << "only root can give a node a group it is not in";
    } else {
      ASSERT_TRUE(make_device(path, entry.group_mode));
      ASSERT_TRUE(give_to_group(path.string(), outside, entry.group_mode));
    }
  }
  std::error_code ignored;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(scratch.path, ignored)) {
    if (entry.is_directory() && !entry.is_symlink()) {
      fs::permissions(entry.path(), fs::perms(0755), ignored);
    }
  }
  PortListRoots roots{(scratch.path / "sys").string(),
                      (scratch.path / "dev").string(),
                      (scratch.path / "proc").string()};
  EXPECT_EQ(list_in_child(roots),
            replaced(GetParam().ports, "GROUP", outside.name) + '\0' +
                GetParam().note);
}

const std::string kKinds =
    "Open one with PIOPORT_DRIVER=VALUE piotest, VALUE the first field.\n"
    "Only ppdev holds the data lines at a level; lp and USB printer-class\n"
    "adapters move each byte through the printer protocol (strobe, busy).\n";

const std::string kNoneFound =
    "No printer port found (kernel modules: sudo modprobe -a parport_pc ppdev "
    "lp for a parallel port, sudo modprobe usblp for a USB adapter).\n";

const std::string kFreePortLine =
    "ppdev:/dev/parport0\ta parallel port through ppdev\tok\n";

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
                "",
                kNoneFound},
        // lp is not loaded: no /dev/lp0, so no line for it.
        ListRow{"ParallelPortThroughPpdevWithoutLp", kFreePort, kFreePortLine,
                kKinds},
        ListRow{
            "ParallelPortWithLpBesidePpdev", with(kFreePort, kPrinterOnPort0),
            kFreePortLine + "lp:/dev/lp0\tthe printer driver on parport0\tok\n",
            kKinds},
        ListRow{"ParallelPortWithoutPpdevNamesItsModules",
                with({{"sys/bus/parport/devices/parport0/"}}, kPrinterOnPort0),
                "lp:/dev/lp0\tthe printer driver on parport0\tok\n",
                "Not listed, since its node is missing: /dev/parport0: No "
                "such file or directory (the kernel modules parport_pc and "
                "ppdev provide it: sudo modprobe -a parport_pc ppdev)\n" +
                    kKinds},
        // A program holds the port: lp's open would wait for it too.
        ListRow{
            "ClaimedParallelPortIsBusyThroughPpdevAndLp",
            with({{"sys/bus/parport/devices/parport0/"},
                  {"dev/parport0"},
                  {"proc/sys/dev/parport/parport0/devices/active", "ppdev0\n"}},
                 kPrinterOnPort0),
            "ppdev:/dev/parport0\ta parallel port through ppdev\tDevice "
            "or resource busy\n"
            "lp:/dev/lp0\tthe printer driver on parport0\tDevice "
            "or resource busy\n",
            kKinds},
        // The second port's claim is not the first's.
        ListRow{"PortsInTheOrderOfTheirNumbers",
                {{"dev/parport10"},
                 {"dev/parport2"},
                 {"proc/sys/dev/parport/parport10/devices/active", "lp\n"},
                 {"dev/lp0"},
                 {"sys/bus/parport/devices/lp.0", "",
                  "../../../devices/parport2/lp.0"}},
                "ppdev:/dev/parport2\ta parallel port through ppdev\tok\n"
                "ppdev:/dev/parport10\ta parallel port through ppdev\t"
                "Device or resource busy\n"
                "lp:/dev/lp0\tthe printer driver on parport2\tok\n",
                kKinds},
        ListRow{"UsbAdapterAmongOtherUsbDevices",
                {{"sys/class/usbmisc/hiddev0/"},
                 {"sys/class/usbmisc/lp0/"},
                 {"dev/usb/lp0"},
                 {"dev/usb/hiddev0"}},
                "lp:/dev/usb/lp0\ta USB printer-class adapter\tok\n",
                kKinds},
        ListRow{"UsbAdapterWithoutItsNodeNamesItsModule",
                {{"sys/class/usbmisc/lp1/"}},
                "",
                "Not listed, since its node is missing: /dev/usb/lp1: No such "
                "file or directory (the kernel module usblp provides it: sudo "
                "modprobe usblp)\n"},
        // The open refuses what is no character device before it opens, so
        // the list says the same.
        ListRow{"NodesThatAreNoCharacterDeviceAreRefusedAsTheOpenIs",
                {{"dev/parport0", "", nullptr, 0, Node::fifo},
                 {"dev/lp0", "", nullptr, 0, Node::regular_file},
                 {"dev/usb/lp0", "", nullptr, 0, Node::directory}},
                "ppdev:/dev/parport0\ta parallel port through ppdev\tis a "
                "FIFO, not a character device\n"
                "lp:/dev/lp0\tthe printer driver on a parallel port\tis a "
                "regular file, not a character device\n"
                "lp:/dev/usb/lp0\ta USB printer-class adapter\tis a "
                "directory, not a character device\n",
                kKinds},
        ListRow{"EntriesWithoutANumberAreNoPort",
                {{"dev/parport"},
                 {"dev/lp"},
                 {"dev/usb/lp"},
                 {"sys/class/printer/lp/"},
                 {"sys/bus/parport/devices/parport/"}},
                "",
                kNoneFound},
        ListRow{"PortNodeOfAGroupNamesTheGroup",
                {{"dev/parport0", "", nullptr, 0660}},
                "ppdev:/dev/parport0\ta parallel port through ppdev\t"
                "Permission denied (the group GROUP may open it: sudo adduser "
                "$USER GROUP, then log in again)\n",
                kKinds},
        // ppdev opens for reading too.
        ListRow{"PortNodeThatOthersMayOnlyWriteIsRefused",
                {{"dev/parport0", "", nullptr, 0602}},
                "ppdev:/dev/parport0\ta parallel port through ppdev\t"
                "Permission denied\n",
                kKinds},
        ListRow{"UsbNodeThatItsGroupMayWriteNamesTheGroup",
                {{"dev/usb/lp0", "", nullptr, 0620}},
                "lp:/dev/usb/lp0\ta USB printer-class adapter\tPermission "
                "denied (the group GROUP may open it: sudo adduser $USER "
                "GROUP, then log in again)\n",
                kKinds}),
    RowName());

}  // namespace
