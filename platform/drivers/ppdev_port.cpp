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
#include <memory>
#include <string>

#include "platform/drivers/device_file.h"
#include "platform/drivers/driver_registry.h"
#include "platform/drivers/looked_up_file.h"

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

DeviceOpening PpdevDevice::open(const LookedUpFile& file,
                                const std::string& path) const {
  int descriptor = open_port_file(file);
  if (descriptor < 0) {
    int error = errno;
    return {-1, error, open_error_text(error, path, kDevice)};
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
    return failed_after_opening(descriptor, error, path, kDevice);
  }
  return {descriptor, 0, {}};
}

int PpdevDevice::read_status(int descriptor, BYTE* status) const {
  unsigned char answer = 0;
  if (ioctl(descriptor, PPRSTATUS, &answer) != 0) {
    return errno;
  }
  *status = answer;
  return 0;
}

int PpdevDevice::write_data(int descriptor, BYTE data) const {
  unsigned char value = data;
  return ioctl(descriptor, PPWDATA, &value) == 0 ? 0 : errno;
}

int PpdevDevice::release(int descriptor) const {
  return ioctl(descriptor, PPRELEASE) == 0 ? 0 : errno;
}

std::unique_ptr<PortDriver> make_ppdev_port(const DriverOptions* options) {
  const PpdevDriverOptions defaults;
  return std::make_unique<PpdevPort>(options_or(options, defaults).path);
}
