// SPDX-License-Identifier: MIT
// Holds the command loop's standard output against the texts it may write,
// in the order the loop writes them, for the command lines it was given and
// the answers the driver gave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TranscriptFacts {
  std::string output;  // What standard output's handle took.
  // Standard output failed: what it took may stop anywhere.
  bool output_cut = false;
  // The lines that standard input held, by the text rules.
  std::vector<std::string> lines;
  // Standard input failed: the loop may have seen only the first lines.
  bool input_cut = false;
  // The driver's successful answers in order (statuses read, bytes taken):
  // each must show as its ok line, and no ok line without one.
  std::vector<std::uint8_t> statuses_read;
  std::vector<std::uint8_t> bytes_written;
  int exit_status = 0;
  // A failed open ends the loop before standard input is read.
  bool input_was_read = false;
};

// Null when the output is one the loop may write; otherwise what is wrong
// with it.
const char* transcript_mismatch(const TranscriptFacts& facts);
