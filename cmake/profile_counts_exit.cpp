// SPDX-License-Identifier: MIT
// Linked only into the training build of profile-guided optimisation: the
// platform ends the process with _exit, which skips the exit handlers that
// write g++'s profiling counts, so _exit is wrapped to write them first.
// The names are the ones g++'s runtime and the linker's --wrap give.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void __gcov_dump();
[[noreturn]] void __real__exit(int status);

// Kept through link-time optimisation, which sees only the linker's reference.
[[noreturn, gnu::used]] void __wrap__exit(int status) {
  __gcov_dump();
  __real__exit(status);
}
}
// NOLINTEND(bugprone-reserved-identifier)
