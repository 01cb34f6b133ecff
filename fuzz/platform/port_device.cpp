// SPDX-License-Identifier: MIT
// The driver behind "PIOPORT$": each request on the device takes its
// answer from the script's decision bytes, after the checks that piotest's
// requests on the device keep whatever the script says.
#include <cstring>

#include "fuzz/platform/fuzz_run.h"
#include "platform/shared/port_device_name.h"
#include "stream/text_bytes.h"

namespace {

void check_device_usable() {
  const FuzzRecord& record = current_run().record;
  if (!record.device_open) {
    fuzz_fault("request on the device while it is not open");
  }
  if (record.device_failed) {
    fuzz_fault("request on the device after its sticky failure");
  }
}

}  // namespace

// Decision: 7 not found, 6 too many open files (once, before a retry),
// else opened.
APIRET open_device(PCSZ name, PHFILE handle, PULONG action, ULONG size,
                   ULONG attribute, ULONG flags, ULONG mode, PEAOP2 eas) {
  FuzzRun& run = current_run();
  if (std::strcmp(name, kPortDeviceFullName) != 0) {
    fuzz_fault("open of a name other than the expanded device name");
  }
  if (size != 0 || attribute != FILE_NORMAL || eas != nullptr ||
      flags != OPEN_ACTION_OPEN_IF_EXISTS ||
      mode != (OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NOINHERIT |
               OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READWRITE)) {
    fuzz_fault("device open with other arguments than open-if-exists 0x20a2");
  }
  if (run.record.device_open) {
    fuzz_fault("device opened twice");
  }
  if (run.open_retry_pending && !run.handle_limit_raised) {
    fuzz_fault("open retried without raising the handle limit");
  }
  ++run.record.device_opens;
  if (run.record.device_opens > 2) {
    fuzz_fault("more than one retry of the open");
  }
  const std::uint8_t kind = decision() % 8;
  if (kind == 6 && !run.open_retry_pending) {
    run.open_retry_pending = true;
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  if (kind == 7) {
    return ERROR_FILE_NOT_FOUND;
  }
  *handle = kDevice;
  *action = FILE_EXISTED;
  run.record.device_open = true;
  return NO_ERROR;
}

// Decision: 0-3 a reply of 1 to 4 bytes, 4 a whole buffer, 5 no data,
// 6 and 7 failures. The next decision is the status byte.
APIRET read_device(PVOID buffer, ULONG asked, PULONG actual) {
  FuzzRecord& record = current_run().record;
  check_device_usable();
  if (asked != kStreamBufferSize) {
    fuzz_fault("device read of a size other than 4096");
  }
  const std::uint8_t kind = decision() % 8;
  if (kind == 6 || kind == 7) {
    record.device_failed = true;
    return kind == 6 ? ERROR_READ_FAULT : ERROR_GEN_FAILURE;
  }
  ULONG n = kind < 4 ? kind + 1U : asked;
  if (kind == 5) {
    n = 0;
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  if (n > 0) {
    std::memset(bytes, 0xA5, n);
    bytes[0] = decision();
    record.statuses_read.push_back(bytes[0]);
  }
  *actual = n;
  return NO_ERROR;
}

// Decision: 0-4 taken, 5 and 7 refused, 6 a count of none.
APIRET write_device(const unsigned char* bytes, ULONG n, PULONG actual) {
  FuzzRecord& record = current_run().record;
  check_device_usable();
  if (n != 1 || (bytes[0] != 0xFF && bytes[0] != 0x00)) {
    fuzz_fault("device write other than the one byte 0xff or 0x00");
  }
  const std::uint8_t kind = decision() % 8;
  if (kind >= 5) {
    record.device_failed = true;
    record.device_write_failed = true;
    *actual = 0;
    return kind == 6 ? NO_ERROR : ERROR_WRITE_FAULT;
  }
  record.bytes_written.push_back(bytes[0]);
  *actual = 1;
  return NO_ERROR;
}

// Decision: 3 fails the close and leaves the handle open.
APIRET close_device() {
  FuzzRecord& record = current_run().record;
  if (!record.device_open) {
    fuzz_fault("close of the device while it is not open");
  }
  if (record.device_write_failed) {
    fuzz_fault("close of the device after the driver refused a byte");
  }
  if (decision() % 4 == 3) {
    ++record.device_closes_failed;
    return ERROR_INVALID_HANDLE;
  }
  ++record.device_closes_ok;
  record.device_open = false;
  return NO_ERROR;
}

// Decision: 0-4 a character device, 5 a disk file, 6 a pipe, 7 a failed
// query; bit 0x80 adds a flag above the low byte.
APIRET device_handle_type(PULONG type) {
  if (!current_run().record.device_open) {
    fuzz_fault("handle type asked of a handle that is not open");
  }
  const std::uint8_t byte = decision();
  const std::uint8_t kind = byte % 8;
  if (kind == 7) {
    return ERROR_INVALID_HANDLE;
  }
  const ULONG device_type = kind < 5    ? HANDTYPE_DEVICE
                            : kind == 5 ? HANDTYPE_FILE
                                        : HANDTYPE_PIPE;
  *type = device_type | ((byte & 0x80) != 0 ? 0x8000U : 0U);
  return NO_ERROR;
}

// The device, taken for a disk file, is positioned at its start.
// Decision: 7 fails.
APIRET position_device(LONG offset, ULONG method, PULONG position) {
  if (method != FILE_BEGIN || offset != 0) {
    fuzz_fault("device positioned other than at its start");
  }
  if (decision() % 8 == 7) {
    return ERROR_SEEK_ON_DEVICE;
  }
  *position = 0;
  return NO_ERROR;
}
