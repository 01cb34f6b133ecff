// SPDX-License-Identifier: MIT
// A small second user of the port inside the test guest, independent of
// piotest's own code:
//   ppdev_probe data PATH   prints the data register (two hex digits)
//   ppdev_probe claim PATH  claims the port without PPEXCL and releases it
//   ppdev_probe hold PATH   claims the port without PPEXCL, prints "held",
//                           and keeps it until standard input ends
// Each prints one line and exits 0 on success; on failure it prints
// "refused: REASON" and exits 1.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

int refuse(int error) {
  std::printf("refused: %s\n", std::strerror(error));
  return 1;
}

int read_data_register(int port) {
  unsigned char data = 0;
  if (ioctl(port, PPRDATA, &data) != 0) {
    return refuse(errno);
  }
  std::printf("%02x\n", data);
  return 0;
}

int hold_until_input_ends() {
  std::printf("held\n");
  std::fflush(stdout);
  char ignored[64];
  while (read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ppdev_probe data|claim|hold PATH\n");
    return 2;
  }
  std::string_view action = argv[1];
  int port = open(argv[2], O_RDWR);
  if (port < 0) {
    return refuse(errno);
  }
  if (ioctl(port, PPCLAIM) != 0) {
    return refuse(errno);
  }
  int result = 0;
  if (action == "data") {
    result = read_data_register(port);
  } else if (action == "hold") {
    result = hold_until_input_ends();
  } else {
    std::printf("claimed\n");
  }
  ioctl(port, PPRELEASE);
  close(port);
  return result;
}
