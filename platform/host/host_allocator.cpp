// SPDX-License-Identifier: MIT
// The process's allocation functions, on the host's malloc and free. The
// C++ runtime's own nothrow forms call the throwing ones and catch: in a
// process so short of memory that the runtime could not set aside its
// reserve for exceptions, that throw ends the process instead. Here the
// nothrow forms never throw, so every allocation the program makes with
// std::nothrow, and every one the platform makes on the way to its first
// requests, answers null when the host has no memory. piotest installs no
// new-handler, so none is called.
#include <cstdlib>
#include <new>

// AddressSanitizer brings allocation functions of its own, whose nothrow
// forms do not throw either; it keeps them, to check that every new meets
// its own delete.
#if !defined(__SANITIZE_ADDRESS__)

namespace {

void* host_allocate(std::size_t size) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}

void* host_allocate_or_throw(std::size_t size) {
  void* memory = host_allocate(size);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return host_allocate_or_throw(size); }
void* operator new[](std::size_t size) { return host_allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return host_allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return host_allocate(size);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept {
  std::free(memory);
}

#endif  // !defined(__SANITIZE_ADDRESS__)
