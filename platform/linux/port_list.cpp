// SPDX-License-Identifier: MIT
// piotest --ports: the printer ports of this machine, found in the kernel's
// own lists rather than by opening anything, since an open of a printer
// device can print or wait for the printer:
//   parallel ports   /sys/bus/parport/devices/parportN (the parport core),
//                    /sys/class/ppdev/parportN, /dev/parportN
//   lp's printers    /sys/class/printer/lpN, /dev/lpN; the port each sits on
//                    from /sys/bus/parport/devices/lp.N
//   USB printers     /sys/class/usbmisc/lpN, /dev/usb/lpN
// Only the nodes that are there are listed, each refused as the open's own
// check of a device file would refuse it; a port that the kernel lists
// without its node goes to the note. Whether this user may open a node is
// access(2)'s answer for the effective ids. Busy is told only for a parallel
// port whose claim the parport core shows
// (/proc/sys/dev/parport/parportN/devices/active): lp and usblp refuse a second
// open of their device, but nothing shows that short of opening it, so their
// lines leave it out.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/drivers/device_file.h"
#include "platform/drivers/looked_up_file.h"
#include "platform/drivers/open_failure_report.h"
#include "platform/linux/host.h"

namespace {

struct Port {
  std::string driver_value;
  std::string what;
  std::string state;
};

// The number N of a name PREFIX<N>; -1 for any other name.
int number_after(std::string_view name, std::string_view prefix) {
  constexpr std::size_t kMostDigits = 6;
  if (!name.starts_with(prefix) || name.size() == prefix.size() ||
      name.size() - prefix.size() > kMostDigits) {
    return -1;
  }
  int number = 0;
  for (char digit : name.substr(prefix.size())) {
    if (digit < '0' || digit > '9') {
      return -1;
    }
    number = number * 10 + (digit - '0');
  }
  return number;
}

// Adds the numbers N of the entries PREFIX<N> in `directory`; a directory
// that is not there adds none.
void add_numbered(const std::string& directory, std::string_view prefix,
                  std::set<int>* numbers) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(listing)) {
    const int number = number_after(entry->d_name, prefix);
    if (number >= 0) {
      numbers->insert(number);
    }
  }
  closedir(listing);
}

// A short text file of sysfs or procfs, without its line end; empty when
// it cannot be read.
std::string short_text(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return "";
  }
  char buffer[128];
  const ssize_t size = read(descriptor, buffer, sizeof buffer);
  close(descriptor);
  std::string text(buffer, size > 0 ? static_cast<std::size_t>(size) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// True while a driver or a program holds the parallel port's claim.
bool claimed(const PortListRoots& roots, const std::string& parport) {
  const std::string active = short_text(roots.proc + "/sys/dev/parport/" +
                                        parport + "/devices/active");
  return !active.empty() && active != "none";
}

// The parallel port that lp's printer N sits on, from the link of its
// device on the parport bus (.../parportM/lp.N); empty when it is unknown.
std::string port_of_printer(const PortListRoots& roots, int number) {
  const std::string link =
      roots.sys + "/bus/parport/devices/lp." + std::to_string(number);
  char target[256];
  const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
  if (size <= 0) {
    return "";
  }
  const std::string path(target, static_cast<std::size_t>(size));
  const std::size_t last = path.rfind('/');
  if (last == std::string::npos || last == 0) {
    return "";
  }
  const std::size_t before = path.rfind('/', last - 1);
  const std::string parent =
      path.substr(before == std::string::npos ? 0 : before + 1,
                  last - (before == std::string::npos ? 0 : before + 1));
  return number_after(parent, "parport") >= 0 ? parent : "";
}

// "ok", or what stops this process opening the node now, in the words
// of a failed open: the open's own check of a device file first (a FIFO or
// a regular file in the node's place is refused there), then the
// permission and the claim.
std::string state_of(const LookedUpFile& file, const std::string& node,
                     PortDevice device, bool busy) {
  std::string refusal = device_file_refusal(file, node, device);
  if (!refusal.empty()) {
    return refusal;
  }
  const int mode = device == PortDevice::parallel ? R_OK | W_OK : W_OK;
  if (faccessat(AT_FDCWD, node.c_str(), mode, AT_EACCESS) != 0) {
    return open_failure_reason(errno, node, device);
  }
  return busy ? open_failure_reason(EBUSY, node, device) : "ok";
}

struct Found {
  std::vector<Port> ports;
  // Ports the kernel has whose node is not there, each with the reason an
  // open would give.
  std::vector<std::string> without_node;
};

// Adds the port at roots.dev + "/" + name when its node is there; one that
// the kernel lists without its node goes to without_node instead.
void add_port(const PortListRoots& roots, const std::string& name,
              PortDevice device, Port port, bool busy, Found* found) {
  const std::string node = roots.dev + "/" + name;
  const LookedUpFile file(node);
  if (file.error() == ENOENT) {
    found->without_node.push_back(
        "/dev/" + name + ": " +
        open_failure_reason(ENOENT, "/dev/" + name, device));
    return;
  }
  port.state = state_of(file, node, device, busy);
  found->ports.push_back(std::move(port));
}

// The numbers N of the entries PREFIX<N> in any of `directories`: the
// kernel's lists of a kind of port and the folder of its nodes.
std::set<int> numbered(std::initializer_list<std::string> directories,
                       std::string_view prefix) {
  std::set<int> numbers;
  for (const std::string& directory : directories) {
    add_numbered(directory, prefix, &numbers);
  }
  return numbers;
}

Found ports_found(const PortListRoots& roots) {
  Found found;
  for (int number : numbered({roots.sys + "/bus/parport/devices",
                              roots.sys + "/class/ppdev", roots.dev},
                             "parport")) {
    const std::string name = "parport" + std::to_string(number);
    add_port(roots, name, PortDevice::parallel,
             {"ppdev:/dev/" + name, "a parallel port through ppdev", ""},
             claimed(roots, name), &found);
  }
  for (int number : numbered({roots.sys + "/class/printer", roots.dev}, "lp")) {
    const std::string port = port_of_printer(roots, number);
    const std::string name = "lp" + std::to_string(number);
    add_port(
        roots, name, PortDevice::printer,
        {"lp:/dev/" + name,
         "the printer driver on " + (port.empty() ? "a parallel port" : port),
         ""},
        !port.empty() && claimed(roots, port), &found);
  }
  for (int number :
       numbered({roots.sys + "/class/usbmisc", roots.dev + "/usb"}, "lp")) {
    const std::string name = "usb/lp" + std::to_string(number);
    add_port(roots, name, PortDevice::printer,
             {"lp:/dev/" + name, "a USB printer-class adapter", ""}, false,
             &found);
  }
  return found;
}

}  // namespace

PortListing port_list(const PortListRoots& roots) {
  const Found found = ports_found(roots);
  PortListing listing;
  for (const Port& port : found.ports) {
    listing.ports +=
        port.driver_value + '\t' + port.what + '\t' + port.state + '\n';
  }
  for (const std::string& missing : found.without_node) {
    listing.note += "Not listed, since its node is missing: " + missing + "\n";
  }
  if (found.ports.empty() && found.without_node.empty()) {
    listing.note +=
        "No printer port found (kernel modules: sudo modprobe -a parport_pc "
        "ppdev lp for a parallel port, sudo modprobe usblp for a USB "
        "adapter).\n";
  } else if (!found.ports.empty()) {
    listing.note +=
        "Open one with PIOPORT_DRIVER=VALUE piotest, VALUE the first field.\n"
        "Only ppdev holds the data lines at a level; lp and USB printer-class\n"
        "adapters move each byte through the printer protocol (strobe, "
        "busy).\n";
  }
  return listing;
}
