// SPDX-License-Identifier: MIT
#include "platform/drivers/device_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errno/host_error.h"

int keep_clear_of_console(int opened) {
  int moved = fcntl(opened, F_DUPFD_CLOEXEC, kFirstPlatformDescriptor);
  if (moved < 0) {
    // A low descriptor still works; only the numbering is less tidy.
    return opened;
  }
  ::close(opened);
  return moved;
}

std::string device_file_refusal(const LookedUpFile& file, std::string_view path,
                                PortDevice device) {
  if (file.error() != 0) {
    return open_error_text(file.error(), path, device);
  }
  if (const char* what = not_a_character_device(file.mode())) {
    return what;
  }
  return {};
}

APIRET refuse_unless_character_device(const LookedUpFile& file,
                                      std::string_view path, PortDevice device,
                                      OpenFailureReport* report) {
  const std::string refusal = device_file_refusal(file, path, device);
  if (refusal.empty()) {
    return NO_ERROR;
  }
  report_open_failure(report, path, refusal);
  return os2_error_from_errno(file.error() != 0 ? file.error() : ENODEV);
}

int close_device_file(int descriptor) {
  return ::close(descriptor) == 0 ? 0 : errno;
}

DeviceOpening failed_after_opening(int descriptor, int error,
                                   std::string_view path, PortDevice device) {
  if (descriptor >= 0) {
    ::close(descriptor);
  }
  return {-1, error, open_failure_reason(error, path, device)};
}
