// SPDX-License-Identifier: MIT
// The program that a process per command starts: it writes one byte to
// standard output, as a small trigger program writes one to the port, and
// ends.
#include <unistd.h>

int main() { return write(1, "\xff", 1) == 1 ? 0 : 1; }
