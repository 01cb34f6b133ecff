// SPDX-License-Identifier: MIT
// piotest --ports: the printer ports of this machine, found in the kernel's
// own lists rather than by opening anything, since an open of a printer
// device can print or wait for the printer:
//   parallel ports   /sys/bus/parport/devices/parportN (the parport core),
//                    /sys/class/ppdev/parportN, /dev/parportN
//   lp's printers    /sys/class/printer/lpN, /dev/lpN; the port each sits on
//                    from /sys/bus/parport/devices/lp.N
//   USB printers     /sys/class/usbmisc/lpN, /dev/usb/lpN
// Whether this user may open a node is access(2)'s answer for the effective
// ids. Busy is told only for a parallel port whose claim the parport core
// shows (/proc/sys/dev/parport/parportN/devices/active): lp and usblp
// refuse a second open of their device, but nothing shows that short of
// opening it, so their lines leave it out.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// "ok", or what stops this process opening the node now, as a failed open
// would word it.
std::string state_of(const std::string& node, PortDevice device, bool busy) {
  const int mode = device == PortDevice::parallel ? R_OK | W_OK : W_OK;
  struct stat status {};
  if (stat(node.c_str(), &status) != 0 ||
      faccessat(AT_FDCWD, node.c_str(), mode, AT_EACCESS) != 0) {
    return open_failure_reason(errno, node, device);
  }
  return busy ? open_failure_reason(EBUSY, node, device) : "ok";
}

std::vector<Port> ports_found(const PortListRoots& roots) {
  std::vector<Port> ports;
  std::set<int> parallel;
  add_numbered(roots.sys + "/bus/parport/devices", "parport", &parallel);
  add_numbered(roots.sys + "/class/ppdev", "parport", &parallel);
  add_numbered(roots.dev, "parport", &parallel);
  for (int number : parallel) {
    const std::string name = "parport" + std::to_string(number);
    ports.push_back({"ppdev:/dev/" + name, "a parallel port through ppdev",
                     state_of(roots.dev + "/" + name, PortDevice::parallel,
                              claimed(roots, name))});
  }

  std::set<int> printers;
  add_numbered(roots.sys + "/class/printer", "lp", &printers);
  add_numbered(roots.dev, "lp", &printers);
  if (printers.empty()) {
    // lp is not loaded: it would take the parallel ports in their order.
    for (int number = 0; number < static_cast<int>(parallel.size()); ++number) {
      printers.insert(number);
    }
  }
  for (int number : printers) {
    const std::string port = port_of_printer(roots, number);
    const std::string name = "lp" + std::to_string(number);
    ports.push_back(
        {"lp:/dev/" + name,
         "the printer driver on " + (port.empty() ? "a parallel port" : port),
         state_of(roots.dev + "/" + name, PortDevice::printer,
                  !port.empty() && claimed(roots, port))});
  }

  std::set<int> usb_printers;
  add_numbered(roots.sys + "/class/usbmisc", "lp", &usb_printers);
  add_numbered(roots.dev + "/usb", "lp", &usb_printers);
  for (int number : usb_printers) {
    const std::string name = "usb/lp" + std::to_string(number);
    ports.push_back(
        {"lp:/dev/" + name, "a USB printer-class adapter",
         state_of(roots.dev + "/" + name, PortDevice::printer, false)});
  }
  return ports;
}

void pad(std::string* line, std::size_t width) {
  line->append(width - line->size(), ' ');
}

}  // namespace

std::string port_list(const PortListRoots& roots) {
  const std::vector<Port> ports = ports_found(roots);
  if (ports.empty()) {
    return "No printer port found (kernel modules: parport_pc with ppdev or "
           "lp for a parallel port, usblp for a USB adapter).\n";
  }
  std::size_t value_width = 0;
  std::size_t what_width = 0;
  for (const Port& port : ports) {
    value_width = std::max(value_width, port.driver_value.size());
    what_width = std::max(what_width, port.what.size());
  }
  std::string text;
  for (const Port& port : ports) {
    std::string line = port.driver_value;
    pad(&line, value_width + 2);
    line += port.what;
    pad(&line, value_width + 2 + what_width + 2);
    line += port.state;
    text += line + "\n";
  }
  text +=
      "\n"
      "Open one with PIOPORT_DRIVER=VALUE piotest. Only ppdev holds the data\n"
      "lines at a level; lp and USB printer-class adapters move each byte\n"
      "through the printer protocol (strobe, busy).\n";
  return text;
}
