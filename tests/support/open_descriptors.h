// SPDX-License-Identifier: MIT
// How many descriptors the test process has open, to see that an
// operation leaves as many as it found.
#pragma once

#include <fcntl.h>

inline int open_descriptors() {
  int count = 0;
  for (int number = 0; number < 1024; ++number) {
    count += fcntl(number, F_GETFD) != -1 ? 1 : 0;
  }
  return count;
}
