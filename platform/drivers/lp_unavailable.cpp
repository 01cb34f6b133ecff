// SPDX-License-Identifier: MIT
// Hosts without Linux's lp and usblp drivers have no printer-class device to
// offer.
#include "platform/drivers/port_driver.h"

std::unique_ptr<PortDriver> make_lp_port(const std::string& /*path*/,
                                         ULONG /*wait_milliseconds*/) {
  return nullptr;
}
