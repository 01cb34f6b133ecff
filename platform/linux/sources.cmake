# SPDX-License-Identifier: MIT
# The Linux host: its services, by the map of doc/design.md, and its own
# helpers behind host.h.
piotest_objects(piotest_platform_host
  host_usage.cpp
  port_list.cpp
  platform_state.cpp
  trace_file.cpp
  handle_table.cpp
  names.cpp
  files.cpp
  files_open.cpp
  files_transfer.cpp
  memory.cpp
  exceptions.cpp
  signals.cpp
  signal_wait.cpp
  info_blocks.cpp
  process.cpp
)
# What --version prints, the project's version, and where --help sends
# fault reports, given to the one file that uses them so that a new version
# rebuilds only that file.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/host_usage.cpp
  PROPERTIES COMPILE_DEFINITIONS
  "PIOTEST_VERSION=\"${PROJECT_VERSION}\";PIOTEST_REPORT_TO=\"${PIOTEST_REPORT_TO}\"")
