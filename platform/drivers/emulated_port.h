// SPDX-License-Identifier: MIT
// A printer port held in memory: what "PIOPORT$" answers when no real port
// is wanted. It keeps the last byte written in its data register and answers
// every read with its status register. Requests while it is not open are
// refused as a real driver refuses them.
#pragma once

#include "platform/drivers/driver_registry.h"
#include "platform/drivers/port_driver.h"
#include "platform/os2.h"

struct EmulatedPortOptions {
  // 0x7f is what a port reads with nothing attached.
  BYTE status = 0x7f;
  // Bytes answered per read request: the status register, repeated.
  ULONG reply = 1;
  // Requests answered with an error instead.
  bool fail_open = false;
  bool fail_read = false;
  bool fail_write = false;
  bool fail_close = false;
};

inline constexpr ULONG kEmulatedPortMaxReply = 4096;

// emulated[:OPTIONS], as the row's parser (emulated_driver.cpp) leaves it.
struct EmulatedDriverOptions final : DriverOptions {
  EmulatedPortOptions port;
};

// The errors a request told to fail answers with. A refused open looks like
// the commonest real failure, a port the user may not open.
inline constexpr APIRET kEmulatedOpenRefused = ERROR_ACCESS_DENIED;
inline constexpr APIRET kEmulatedReadFailed = ERROR_READ_FAULT;
inline constexpr APIRET kEmulatedWriteRefused = ERROR_WRITE_FAULT;
inline constexpr APIRET kEmulatedCloseFailed = ERROR_GEN_FAILURE;

class EmulatedPort : public PortDriver {
 public:
  explicit EmulatedPort(const EmulatedPortOptions& options);

  APIRET open() override;
  APIRET read(void* buffer, ULONG size, ULONG* actual) override;
  APIRET write(const void* bytes, ULONG size, ULONG* actual) override;
  APIRET close() override;

  BYTE data_register() const { return data_; }
  BYTE status_register() const { return options_.status; }

 private:
  APIRET refusal(bool told_to_fail, APIRET failure) const;

  EmulatedPortOptions options_;
  BYTE data_ = 0;
  // Opens not yet closed: each handle on "PIOPORT$" opens it once.
  ULONG opens_ = 0;
};
