// SPDX-License-Identifier: MIT
#include "fuzz/text_rules_model.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCtrlZ = 0x1A;

std::size_t text_end(const ModelInput& input) {
  const std::uint8_t* begin = input.bytes;
  const std::uint8_t* end = begin + input.size;
  if (input.disk_file) {
    return input.size > 0 && end[-1] == kCtrlZ ? input.size - 1 : input.size;
  }
  return static_cast<std::size_t>(std::find(begin, end, kCtrlZ) - begin);
}

// Every CR LF is one LF; any other CR stays. An end of data between a CR
// and an LF keeps them apart.
std::string translated(const std::uint8_t* from, const std::uint8_t* to) {
  std::string text;
  for (const std::uint8_t* p = from; p != to; ++p) {
    if (*p == kCr && p + 1 != to && p[1] == kLf) {
      continue;
    }
    text.push_back(static_cast<char>(*p));
  }
  return text;
}

}  // namespace

std::vector<std::string> model_lines(const ModelInput& input) {
  const std::size_t end = text_end(input);
  std::vector<std::size_t> bounds;
  for (std::size_t at : input.ends_of_data) {
    if (at < end) {
      bounds.push_back(at);
    }
  }
  bounds.push_back(end);

  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    const std::size_t bound = bounds[i];
    for (char c : translated(input.bytes + start, input.bytes + bound)) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line.push_back(static_cast<char>(c));
      }
    }
    // An end of data that finds a CR waiting only decides that it stays:
    // the read still brought a byte, so the line goes on.
    const bool decides_cr =
        i + 1 < bounds.size() && bound > start && input.bytes[bound - 1] == kCr;
    start = bound;
    if (decides_cr) {
      continue;
    }
    // Otherwise it ends the line; a line read that finds nothing at all
    // reports the end of input.
    if (line.empty()) {
      break;
    }
    lines.push_back(line);
    line.clear();
  }
  for (std::string& kept : lines) {
    kept.resize(std::min(kept.size(), input.kept));
  }
  return lines;
}
