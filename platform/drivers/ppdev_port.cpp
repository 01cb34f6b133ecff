// SPDX-License-Identifier: MIT
// The real printer port through Linux's ppdev interface. The port is claimed
// from open to close, exclusively where the port allows it, with the data
// lines driven; a read answers the status register and a write sets the
// data register.
#include "platform/drivers/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/drivers/device_file.h"
#include "platform/drivers/looked_up_file.h"
#include "platform/errors/host_error.h"

namespace {

volatile std::sig_atomic_t claim_wait_expired = 0;

void note_claim_wait_expired(int /*signal*/) { claim_wait_expired = 1; }

int open_port_file(const LookedUpFile& file) {
  int opened = file.open(O_RDWR | O_CLOEXEC);
  return opened < 0 ? -1 : keep_clear_of_console(opened);
}

// Claims the port with PPEXCL first, so that no other program can register
// on the port while piotest holds it. Returns the host error, 0 on success.
int claim_exclusively(int descriptor) {
  if (ioctl(descriptor, PPEXCL) != 0 || ioctl(descriptor, PPCLAIM) != 0) {
    return errno;
  }
  return 0;
}

// A shared claim waits for as long as another program holds the port, so
// an interval timer ends the wait. The signal is sound here, where it is no
// way out of lp's open (bounded_open.h): ppdev's claim that a signal ends
// fails with EINTR and leaves nothing claimed, so the port is either ours
// or not, and the open fails cleanly. The bound is long enough for a kernel
// driver's brief claim and short enough to look immediate.
int claim_shared_without_hanging(int descriptor) {
  constexpr suseconds_t kClaimWaitMicroseconds = 250000;
  struct sigaction expiry {};
  expiry.sa_handler = note_claim_wait_expired;
  sigemptyset(&expiry.sa_mask);
  // No SA_RESTART: the timer's signal must end the waiting ioctl.
  expiry.sa_flags = 0;
  struct sigaction previous_action {};
  sigaction(SIGALRM, &expiry, &previous_action);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigset_t previous_mask;
  sigprocmask(SIG_UNBLOCK, &alarm_only, &previous_mask);

  claim_wait_expired = 0;
  itimerval bound{};
  bound.it_value.tv_usec = kClaimWaitMicroseconds;
  itimerval previous_timer{};
  setitimer(ITIMER_REAL, &bound, &previous_timer);
  int error = ioctl(descriptor, PPCLAIM) == 0 ? 0 : errno;
  itimerval disarm{};
  setitimer(ITIMER_REAL, &disarm, nullptr);
  if (error == EINTR && claim_wait_expired != 0) {
    error = EBUSY;
  }

  setitimer(ITIMER_REAL, &previous_timer, nullptr);
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  sigaction(SIGALRM, &previous_action, nullptr);
  return error;
}

}  // namespace

PpdevPort::PpdevPort(std::string path) : path_(std::move(path)) {}

PpdevPort::~PpdevPort() {
  if (descriptor_.is_open()) {
    PpdevPort::close();  // No dynamic binding in a destructor.
  }
}

APIRET PpdevPort::open() {
  if (descriptor_.is_open()) {
    return ERROR_DEVICE_IN_USE;
  }
  // Looked at once, as lp does, and opened only if a character device.
  const LookedUpFile file(path_);
  if (APIRET refused = refuse_unless_character_device(
          file, path_, PortDevice::parallel, &open_failure_)) {
    return refused;
  }
  int descriptor = open_port_file(file);
  if (descriptor < 0) {
    int error = errno;
    report_open_failure(&open_failure_, path_,
                        open_error_text(error, path_, PortDevice::parallel));
    return os2_error_from_errno(error);
  }
  int error = claim_exclusively(descriptor);
  if (error == ENXIO) {
    // ppdev cannot register an exclusive user while another device is
    // registered on the port, so share it; a fresh descriptor forgets
    // PPEXCL.
    ::close(descriptor);
    descriptor = open_port_file(file);
    error = descriptor < 0 ? errno : claim_shared_without_hanging(descriptor);
    if (error == ENXIO) {
      // No registration at all: another program holds the port
      // exclusively. Say so rather than "No such device or address".
      error = EBUSY;
    }
  }
  if (error == 0) {
    int forward = 0;
    if (ioctl(descriptor, PPDATADIR, &forward) != 0) {
      error = errno;
      ioctl(descriptor, PPRELEASE);
    }
  }
  if (error != 0) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    report_open_failure(
        &open_failure_, path_,
        open_failure_reason(error, path_, PortDevice::parallel));
    return os2_error_from_errno(error);
  }
  descriptor_.number = descriptor;
  report_open_succeeded(&open_failure_);
  return NO_ERROR;
}

APIRET PpdevPort::read(void* buffer, ULONG size, ULONG* actual) {
  if (!descriptor_.is_open()) {
    return DeviceDescriptor::not_open(actual);
  }
  *actual = 0;
  if (size == 0) {
    return NO_ERROR;
  }
  unsigned char status = 0;
  if (ioctl(descriptor_.number, PPRSTATUS, &status) != 0) {
    return os2_error_from_errno(errno, HostRequest::read);
  }
  *static_cast<BYTE*>(buffer) = status;
  *actual = 1;
  return NO_ERROR;
}

APIRET PpdevPort::write(const void* bytes, ULONG size, ULONG* actual) {
  if (!descriptor_.is_open()) {
    return DeviceDescriptor::not_open(actual);
  }
  *actual = 0;
  // Each byte passes through the data register in turn; the last one stays.
  const BYTE* next = static_cast<const BYTE*>(bytes);
  for (ULONG written = 0; written < size; ++written) {
    unsigned char data = next[written];
    if (ioctl(descriptor_.number, PPWDATA, &data) != 0) {
      return os2_error_from_errno(errno, HostRequest::write);
    }
    *actual = written + 1;
  }
  return NO_ERROR;
}

APIRET PpdevPort::close() {
  if (!descriptor_.is_open()) {
    return ERROR_INVALID_HANDLE;
  }
  int error = ioctl(descriptor_.number, PPRELEASE) == 0 ? 0 : errno;
  // The descriptor goes whatever the release said: closing it releases the
  // port in the kernel too.
  if (::close(descriptor_.number) != 0 && error == 0) {
    error = errno;
  }
  descriptor_.number = -1;
  return os2_error_from_errno(error);
}
