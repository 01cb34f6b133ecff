// SPDX-License-Identifier: MIT
#include "platform/drivers/driver_registry.h"

#include <new>

std::unique_ptr<PortDriver> make_port_driver(const DriverChoice& choice) {
  switch (choice.kind) {
    case DriverKind::emulated:
      // Chosen by default, so it is made on the way to start-up's first
      // request: without an exception when memory is short.
      return std::unique_ptr<PortDriver>(new (std::nothrow)
                                             EmulatedPort(choice.emulated));
    case DriverKind::ppdev:
      return make_ppdev_port(choice.ppdev_path);
    case DriverKind::lp:
      return make_lp_port(choice.lp_path, choice.lp_wait_milliseconds);
    case DriverKind::none:
      break;
  }
  return nullptr;
}
