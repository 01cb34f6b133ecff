// SPDX-License-Identifier: MIT
// A driver on a host device file, in the shape that every such driver
// shares. The device class says only what differs from driver to driver:
// which path it opens, how it opens it, how it reads the status and hands
// over a data byte, and what it releases before the close. The port keeps
// the descriptor, refuses requests while it is not open, looks the path up
// once and opens nothing that is no character device, tells the user once
// why an open failed (open_failure_report.h), passes the bytes of a write
// one by one and closes.
//
// A device class offers:
//   static constexpr PortDevice kDevice;  the advice its failures give
//   std::string path() const;             the path to look up at this open
//   DeviceOpening open(const LookedUpFile& file,
//                      const std::string& path) const;
//   int read_status(int descriptor, BYTE* status) const;
//   int write_data(int descriptor, BYTE data) const;
//   int release(int descriptor) const;    before the close
// where an int is the host error, 0 on success.
#pragma once

#include <string>
#include <utility>

#include "platform/drivers/device_file.h"
#include "platform/drivers/looked_up_file.h"
#include "platform/drivers/open_failure_report.h"
#include "platform/drivers/port_driver.h"
#include "platform/errno/host_error.h"
#include "platform/os2.h"

template <typename Device>
class DeviceFilePort final : public PortDriver {
 public:
  template <typename... Settings>
  explicit DeviceFilePort(Settings&&... settings)
      : device_(std::forward<Settings>(settings)...) {}
  ~DeviceFilePort() override {
    if (descriptor_ >= 0) {
      DeviceFilePort::close();
    }
  }

  // On failure also writes one line on standard error naming the device
  // and the host's reason, since the console only says that the open
  // failed; an open tried again (as after raising the handle limit) that
  // fails the same way adds no second line. A path that is no character
  // device is refused before any open.
  APIRET open() override {
    if (descriptor_ >= 0) {
      return ERROR_DEVICE_IN_USE;
    }
    const std::string path = device_.path();
    // Looked at once, and opened only if a character device: opening a
    // FIFO for writing waits for a reader that may never come.
    const LookedUpFile file(path);
    if (APIRET refused = refuse_unless_character_device(
            file, path, Device::kDevice, &open_failure_)) {
      return refused;
    }
    DeviceOpening opened = device_.open(file, path);
    if (opened.descriptor < 0) {
      report_open_failure(&open_failure_, path, opened.reason);
      return os2_error_from_errno(opened.error);
    }
    descriptor_ = opened.descriptor;
    report_open_succeeded(&open_failure_);
    return NO_ERROR;
  }

  // Answers one byte, the status register, to any request of 1 byte or
  // more.
  APIRET read(void* buffer, ULONG size, ULONG* actual) override {
    *actual = 0;
    if (descriptor_ < 0) {
      return ERROR_INVALID_HANDLE;
    }
    if (size == 0) {
      return NO_ERROR;
    }
    BYTE status = 0;
    if (int error = device_.read_status(descriptor_, &status)) {
      return os2_error_from_errno(error, HostRequest::read);
    }
    *static_cast<BYTE*>(buffer) = status;
    *actual = 1;
    return NO_ERROR;
  }

  // Each byte in turn; those before a failure count as written.
  APIRET write(const void* bytes, ULONG size, ULONG* actual) override {
    *actual = 0;
    if (descriptor_ < 0) {
      return ERROR_INVALID_HANDLE;
    }
    const BYTE* next = static_cast<const BYTE*>(bytes);
    for (ULONG written = 0; written < size; ++written) {
      if (int error = device_.write_data(descriptor_, next[written])) {
        return os2_error_from_errno(error, HostRequest::write);
      }
      *actual = written + 1;
    }
    return NO_ERROR;
  }

  APIRET close() override {
    if (descriptor_ < 0) {
      return ERROR_INVALID_HANDLE;
    }
    int error = device_.release(descriptor_);
    // The descriptor goes whatever the release said: closing it releases
    // the device in the kernel too.
    const int closed = close_device_file(descriptor_);
    descriptor_ = -1;
    return os2_error_from_errno(error != 0 ? error : closed);
  }

 private:
  Device device_;
  int descriptor_ = -1;
  OpenFailureReport open_failure_;
};
