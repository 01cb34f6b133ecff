# SPDX-License-Identifier: MIT
# The translation of the host's errno values into OS/2 return codes, part
# of the host library; the drivers use it too.
piotest_objects(piotest_platform_host
  host_error.cpp
)
