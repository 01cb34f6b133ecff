// SPDX-License-Identifier: MIT
#include "console/command_loop.h"

#include "stream/console_text.h"
#include "stream/stream.h"

namespace {

constexpr std::size_t kLineBufferSize = 256;

// The formatted texts, looked at while the program is built.
constexpr ConsoleFormat kOpenDevice = console_format("open device: ");
constexpr ConsoleFormat kPrompt = console_format("\ncommand: ");
constexpr ConsoleFormat kReadEcho = console_format("echo read: %x\n");
constexpr ConsoleFormat kWriteEcho = console_format("echo write 0x%x: ok\n");
constexpr ConsoleFormat kCloseDevice = console_format("close device: ");

// "rb+" opens only what exists, with the read-write access and sharing the
// port needs; anything but a character device (a stray file of that name)
// counts as a failed open and is left untouched.
Stream* open_device() {
  Stream* device = stream_open(kDeviceName, "rb+");
  if (device != nullptr && !stream_on_device(device)) {
    stream_close(device);
    return nullptr;
  }
  return device;
}

void print_menu() {
  console_line_write("commands: r    -> read byte from 0x379 in hex notation");
  console_line_write("          1    -> write byte 0xff to 0x378");
  console_line_write("          0    -> write byte 0x00 to 0x378");
  console_line_write("          q    -> quit\n");
}

void read_command(Stream* device) {
  const int status = stream_read_byte(device);
  stream_flush(device);  // Drops the rest of the driver's answer.
  if (status == -1) {
    console_line_write("echo read: error!");
  } else {
    console_formatted_write(kReadEcho, static_cast<unsigned>(status));
  }
}

// The byte reaches the driver in the flush; only the flush can tell that
// the driver refused it.
void write_command(Stream* device, int byte) {
  const int written = stream_write_byte(byte, device);
  const int flushed = stream_flush(device);
  if (written == -1 || flushed == -1) {
    console_line_write(byte == 0xFF ? "echo write 0xff: error!"
                                    : "echo write 0x00: error!");
  } else {
    console_formatted_write(kWriteEcho, static_cast<unsigned>(written));
  }
}

}  // namespace

int command_loop(int /*argc*/, char** /*argv*/, char** /*envp*/) {
  console_line_write("\nLindenmoot 1999 !!!");
  console_line_write(
      "PIOPORT$ test application for driving the printer port\n");
  console_formatted_write(kOpenDevice);
  Stream* device = open_device();
  if (device == nullptr) {
    console_line_write("error!\n");
    return 1;
  }
  console_line_write("ok\n");
  print_menu();

  char line[kLineBufferSize];
  for (;;) {
    console_formatted_write(kPrompt);
    console_flush_output();
    if (console_line_read(line, sizeof line) == nullptr || line[0] == 'q') {
      break;
    }
    if (line[0] == 'r') {
      read_command(device);
    } else if (line[0] == '1') {
      write_command(device, 0xFF);
    } else if (line[0] == '0') {
      write_command(device, 0x00);
    }
  }

  console_line_write("echo quit!\n");
  console_formatted_write(kCloseDevice);
  if (stream_close(device) != 0) {
    console_line_write("error!\n");
    return 1;
  }
  console_line_write("ok\n");
  return 0;
}
