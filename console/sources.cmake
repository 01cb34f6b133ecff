# SPDX-License-Identifier: MIT
# The command loop with the process's start and stop, without main: the
# core's other half (stream/sources.cmake).
piotest_objects(piotest_core
  command_loop.cpp
  process_start.cpp
  process_stop.cpp
)
