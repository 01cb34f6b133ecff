# SPDX-License-Identifier: MIT
# The fuzz platform, on the shared platform parts: the fuzz targets link
# it, and so does the contract suite's program in the main build, which
# checks it against the host. It needs neither clang nor libFuzzer; each
# build compiles it with its own options. One file for each service, named
# as on the host (platform/linux).
piotest_objects(piotest_fuzz_platform
  platform_state.cpp
  trace_file.cpp
  files.cpp
  standard_handles.cpp
  port_device.cpp
  names.cpp
  memory.cpp
  exceptions.cpp
  signals.cpp
  process.cpp
)
