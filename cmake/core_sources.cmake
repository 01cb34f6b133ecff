# SPDX-License-Identifier: MIT
# The core of piotest, the same for the program, its tests and the fuzz
# targets: the stream machinery and the command loop with the process's
# start and stop, without main. It calls the platform's services and links
# none: each program that uses it picks exactly one implementation of
# platform/os2.h. Paths are relative to the top of the source tree.
set(piotest_core_sources
  stream/open_streams.cpp
  stream/release.cpp
  stream/transfer_area.cpp
  stream/interrupt_guard.cpp
  stream/direction.cpp
  stream/classify_handle.cpp
  stream/refill.cpp
  stream/write_out.cpp
  stream/open.cpp
  stream/read_byte.cpp
  stream/write_byte.cpp
  stream/flush.cpp
  stream/close.cpp
  stream/close_all.cpp
  stream/release_all.cpp
  stream/standard_streams.cpp
  stream/text_write.cpp
  stream/line_write.cpp
  stream/format_text.cpp
  stream/formatted_write.cpp
  stream/flush_output.cpp
  stream/line_read.cpp
  console/command_loop.cpp
  console/process_start.cpp
  console/process_stop.cpp
)
