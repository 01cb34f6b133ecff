// SPDX-License-Identifier: MIT
#include "platform/drivers/emulated_port.h"

#include <algorithm>
#include <cstring>

EmulatedPort::EmulatedPort(const EmulatedPortOptions& options)
    : options_(options) {}

APIRET EmulatedPort::open() {
  if (options_.fail_open) {
    return kEmulatedOpenRefused;
  }
  ++opens_;
  return NO_ERROR;
}

// What a read or write answers with when it is not carried out: a port
// not open, or one told to fail that request.
APIRET EmulatedPort::refusal(bool told_to_fail, APIRET failure) const {
  if (opens_ == 0) {
    return ERROR_INVALID_HANDLE;
  }
  return told_to_fail ? failure : NO_ERROR;
}

APIRET EmulatedPort::read(void* buffer, ULONG size, ULONG* actual) {
  if (APIRET refused = refusal(options_.fail_read, kEmulatedReadFailed);
      refused != NO_ERROR) {
    *actual = 0;
    return refused;
  }
  // The status register, repeated: a reply is seldom more than its one
  // byte, which needs no fill.
  const ULONG count = std::min(size, options_.reply);
  *actual = count;
  BYTE* reply = static_cast<BYTE*>(buffer);
  if (count == 1) {
    reply[0] = options_.status;
  } else {
    std::memset(reply, options_.status, count);
  }
  return NO_ERROR;
}

APIRET EmulatedPort::write(const void* bytes, ULONG size, ULONG* actual) {
  if (APIRET refused = refusal(options_.fail_write, kEmulatedWriteRefused);
      refused != NO_ERROR) {
    *actual = 0;
    return refused;
  }
  if (size > 0) {
    // Each byte passes through the data register; the last one stays.
    data_ = static_cast<const BYTE*>(bytes)[size - 1];
  }
  *actual = size;
  return NO_ERROR;
}

APIRET EmulatedPort::close() {
  if (opens_ == 0) {
    return ERROR_INVALID_HANDLE;
  }
  // A refused close leaves the port open, as a real driver's does.
  if (options_.fail_close) {
    return kEmulatedCloseFailed;
  }
  --opens_;
  return NO_ERROR;
}
