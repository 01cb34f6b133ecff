// SPDX-License-Identifier: MIT
// What the host platform holds for the whole process, set up by the first
// service call: the settings, the driver behind "PIOPORT$", the trace.
#pragma once

#include <array>
#include <memory>

#include "platform/drivers/port_driver.h"
#include "platform/linux/host_settings.h"
#include "platform/linux/standard_handles.h"
#include "platform/shared/service_list.h"

struct PlatformState {
  HostSettings settings;
  // Null when no driver is loaded: "PIOPORT$" is then an ordinary name.
  std::unique_ptr<PortDriver> driver;
  // -1 without a trace. Kept far above the handles the program sees.
  int trace_descriptor = -1;
  // Calls of each service so far, for the fault rules that name a call;
  // counted only when there are fault rules.
  std::array<ULONG, kServiceCount> calls{};
  // The standard handles the process was started without, or that were
  // closed since.
  bool standard_closed[kStandardHandles] = {};
  // Set when the platform could not start for want of memory: every
  // request then answers ERROR_NOT_ENOUGH_MEMORY.
  bool out_of_memory = false;
};

// Starts the platform on first use. A malformed setting ends the process
// there, with status 2 and one line on standard error; without the memory
// to start, the platform answers every request ERROR_NOT_ENOUGH_MEMORY.
PlatformState& platform();
