# SPDX-License-Identifier: MIT
# What every real host shares, with no OS code: the host settings, the
# process's allocation functions and the trace's time stamps, in the host
# library of whichever host the build makes.
piotest_objects(piotest_platform_host
  settings.cpp
  host_allocator.cpp
  trace_stamp.cpp
)
