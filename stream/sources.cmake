# SPDX-License-Identifier: MIT
# The streams, one half of the core (the command loop is the other,
# console/sources.cmake): the same for the program, its tests and the fuzz
# targets. The core calls the platform's services and links none: each
# program that uses it names exactly one implementation of platform/os2.h.
piotest_objects(piotest_core
  open_streams.cpp
  release.cpp
  transfer_area.cpp
  interrupt_guard.cpp
  direction.cpp
  classify_handle.cpp
  refill.cpp
  write_out.cpp
  open.cpp
  read_byte.cpp
  write_byte.cpp
  flush.cpp
  close.cpp
  close_all.cpp
  release_all.cpp
  standard_streams.cpp
  text_write.cpp
  line_write.cpp
  format_text.cpp
  formatted_write.cpp
  flush_output.cpp
  line_read.cpp
)
