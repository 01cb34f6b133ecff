// SPDX-License-Identifier: MIT
#include "platform/shared/request_text.h"

#include <cstdio>
#include <string_view>

namespace {

std::string decimal(unsigned long value) { return std::to_string(value); }

std::string hex(unsigned long value) {
  char text[2 + 2 * sizeof value + 1];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

std::string outcome(APIRET rc) { return " -> rc=" + decimal(rc); }

std::string open_line(const RequestRecord& request) {
  std::string line = "DosOpen name=" + std::string(request.name) +
                     " size=" + decimal(request.count) +
                     " attr=" + hex(request.attribute) +
                     " flags=" + hex(request.flags) +
                     " mode=" + hex(request.mode) + outcome(request.rc);
  if (request.rc == NO_ERROR) {
    line +=
        " h=" + decimal(request.handle) + " action=" + decimal(request.result);
  }
  return line;
}

std::string name_of(const RequestRecord& request) {
  return std::string(service_name(request.service));
}

// DosRead and DosWrite.
std::string transfer_line(const RequestRecord& request) {
  return name_of(request) + " h=" + decimal(request.handle) +
         " n=" + decimal(request.count) + outcome(request.rc) +
         " actual=" + decimal(request.result);
}

std::string query_htype_line(const RequestRecord& request) {
  std::string line =
      "DosQueryHType h=" + decimal(request.handle) + outcome(request.rc);
  if (request.rc == NO_ERROR) {
    line += " type=" + hex(request.result) + " attr=" + hex(request.attribute);
  }
  return line;
}

std::string query_path_info_line(const RequestRecord& request) {
  std::string line = "DosQueryPathInfo name=" + std::string(request.name) +
                     " level=" + decimal(request.level) +
                     " n=" + decimal(request.count) + outcome(request.rc);
  if (request.rc == NO_ERROR && request.full != nullptr) {
    line += " full=" + std::string(request.full);
  }
  return line;
}

std::string set_file_ptr_line(const RequestRecord& request) {
  std::string line = "DosSetFilePtr h=" + decimal(request.handle) +
                     " offset=" + std::to_string(request.amount) +
                     " method=" + decimal(request.method) + outcome(request.rc);
  if (request.rc == NO_ERROR) {
    line += " pos=" + decimal(request.result);
  }
  return line;
}

std::string set_rel_max_fh_line(const RequestRecord& request) {
  std::string line = "DosSetRelMaxFH change=" + std::to_string(request.amount) +
                     outcome(request.rc);
  if (request.rc == NO_ERROR) {
    line += " max=" + decimal(request.result);
  }
  return line;
}

std::string raise_exception_line(const RequestRecord& request) {
  const EXCEPTIONREPORTRECORD* report = request.report;
  const ULONG number = report != nullptr ? report->ExceptionNum : 0;
  const ULONG signal = report != nullptr && report->cParameters > 0
                           ? report->ExceptionInfo[0]
                           : 0;
  return "DosRaiseException num=" + hex(number) + " signal=" + decimal(signal) +
         outcome(request.rc);
}

std::string set_signal_exception_focus_line(const RequestRecord& request) {
  std::string line =
      "DosSetSignalExceptionFocus flag=" + decimal(request.flags) +
      outcome(request.rc);
  if (request.rc == NO_ERROR) {
    line += " times=" + decimal(request.result);
  }
  return line;
}

}  // namespace

std::string request_line(const RequestRecord& request) {
  switch (request.service) {
    case Service::DosOpen:
      return open_line(request);
    case Service::DosRead:
    case Service::DosWrite:
      return transfer_line(request);
    case Service::DosClose:
      return "DosClose h=" + decimal(request.handle) + outcome(request.rc);
    case Service::DosQueryHType:
      return query_htype_line(request);
    case Service::DosQueryPathInfo:
      return query_path_info_line(request);
    case Service::DosSetFilePtr:
      return set_file_ptr_line(request);
    case Service::DosSetRelMaxFH:
      return set_rel_max_fh_line(request);
    case Service::DosAllocMem:
      return "DosAllocMem n=" + decimal(request.count) +
             " flags=" + hex(request.flags) + outcome(request.rc);
    case Service::DosRaiseException:
      return raise_exception_line(request);
    case Service::DosSetSignalExceptionFocus:
      return set_signal_exception_focus_line(request);
    case Service::DosExitList:
      return "DosExitList code=" + hex(request.flags) + outcome(request.rc);
    case Service::DosFreeMem:
    case Service::DosSetExceptionHandler:
    case Service::DosUnsetExceptionHandler:
    case Service::DosUnwindException:
    case Service::DosGetInfoBlocks:
      break;
  }
  // The services whose line is their name and outcome.
  return name_of(request) + outcome(request.rc);
}

namespace request_text {

std::string exit(ULONG action, ULONG result) {
  return "DosExit action=" + decimal(action) + " result=" + decimal(result);
}

}  // namespace request_text
