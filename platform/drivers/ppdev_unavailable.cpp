// SPDX-License-Identifier: MIT
// Hosts without the ppdev interface have no real port to offer.
#include "platform/drivers/port_driver.h"

std::unique_ptr<PortDriver> make_ppdev_port(const std::string& /*path*/) {
  return nullptr;
}
