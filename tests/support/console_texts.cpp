// SPDX-License-Identifier: MIT
#include "tests/support/console_texts.h"

std::string crlf(std::string_view text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') {
      bytes += '\r';
    }
    bytes += c;
  }
  return bytes;
}

std::vector<std::string> crlf_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line + "\r\n");
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

std::string session_output(const std::vector<std::string>& responses) {
  std::string text = std::string(kHeading) + kDeviceOk + kMenu;
  for (const std::string& response : responses) {
    text += kPrompt + response;
  }
  return crlf(text);
}

std::string open_failed_output() {
  return crlf(std::string(kHeading) + kDeviceFailed);
}

std::string read_echo(std::string_view hex_digits) {
  return "echo read: " + std::string(hex_digits) + "\n";
}
