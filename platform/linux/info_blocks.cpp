// SPDX-License-Identifier: MIT
// The process's PIB for DosGetInfoBlocks (process.cpp), whose environment
// and command line are built once in OS/2's form: zero-ended strings with
// one more zero at the end. Start-up asks for them first of all, so they
// are built without exceptions: a process short of memory may have no room
// to throw one.
#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/linux/host.h"
#include "platform/os2.h"

namespace {

// Null when the memory cannot be had.
char* environment_block() {
  std::size_t size = 1;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    size += std::strlen(*entry) + 1;
  }
  auto* block = new (std::nothrow) char[size];
  if (block == nullptr) {
    return nullptr;
  }
  char* next = block;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::size_t length = std::strlen(*entry) + 1;
    std::memcpy(next, *entry, length);
    next += length;
  }
  *next = '\0';
  return block;
}

int argument_count = 0;
char** argument_vector = nullptr;

// The GNU C library calls each function of the program's initialisation
// array with the arguments that main gets too, linked statically or not,
// before main and before any service call: so the host learns them
// without the program passing them down. The entry is placed there by
// hand, since a link-time optimised build calls the constructors it merges
// without arguments.
void keep_arguments(int count, char** vector, char** /*environment*/) {
  argument_count = count;
  argument_vector = vector;
}

[[gnu::used, gnu::section(".init_array")]] void (*keep_arguments_entry)(
    int, char**, char**) = keep_arguments;

}  // namespace

// The vector ends at its first null entry too: a program that takes its
// own options out of it (a test runner does) leaves fewer behind.
HostArguments host_argument_vector() {
  int count = 0;
  while (argument_vector != nullptr && count < argument_count &&
         argument_vector[count] != nullptr) {
    ++count;
  }
  return {count, argument_vector};
}

// Built once, on the first call: the process block holds them all.
const char* host_arguments(std::size_t* size) {
  static char* raw = nullptr;
  static std::size_t length = 0;
  if (raw == nullptr) {
    const HostArguments arguments = host_argument_vector();
    std::size_t needed = 0;
    for (int i = 0; i < arguments.count; ++i) {
      needed += std::strlen(arguments.vector[i]) + 1;
    }
    raw = new (std::nothrow) char[needed + 1];
    length = 0;
    for (int i = 0; raw != nullptr && i < arguments.count; ++i) {
      const std::size_t part = std::strlen(arguments.vector[i]) + 1;
      std::memcpy(raw + length, arguments.vector[i], part);
      length += part;
    }
  }
  *size = raw == nullptr ? 0 : length;
  return raw;
}

namespace {

// OS/2 keeps the program name, then all arguments as one string: in a copy
// of the command line, the arguments' zeros become blanks.
char* command_block() {
  std::size_t size = 0;
  const char* arguments = host_arguments(&size);
  if (arguments == nullptr) {
    return nullptr;
  }
  // The arguments, a zero after the name when they have none (an empty
  // command line has neither), and the two zeros that end the block.
  auto* block = new (std::nothrow) char[size + 3];
  if (block == nullptr) {
    return nullptr;
  }
  if (size > 0) {
    std::memcpy(block, arguments, size);
  }
  if (size > 0 && block[size - 1] == '\0') {
    --size;  // the last argument's zero
  }
  const char* end_of_name =
      static_cast<const char*>(std::memchr(block, '\0', size));
  std::size_t name_length = end_of_name == nullptr
                                ? size
                                : static_cast<std::size_t>(end_of_name - block);
  for (std::size_t i = name_length + 1; i < size; ++i) {
    if (block[i] == '\0') {
      block[i] = ' ';
    }
  }
  if (name_length == size) {
    block[size++] = '\0';
  }
  block[size] = '\0';
  block[size + 1] = '\0';
  return block;
}

}  // namespace

// Null until both blocks could be built; a failed attempt is made again at
// the next call.
PIB* process_info_block() {
  static PIB block{};
  static char* environment = nullptr;
  static char* command = nullptr;
  if (environment == nullptr) {
    environment = environment_block();
  }
  if (command == nullptr) {
    command = command_block();
  }
  if (environment == nullptr || command == nullptr) {
    return nullptr;
  }
  block = PIB{static_cast<ULONG>(getpid()),
              static_cast<ULONG>(getppid()),
              0,
              command,
              environment,
              0,
              0};
  return &block;
}
