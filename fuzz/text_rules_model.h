// SPDX-License-Identifier: MIT
// How console input becomes lines, stated from the text rules alone and
// independently of the stream code, for the fuzz targets to hold the line
// read against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ModelInput {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  // A disk file ends its text only with a Ctrl+Z that is its last byte;
  // a device or a pipe with its first Ctrl+Z.
  bool disk_file = false;
  // Offsets where a read brought nothing before the real end (a device's
  // end of data mid-stream), in the order they came.
  std::vector<std::size_t> ends_of_data;
  // Characters a line keeps; the rest of a longer line is discarded.
  std::size_t kept = 255;
};

// The lines that successive line reads hand out, up to the first that
// reports the end of input.
std::vector<std::string> model_lines(const ModelInput& input);
