# SPDX-License-Identifier: MIT
# What every implementation of os2.h shares, host and test platforms alike:
# the list of services, the text of a request, the envelope of every
# request with its fault rules, the exception chain and what a registration
# does to a dismissed signal, the signal focus, and the exit list with the
# end of the process. The main build and the fuzz build, which compiles it
# with its own instrumentation, both list it from here.
piotest_objects(piotest_platform_shared
  service_list.cpp
  request_text.cpp
  fault_rules.cpp
  exception_chain.cpp
  signal_since_registration.cpp
  exit_list.cpp
  process_end.cpp
  request_envelope.cpp
  signal_focus.cpp
)
