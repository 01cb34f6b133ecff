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
#include "platform/shared/service_list.h"

// A request as its line will tell it: the service, what the line shows of
// its arguments and outputs, and its return code. A service fills one only
// when its request is traced, and request_line alone turns it into text, so
// that no service carries the text's making in its own code.
struct RequestRecord {
  Service service;
  APIRET rc = NO_ERROR;
  HFILE handle = 0;
  // n= (size= for DosOpen): the bytes asked for.
  ULONG count = 0;
  // What the request gives back besides its code: actual= for a transfer,
  // pos=, max=, times=, the open's action= and the handle's type=.
  ULONG result = 0;
  ULONG attribute = 0;
  // The open's and the allocation's flags=, the focus's flag= and the exit
  // list's code=.
  ULONG flags = 0;
  ULONG mode = 0;
  ULONG level = 0;
  ULONG method = 0;
  // The file pointer's offset= and the handle limit's change=.
  LONG amount = 0;
  PCSZ name = nullptr;
  // DosQueryPathInfo's expanded name, shown only when rc is 0.
  PCSZ full = nullptr;
  // DosRaiseException's report: its number and its first parameter, the
  // signal of a signal report; null gives zeros.
  const EXCEPTIONREPORTRECORD* report = nullptr;
};

// The request's line.
std::string request_line(const RequestRecord& request);

// The record of each service's request, from its arguments, outputs and
// return code.
namespace request_text {

inline RequestRecord open(PCSZ name, ULONG size, ULONG attribute, ULONG flags,
                          ULONG mode, APIRET rc, HFILE handle, ULONG action) {
  return {.service = Service::DosOpen,
          .rc = rc,
          .handle = handle,
          .count = size,
          .result = action,
          .attribute = attribute,
          .flags = flags,
          .mode = mode,
          .name = name};
}

// DosRead and DosWrite.
inline RequestRecord transfer(Service service, HFILE handle, ULONG requested,
                              APIRET rc, ULONG actual) {
  return {.service = service,
          .rc = rc,
          .handle = handle,
          .count = requested,
          .result = actual};
}

inline RequestRecord read(HFILE handle, ULONG requested, APIRET rc,
                          ULONG actual) {
  return transfer(Service::DosRead, handle, requested, rc, actual);
}

inline RequestRecord write(HFILE handle, ULONG requested, APIRET rc,
                           ULONG actual) {
  return transfer(Service::DosWrite, handle, requested, rc, actual);
}

inline RequestRecord close(HFILE handle, APIRET rc) {
  return {.service = Service::DosClose, .rc = rc, .handle = handle};
}

inline RequestRecord query_htype(HFILE handle, APIRET rc, ULONG type,
                                 ULONG attribute) {
  return {.service = Service::DosQueryHType,
          .rc = rc,
          .handle = handle,
          .result = type,
          .attribute = attribute};
}

inline RequestRecord query_path_info(PCSZ name, ULONG level, ULONG buffer_size,
                                     APIRET rc, PCSZ full) {
  return {.service = Service::DosQueryPathInfo,
          .rc = rc,
          .count = buffer_size,
          .level = level,
          .name = name,
          .full = full};
}

inline RequestRecord set_file_ptr(HFILE handle, LONG offset, ULONG method,
                                  APIRET rc, ULONG position) {
  return {.service = Service::DosSetFilePtr,
          .rc = rc,
          .handle = handle,
          .result = position,
          .method = method,
          .amount = offset};
}

inline RequestRecord set_rel_max_fh(LONG change, APIRET rc, ULONG maximum) {
  return {.service = Service::DosSetRelMaxFH,
          .rc = rc,
          .result = maximum,
          .amount = change};
}

inline RequestRecord alloc_mem(ULONG size, ULONG flags, APIRET rc) {
  return {
      .service = Service::DosAllocMem, .rc = rc, .count = size, .flags = flags};
}

inline RequestRecord free_mem(APIRET rc) {
  return {.service = Service::DosFreeMem, .rc = rc};
}

inline RequestRecord set_exception_handler(APIRET rc) {
  return {.service = Service::DosSetExceptionHandler, .rc = rc};
}

inline RequestRecord unset_exception_handler(APIRET rc) {
  return {.service = Service::DosUnsetExceptionHandler, .rc = rc};
}

inline RequestRecord unwind_exception(APIRET rc) {
  return {.service = Service::DosUnwindException, .rc = rc};
}

inline RequestRecord raise_exception(const EXCEPTIONREPORTRECORD* report,
                                     APIRET rc) {
  return {.service = Service::DosRaiseException, .rc = rc, .report = report};
}

inline RequestRecord set_signal_exception_focus(BOOL32 flag, APIRET rc,
                                                ULONG times) {
  return {.service = Service::DosSetSignalExceptionFocus,
          .rc = rc,
          .result = times,
          .flags = flag};
}

inline RequestRecord get_info_blocks(APIRET rc) {
  return {.service = Service::DosGetInfoBlocks, .rc = rc};
}

inline RequestRecord exit_list(ULONG order_code, APIRET rc) {
  return {.service = Service::DosExitList, .rc = rc, .flags = order_code};
}

// DosExit never returns and no envelope serves it: its line is made at
// once, and carries no outcome.
std::string exit(ULONG action, ULONG result);

}  // namespace request_text
