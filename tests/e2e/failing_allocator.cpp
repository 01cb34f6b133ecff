// SPDX-License-Identifier: MIT
// A preloaded allocator that makes chosen host allocations fail, counted
// from the start of main (what the loader and the runtimes allocate before
// it is not the program's):
//   PIOTEST_FAIL_ALLOCATION=K        the K-th allocation fails, only it
//   PIOTEST_FAIL_ALLOCATIONS_FROM=K  the K-th and every later one fail
//   PIOTEST_ALLOCATION_FAILED=FILE   created when one was made to fail, so
//                                    that a test knows when K went past
//                                    the last
// Every other allocation goes to the C library's own allocator.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

using Main = int (*)(int, char**, char**);
using StartMain = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(),
                          void*);

bool armed = false;
unsigned long count = 0;
unsigned long fail_only = 0;
unsigned long fail_from = 0;
const char* failed_marker = nullptr;
Main program_main = nullptr;

unsigned long setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::strtoul(value, nullptr, 10);
}

// True when this allocation is to fail.
bool fails() {
  if (!armed) {
    return false;
  }
  ++count;
  const bool fail =
      count == fail_only || (fail_from != 0 && count >= fail_from);
  if (fail && failed_marker != nullptr) {
    int marker = open(failed_marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker >= 0) {
      close(marker);
    }
  }
  return fail;
}

int armed_main(int argc, char** argv, char** envp) {
  fail_only = setting("PIOTEST_FAIL_ALLOCATION");
  fail_from = setting("PIOTEST_FAIL_ALLOCATIONS_FROM");
  failed_marker = std::getenv("PIOTEST_ALLOCATION_FAILED");
  armed = true;
  return program_main(argc, argv, envp);
}

}  // namespace

extern "C" {

int __libc_start_main(Main main, int argc, char** argv, void (*init)(),
                      void (*fini)(), void (*rtld_fini)(), void* stack_end) {
  auto real =
      reinterpret_cast<StartMain>(dlsym(RTLD_NEXT, "__libc_start_main"));
  program_main = main;
  return real(armed_main, argc, argv, init, fini, rtld_fini, stack_end);
}

void* malloc(std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count_of, std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count_of, size);
}

void* realloc(void* memory, std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(memory, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
  void* block = memalign(alignment, size);
  if (block == nullptr) {
    return ENOMEM;
  }
  *memory = block;
  return 0;
}

}  // extern "C"
