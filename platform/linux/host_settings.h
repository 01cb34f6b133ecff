// SPDX-License-Identifier: MIT
// The host platform's own settings, read from the environment once when the
// platform starts. They belong to the stand-in operating system: the console
// never sees them.
//   PIOPORT_DRIVER  emulated[:OPTIONS] (the default), none, ppdev[:PATH],
//                   lp[:PATH][,wait=MS]
//   PIOPORT_TRACE   FILE: one line per request
//   PIOPORT_FAIL    DosName=RC or DosName#K=RC, comma-separated
#pragma once

#include <string>
#include <vector>

#include "platform/drivers/driver_registry.h"
#include "platform/os2.h"
#include "platform/shared/service_list.h"

// A service told to answer with `rc` and do nothing else.
inline constexpr const char* kDriverSettingName = "PIOPORT_DRIVER";
inline constexpr const char* kTraceSettingName = "PIOPORT_TRACE";
inline constexpr const char* kFailSettingName = "PIOPORT_FAIL";

struct FaultRule {
  Service service;
  // Which call, counting from 1; 0 for every call.
  ULONG call;
  APIRET rc;
};

struct HostSettings {
  DriverChoice driver;
  // Empty: no trace.
  std::string trace_path;
  std::vector<FaultRule> faults;
};

struct HostSettingsResult {
  bool ok;
  HostSettings settings;
  // When not ok: the setting's name and what is wrong with it, one line.
  std::string error;
};

// Each argument is the setting's value, or null when it is unset; an empty
// value counts as unset.
HostSettingsResult parse_host_settings(const char* driver, const char* trace,
                                       const char* fail);
