# SPDX-License-Identifier: MIT
# The fuzz platform as a library of its own, on the shared platform parts
# (piotest_platform_shared, which the including build defines): the fuzz
# targets link it, and so does the contract suite's program in the main
# build, which checks it against the host. It needs neither clang nor
# libFuzzer; each build compiles it with its own options.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH piotest_source_root)
# One file for each service, named as on the host (platform/linux).
add_library(piotest_fuzz_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/platform/platform_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/trace_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/standard_handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/port_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/exceptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/process.cpp
)
target_include_directories(piotest_fuzz_platform PUBLIC ${piotest_source_root})
piotest_link_whole(piotest_fuzz_platform PUBLIC piotest_platform_shared)
