// SPDX-License-Identifier: MIT
// Printer-class devices through Linux's lp and usblp drivers. Both block a
// write for as long as the printer does not take the byte, usblp without
// any timeout, so the device runs non-blocking with LPABORT set (paper out,
// offline and printer errors fail at once) and each wait is bounded here.
#include "platform/drivers/lp_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/drivers/bounded_open.h"
#include "platform/drivers/deadline.h"
#include "platform/drivers/device_file.h"
#include "platform/drivers/driver_registry.h"
#include "platform/drivers/looked_up_file.h"

namespace {

// Even wait=0 gives an open that does not wait for the port this long to
// return.
constexpr int kLeastOpenMilliseconds = 100;

// How long a busy printer is left alone before the byte is offered again;
// lp's poll always says ready, so there is nothing to wait on instead.
constexpr int kBusyRetryMilliseconds = 10;

// The device numbers of printer drivers: lp's, and usblp's minors of the
// USB character major.
constexpr unsigned kLpMajor = 6;
constexpr unsigned kUsbMajor = 180;
constexpr unsigned kUsbPrinterMinors = 16;

constexpr const char* kFirstLpPath = "/dev/lp0";
constexpr const char* kUsbPrinterDirectory = "/dev/usb";
constexpr int kUsbPrinterLimit = 16;

bool exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

// /dev/lp0 if it exists, otherwise the first /dev/usb/lpN; /dev/lp0 when
// neither does, so that the failure names the usual device.
std::string default_device() {
  if (exists(kFirstLpPath)) {
    return kFirstLpPath;
  }
  for (int number = 0; number < kUsbPrinterLimit; ++number) {
    std::string candidate =
        std::string(kUsbPrinterDirectory) + "/lp" + std::to_string(number);
    if (exists(candidate)) {
      return candidate;
    }
  }
  return kFirstLpPath;
}

// Only a printer driver's open may be left to finish after the bound: a
// signal would end its wait without the port. Any other open still waiting
// then is ended.
WaitingOpener at_the_bound(dev_t device) {
  return is_printer_device_number(major(device), minor(device))
             ? WaitingOpener::leave
             : WaitingOpener::end;
}

// The reason for an open that did not come back with a descriptor.
std::string bounded_open_failure_text(const BoundedOpenResult& opened,
                                      std::string_view path, int bound) {
  if (opened.error != ETIMEDOUT) {
    return open_error_text(opened.error, path, PortDevice::printer);
  }
  if (opened.waiting_in_open) {
    // lp sleeps in open while another program holds its port.
    return std::string(std::strerror(EBUSY)) + ", still waiting after " +
           std::to_string(bound) + " ms";
  }
  return "the process that opens it did not start within " +
         std::to_string(kOpenerStartMilliseconds) + " ms";
}

// Non-blocking writes, and LPABORT so that a printer error ends a write
// instead of being retried. Returns the host error, 0 on success.
int prepare_for_bounded_writes(int descriptor) {
  int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0) {
    return errno;
  }
  if (ioctl(descriptor, LPABORT, 1) != 0) {
    return errno;
  }
  return 0;
}

// Offers the byte until the driver takes it; EAGAIN means busy. Returns the
// host error, 0 once the driver has it.
int hand_over(int descriptor, BYTE data, const Deadline& deadline) {
  for (;;) {
    ssize_t written = ::write(descriptor, &data, 1);
    if (written == 1) {
      return 0;
    }
    int error = written < 0 ? errno : EIO;
    if (error != EAGAIN && error != EINTR) {
      return error;
    }
    int left = deadline.remaining_milliseconds();
    if (left == 0) {
      return EAGAIN;
    }
    poll(nullptr, 0,
         left < kBusyRetryMilliseconds ? left : kBusyRetryMilliseconds);
  }
}

// usblp counts a non-blocking write as done when the transfer is submitted
// and says POLLOUT once it has completed; lp's poll says so at once. A byte
// that the printer has not taken by the deadline is not written.
int wait_until_taken(int descriptor, const Deadline& deadline) {
  for (;;) {
    pollfd taken{descriptor, POLLOUT, 0};
    int count = poll(&taken, 1, deadline.remaining_milliseconds());
    if (count > 0) {
      return (taken.revents & POLLOUT) != 0 ? 0 : EIO;
    }
    // A signal ends the poll early; the console holds it back, so wait on.
    if (count == 0 || errno != EINTR || deadline.passed()) {
      return EIO;
    }
  }
}

}  // namespace

bool is_printer_device_number(unsigned major_number, unsigned minor_number) {
  return major_number == kLpMajor ||
         (major_number == kUsbMajor && minor_number < kUsbPrinterMinors);
}

int lp_open_error(int error, bool waiting_in_open) {
  return error == ETIMEDOUT && waiting_in_open ? EBUSY : error;
}

LpDevice::LpDevice(std::string path, ULONG wait_milliseconds)
    : path_(std::move(path)),
      wait_milliseconds_(static_cast<int>(wait_milliseconds)) {}

std::string LpDevice::path() const {
  return path_.empty() ? default_device() : path_;
}

DeviceOpening LpDevice::open(const LookedUpFile& file,
                             const std::string& path) const {
  int bound = wait_milliseconds_ > kLeastOpenMilliseconds
                  ? wait_milliseconds_
                  : kLeastOpenMilliseconds;
  BoundedOpenResult opened = open_within(file, O_WRONLY | O_CLOEXEC, bound,
                                         at_the_bound(file.device_number()));
  if (opened.descriptor < 0) {
    return {-1, lp_open_error(opened.error, opened.waiting_in_open),
            bounded_open_failure_text(opened, path, bound)};
  }
  int descriptor = keep_clear_of_console(opened.descriptor);
  if (int error = prepare_for_bounded_writes(descriptor)) {
    return failed_after_opening(descriptor, error, path, kDevice);
  }
  return {descriptor, 0, {}};
}

int LpDevice::read_status(int descriptor, BYTE* status) const {
  int answer = 0;
  if (ioctl(descriptor, LPGETSTATUS, &answer) != 0) {
    return errno;
  }
  // usblp keeps the status in a signed char, so 0xff arrives as -1.
  *status = static_cast<BYTE>(answer & 0xff);
  return 0;
}

int LpDevice::write_data(int descriptor, BYTE data) const {
  Deadline deadline(wait_milliseconds_);
  int error = hand_over(descriptor, data, deadline);
  if (error == 0) {
    error = wait_until_taken(descriptor, deadline);
  }
  // A printer that stays busy refuses the byte as a faulty one does.
  return error == EAGAIN ? EIO : error;
}

std::unique_ptr<PortDriver> make_lp_port(const DriverOptions* options) {
  const LpDriverOptions defaults;
  const LpDriverOptions& lp = options_or(options, defaults);
  return std::make_unique<LpPort>(lp.path, lp.wait_milliseconds);
}
