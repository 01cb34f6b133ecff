// SPDX-License-Identifier: MIT
// DosGetInfoBlocks: the one thread's TIB (which holds the handler chain)
// and the process's PIB, whose environment and command line are built once
// in OS/2's form: zero-ended strings with one more zero at the end.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/linux/command_line.h"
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
  std::vector<std::string> words = host_command_line();
  std::string block = words.empty() ? std::string() : words.front();
  block += '\0';
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (i > 1) {
      block += ' ';
    }
    block += words[i];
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
  trace_request([=] { return request_text::get_info_blocks(rc); });
  return rc;
}
