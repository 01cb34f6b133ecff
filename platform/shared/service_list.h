// SPDX-License-Identifier: MIT
// The services of os2.h that the host counts, traces and can be told to
// fail. DosExit is not among them: it cannot fail.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

enum class Service {
  DosOpen,
  DosRead,
  DosWrite,
  DosClose,
  DosQueryHType,
  DosQueryPathInfo,
  DosSetFilePtr,
  DosSetRelMaxFH,
  DosAllocMem,
  DosFreeMem,
  DosSetExceptionHandler,
  DosUnsetExceptionHandler,
  DosUnwindException,
  DosRaiseException,
  DosSetSignalExceptionFocus,
  DosGetInfoBlocks,
  DosExitList,
};

inline constexpr std::size_t kServiceCount =
    static_cast<std::size_t>(Service::DosExitList) + 1;

std::string_view service_name(Service service);
// The service called exactly `name`, or none.
std::optional<Service> service_named(std::string_view name);
