// SPDX-License-Identifier: MIT
// The process's PIB for DosGetInfoBlocks (process.cpp), whose environment
// and command line are built once in OS/2's form: zero-ended strings with
// one more zero at the end. Start-up asks for them first of all, so they
// are built without exceptions: a process short of memory may have no room
// to throw one.
#include <fcntl.h>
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

}  // namespace

// Read once, on the first call: --help and --version look at the first
// argument before the program starts, and the process block holds them all.
const char* host_arguments(std::size_t* size) {
  static char* raw = nullptr;
  static std::size_t length = 0;
  if (raw == nullptr) {
    std::size_t capacity = 256;
    raw = new (std::nothrow) char[capacity];
    int file = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    while (raw != nullptr && file >= 0) {
      ssize_t got = read(file, raw + length, capacity - length);
      if (got <= 0) {
        break;
      }
      length += static_cast<std::size_t>(got);
      if (length == capacity) {
        auto* larger = new (std::nothrow) char[2 * capacity];
        if (larger != nullptr) {
          std::memcpy(larger, raw, length);
        }
        delete[] raw;
        raw = larger;
        capacity *= 2;
      }
    }
    if (file >= 0) {
      close(file);
    }
    if (raw == nullptr) {
      length = 0;
    }
  }
  *size = length;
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
