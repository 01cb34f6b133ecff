// SPDX-License-Identifier: MIT
#include "platform/shared/request_text.h"

#include <cstdio>

namespace request_text {
namespace {

std::string decimal(unsigned long value) { return std::to_string(value); }

std::string hex(unsigned long value) {
  char text[2 + 2 * sizeof value + 1];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

std::string outcome(APIRET rc) { return " -> rc=" + decimal(rc); }

}  // namespace

std::string open(PCSZ name, ULONG size, ULONG attribute, ULONG flags,
                 ULONG mode, APIRET rc, HFILE handle, ULONG action) {
  std::string line = "DosOpen name=" + std::string(name) +
                     " size=" + decimal(size) + " attr=" + hex(attribute) +
                     " flags=" + hex(flags) + " mode=" + hex(mode) +
                     outcome(rc);
  if (rc == NO_ERROR) {
    line += " h=" + decimal(handle) + " action=" + decimal(action);
  }
  return line;
}

std::string read(HFILE handle, ULONG requested, APIRET rc, ULONG actual) {
  return "DosRead h=" + decimal(handle) + " n=" + decimal(requested) +
         outcome(rc) + " actual=" + decimal(actual);
}

std::string write(HFILE handle, ULONG requested, APIRET rc, ULONG actual) {
  return "DosWrite h=" + decimal(handle) + " n=" + decimal(requested) +
         outcome(rc) + " actual=" + decimal(actual);
}

std::string close(HFILE handle, APIRET rc) {
  return "DosClose h=" + decimal(handle) + outcome(rc);
}

std::string query_htype(HFILE handle, APIRET rc, ULONG type, ULONG attribute) {
  std::string line = "DosQueryHType h=" + decimal(handle) + outcome(rc);
  if (rc == NO_ERROR) {
    line += " type=" + hex(type) + " attr=" + hex(attribute);
  }
  return line;
}

std::string query_path_info(PCSZ name, ULONG level, ULONG buffer_size,
                            APIRET rc, PCSZ full) {
  std::string line = "DosQueryPathInfo name=" + std::string(name) +
                     " level=" + decimal(level) + " n=" + decimal(buffer_size) +
                     outcome(rc);
  if (rc == NO_ERROR && full != nullptr) {
    line += " full=" + std::string(full);
  }
  return line;
}

std::string set_file_ptr(HFILE handle, LONG offset, ULONG method, APIRET rc,
                         ULONG position) {
  std::string line = "DosSetFilePtr h=" + decimal(handle) +
                     " offset=" + std::to_string(offset) +
                     " method=" + decimal(method) + outcome(rc);
  if (rc == NO_ERROR) {
    line += " pos=" + decimal(position);
  }
  return line;
}

std::string set_rel_max_fh(LONG change, APIRET rc, ULONG maximum) {
  std::string line =
      "DosSetRelMaxFH change=" + std::to_string(change) + outcome(rc);
  if (rc == NO_ERROR) {
    line += " max=" + decimal(maximum);
  }
  return line;
}

std::string alloc_mem(ULONG size, ULONG flags, APIRET rc) {
  return "DosAllocMem n=" + decimal(size) + " flags=" + hex(flags) +
         outcome(rc);
}

std::string free_mem(APIRET rc) { return "DosFreeMem" + outcome(rc); }

std::string set_exception_handler(APIRET rc) {
  return "DosSetExceptionHandler" + outcome(rc);
}

std::string unset_exception_handler(APIRET rc) {
  return "DosUnsetExceptionHandler" + outcome(rc);
}

std::string unwind_exception(APIRET rc) {
  return "DosUnwindException" + outcome(rc);
}

std::string raise_exception(const EXCEPTIONREPORTRECORD* report, APIRET rc) {
  const ULONG number = report != nullptr ? report->ExceptionNum : 0;
  const ULONG signal = report != nullptr && report->cParameters > 0
                           ? report->ExceptionInfo[0]
                           : 0;
  return "DosRaiseException num=" + hex(number) + " signal=" + decimal(signal) +
         outcome(rc);
}

std::string set_signal_exception_focus(BOOL32 flag, APIRET rc, ULONG times) {
  std::string line =
      "DosSetSignalExceptionFocus flag=" + decimal(flag) + outcome(rc);
  if (rc == NO_ERROR) {
    line += " times=" + decimal(times);
  }
  return line;
}

std::string get_info_blocks(APIRET rc) {
  return "DosGetInfoBlocks" + outcome(rc);
}

std::string exit_list(ULONG order_code, APIRET rc) {
  return "DosExitList code=" + hex(order_code) + outcome(rc);
}

std::string exit(ULONG action, ULONG result) {
  return "DosExit action=" + decimal(action) + " result=" + decimal(result);
}

}  // namespace request_text
