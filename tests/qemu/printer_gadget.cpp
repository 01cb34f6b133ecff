// SPDX-License-Identifier: MIT
// The printer at the far end of the test guest's USB printer gadget
// (/dev/g_printer0), independent of piotest's own code:
//   printer_gadget PATH DATA_FILE
// It opens the gadget, prints "ready", and then takes one command per line
// of standard input, answering each with one line:
//   status 0xNN  sets the port-status byte that the USB host reads
//                ("status NN")
//   listen       starts taking what the host sends, appending every byte
//                to DATA_FILE ("listening")
// Until "listen" it reads nothing, so the host's transfers never complete.
// It ends when standard input ends.
#include <fcntl.h>
#include <linux/usb/g_printer.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// One command; false when it is not understood.
bool obey(const std::string& command, int gadget, bool* listening) {
  if (command == "listen") {
    *listening = true;
    say("listening");
    return true;
  }
  if (command.rfind("status ", 0) == 0) {
    unsigned long status = std::strtoul(command.c_str() + 7, nullptr, 16);
    // The driver takes the byte itself as the argument, not a pointer.
    if (ioctl(gadget, GADGET_SET_PRINTER_STATUS, status & 0xff) < 0) {
      say(std::string("refused: ") + std::strerror(errno));
      return true;
    }
    char answer[16];
    std::snprintf(answer, sizeof answer, "status %02lx", status & 0xff);
    say(answer);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: printer_gadget PATH DATA_FILE\n");
    return 2;
  }
  int gadget = open(argv[1], O_RDWR);
  int data = open(argv[2], O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (gadget < 0 || data < 0) {
    say(std::string("refused: ") + std::strerror(errno));
    return 1;
  }
  say("ready");
  bool listening = false;
  std::string pending;
  for (;;) {
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {gadget, POLLIN, 0}};
    if (poll(watched, listening ? 2 : 1, -1) < 0) {
      continue;
    }
    if (watched[0].revents != 0) {
      char chunk[256];
      ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
      if (got <= 0) {
        return 0;
      }
      pending.append(chunk, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string command = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!obey(command, gadget, &listening)) {
          say("unknown command: " + command);
        }
      }
    }
    if (listening && (watched[1].revents & POLLIN) != 0) {
      char bytes[512];
      ssize_t got = read(gadget, bytes, sizeof bytes);
      if (got > 0) {
        ssize_t ignored = write(data, bytes, static_cast<std::size_t>(got));
        (void)ignored;
      }
    }
  }
}
