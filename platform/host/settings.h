// SPDX-License-Identifier: MIT
// The host platform's own settings, read from the environment once when the
// platform starts. They belong to the stand-in operating system: the console
// never sees them. Only start-up and the settings' own tests include this:
// the rest of the host never sees the driver table.
//   PIOPORT_DRIVER  NAME[:OPTIONS], one of the driver table's
//                   (platform/drivers/driver_registry.h)
//   PIOPORT_TRACE   FILE: one line per request
//   PIOPORT_TRACE_TIME  1: each trace line starts with the time since the
//                   process started; 0: it does not (the default)
//   PIOPORT_FAIL    DosName=RC or DosName#K=RC, comma-separated
#pragma once

#include <string>
#include <vector>

#include "platform/drivers/driver_registry.h"
#include "platform/shared/fault_rules.h"

inline constexpr const char* kDriverSettingName = "PIOPORT_DRIVER";
inline constexpr const char* kTraceSettingName = "PIOPORT_TRACE";
inline constexpr const char* kTraceTimeSettingName = "PIOPORT_TRACE_TIME";
inline constexpr const char* kFailSettingName = "PIOPORT_FAIL";

struct HostSettings {
  DriverChoice driver;
  // Empty: no trace.
  std::string trace_path;
  // Each trace line starts with its time stamp.
  bool trace_timed = false;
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
                                       const char* fail,
                                       const char* trace_time = nullptr);
