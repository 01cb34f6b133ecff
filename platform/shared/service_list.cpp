// SPDX-License-Identifier: MIT
#include "platform/shared/service_list.h"

#include <array>

namespace {

constexpr std::array<std::string_view, kServiceCount> kNames = {
    "DosOpen",
    "DosRead",
    "DosWrite",
    "DosClose",
    "DosQueryHType",
    "DosQueryPathInfo",
    "DosSetFilePtr",
    "DosSetRelMaxFH",
    "DosAllocMem",
    "DosFreeMem",
    "DosSetExceptionHandler",
    "DosUnsetExceptionHandler",
    "DosUnwindException",
    "DosRaiseException",
    "DosSetSignalExceptionFocus",
    "DosGetInfoBlocks",
    "DosExitList",
};

}  // namespace

std::string_view service_name(Service service) {
  return kNames[static_cast<std::size_t>(service)];
}

std::optional<Service> service_named(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) {
      return static_cast<Service>(i);
    }
  }
  return std::nullopt;
}
