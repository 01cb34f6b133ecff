// SPDX-License-Identifier: MIT
// One line of text per platform request, in a form shared by the host's
// trace (PIOPORT_TRACE) and the recording test platform, so that tests and
// operators read requests the same way:
//   DosRead h=3 n=4096 -> rc=0 actual=1
// Arguments come as key=value before the arrow, the return code and outputs
// after it. Handles are h=N, requested counts n=N, transferred counts
// actual=N; flags, modes and attributes are hexadecimal with 0x.
#pragma once

#include <string>

#include "platform/os2.h"

namespace request_text {

std::string open(PCSZ name, ULONG size, ULONG attribute, ULONG flags,
                 ULONG mode, APIRET rc, HFILE handle, ULONG action);
std::string read(HFILE handle, ULONG requested, APIRET rc, ULONG actual);
std::string write(HFILE handle, ULONG requested, APIRET rc, ULONG actual);
std::string close(HFILE handle, APIRET rc);
std::string query_htype(HFILE handle, APIRET rc, ULONG type, ULONG attribute);
// full is the expanded name, shown only when rc is 0.
std::string query_path_info(PCSZ name, ULONG level, ULONG buffer_size,
                            APIRET rc, PCSZ full);
std::string set_file_ptr(HFILE handle, LONG offset, ULONG method, APIRET rc,
                         ULONG position);
std::string set_rel_max_fh(LONG change, APIRET rc, ULONG maximum);
std::string alloc_mem(ULONG size, ULONG flags, APIRET rc);
std::string free_mem(APIRET rc);
std::string set_exception_handler(APIRET rc);
std::string unset_exception_handler(APIRET rc);
std::string unwind_exception(APIRET rc);
// The report's number and its first parameter, the signal of a signal
// report; null gives zeros.
std::string raise_exception(const EXCEPTIONREPORTRECORD* report, APIRET rc);
std::string set_signal_exception_focus(BOOL32 flag, APIRET rc, ULONG times);
std::string get_info_blocks(APIRET rc);
std::string exit_list(ULONG order_code, APIRET rc);
// DosExit never returns, so its line carries no outcome.
std::string exit(ULONG action, ULONG result);

}  // namespace request_text
