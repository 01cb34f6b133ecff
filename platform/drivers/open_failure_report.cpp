// SPDX-License-Identifier: MIT
#include "platform/drivers/open_failure_report.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/drivers/printable_text.h"

namespace {

// True when `path` ends with "/" + name + a decimal number.
bool ends_with_numbered(std::string_view path, std::string_view name) {
  std::size_t digits = path.size();
  while (digits > 0 && path[digits - 1] >= '0' && path[digits - 1] <= '9') {
    --digits;
  }
  if (digits == path.size()) {
    return false;
  }
  const std::string_view before = path.substr(0, digits);
  return before.size() > name.size() && before.ends_with(name) &&
         before[before.size() - name.size() - 1] == '/';
}

// The advice for a node that is not there: the kernel modules that make
// it, by the node's usual name; empty for any other name. Each command is
// one that runs as printed: modprobe without -a takes every name after the
// first as a parameter of the first module.
std::string modules_advice(std::string_view path, PortDevice device) {
  if (device == PortDevice::parallel) {
    return ends_with_numbered(path, "parport")
               ? " (the kernel modules parport_pc and ppdev provide it: sudo "
                 "modprobe -a parport_pc ppdev)"
               : "";
  }
  if (ends_with_numbered(path, "usb/lp")) {
    return " (the kernel module usblp provides it: sudo modprobe usblp)";
  }
  return ends_with_numbered(path, "lp")
             ? " (the kernel modules parport_pc and lp provide it: sudo "
               "modprobe -a parport_pc lp; a USB adapter's is /dev/usb/lpN, "
               "from usblp: sudo modprobe usblp)"
             : "";
}

bool in_group(gid_t group) {
  if (getegid() == group) {
    return true;
  }
  const int count = getgroups(0, nullptr);
  if (count <= 0) {
    return false;
  }
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int listed = getgroups(count, groups.data());
  for (int i = 0; i < listed; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) {
      return true;
    }
  }
  return false;
}

// The group's name from the group database; empty when it has none.
std::string group_name(gid_t group) {
  constexpr std::size_t kLargestBuffer = std::size_t{1} << 20;
  std::vector<char> buffer(1024);
  for (;;) {
    struct group entry {};
    struct group* found = nullptr;
    const int error =
        getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < kLargestBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return error == 0 && found != nullptr ? std::string(found->gr_name) : "";
  }
}

}  // namespace

std::string group_to_join(std::string_view path, PortDevice device) {
  struct stat status {};
  if (stat(std::string(path).c_str(), &status) != 0 || status.st_gid == 0) {
    return "";
  }
  const mode_t needed =
      device == PortDevice::parallel ? S_IRGRP | S_IWGRP : S_IWGRP;
  if ((status.st_mode & needed) != needed || in_group(status.st_gid)) {
    return "";
  }
  return printable_text(group_name(status.st_gid));
}

std::string open_failure_reason(int error, std::string_view path,
                                PortDevice device) {
  std::string reason = std::strerror(error);
  if (error == EACCES) {
    const std::string group = group_to_join(path, device);
    if (!group.empty()) {
      reason += " (the group " + group + " may open it: sudo adduser $USER " +
                group + ", then log in again)";
    }
  } else if (error == ENOENT) {
    reason += modules_advice(path, device);
  } else if (error == ENOTTY && device == PortDevice::parallel) {
    reason +=
        " (not a parallel port: printer-class devices and USB adapters take "
        "PIOPORT_DRIVER=lp:PATH)";
  }
  return reason;
}

void report_open_failure(OpenFailureReport* report, std::string_view path,
                         std::string_view reason) {
  std::string line = "piotest: " + printable_text(path) + ": ";
  line += reason;
  line += '\n';
  if (line == report->told) {
    return;
  }
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  report->told = std::move(line);
}
