# SPDX-License-Identifier: MIT
# What every implementation of os2.h shares, host and test platforms alike:
# the list of services, the text of a request, the envelope of every
# request with its fault rules, the exception chain and what a registration
# does to a dismissed signal, the signal focus, and
# the exit list with the end of the process. One library, defined here for
# the main build and for the fuzz build, which compiles it with its own
# instrumentation.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH piotest_source_root)
add_library(piotest_platform_shared STATIC
  ${piotest_source_root}/platform/shared/service_list.cpp
  ${piotest_source_root}/platform/shared/request_text.cpp
  ${piotest_source_root}/platform/shared/fault_rules.cpp
  ${piotest_source_root}/platform/shared/exception_chain.cpp
  ${piotest_source_root}/platform/shared/signal_since_registration.cpp
  ${piotest_source_root}/platform/shared/exit_list.cpp
  ${piotest_source_root}/platform/shared/process_end.cpp
  ${piotest_source_root}/platform/shared/request_envelope.cpp
  ${piotest_source_root}/platform/shared/signal_focus.cpp
)
target_include_directories(piotest_platform_shared PUBLIC
                           ${piotest_source_root})
