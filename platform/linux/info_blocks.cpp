// SPDX-License-Identifier: MIT
// DosGetInfoBlocks: the one thread's TIB (which holds the handler chain)
// and the process's PIB, whose environment and command line are built once
// in OS/2's form: zero-ended strings with one more zero at the end.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/linux/exception_chain.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/request_text.h"

namespace {

std::string environment_block() {
  std::string block;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    block += *entry;
    block += '\0';
  }
  block += '\0';
  return block;
}

// OS/2 keeps the program name, then all arguments as one string.
std::string command_block() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(file)),
                  std::istreambuf_iterator<char>());
  std::size_t end_of_name = raw.find('\0');
  std::string block = raw.substr(0, end_of_name);
  block += '\0';
  if (end_of_name != std::string::npos && end_of_name + 1 < raw.size()) {
    std::string arguments = raw.substr(end_of_name + 1);
    arguments.pop_back();  // the last argument's zero
    for (char& c : arguments) {
      if (c == '\0') {
        c = ' ';
      }
    }
    block += arguments;
  }
  block += '\0';
  block += '\0';
  return block;
}

PIB& process_info_block() {
  static std::string environment = environment_block();
  static std::string command = command_block();
  static PIB block{static_cast<ULONG>(getpid()),
                   static_cast<ULONG>(getppid()),
                   0,
                   command.data(),
                   environment.data(),
                   0,
                   0};
  return block;
}

}  // namespace

APIRET DosGetInfoBlocks(PTIB* pptib, PPIB* pppib) {
  APIRET rc = NO_ERROR;
  PTIB thread = nullptr;
  PPIB process = nullptr;
  if (!injected_failure(Service::DosGetInfoBlocks, &rc)) {
    thread = &thread_info_block();
    process = &process_info_block();
  }
  if (pptib != nullptr) {
    *pptib = thread;
  }
  if (pppib != nullptr) {
    *pppib = process;
  }
  trace_request([&] { return request_text::get_info_blocks(rc); });
  return rc;
}
