# SPDX-License-Identifier: MIT
# The drivers behind "PIOPORT$": the driver table, the emulated port and
# the refusal of every open, on any host.
piotest_objects(piotest_drivers
  driver_registry.cpp
  emulated_port.cpp
  emulated_driver.cpp
  none_driver.cpp
  ppdev_driver.cpp
  lp_driver.cpp
  device_setting.cpp
  printable_text.cpp
)
# The real port and printer-class devices need the host's ppdev, lp and
# usblp drivers. This is the one place that chooses them: elsewhere their
# rows in the driver table make nothing (no_device_files.cpp). Only these
# sources of the drivers call the host's own interfaces.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  piotest_objects(piotest_drivers
    device_file.cpp
    ppdev_port.cpp
    lp_port.cpp
    bounded_open.cpp
    bounded_opener.cpp
    looked_up_file.cpp
    open_failure_report.cpp
  )
else()
  piotest_objects(piotest_drivers no_device_files.cpp)
endif()
