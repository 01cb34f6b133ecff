// SPDX-License-Identifier: MIT
#include "tests/support/transcript_check.h"

#include <cstdio>
#include <string_view>

#include "tests/support/console_texts.h"

namespace {

// The console's texts as standard output carries them, CR LF line ends.
const std::string kStart = crlf(kHeading);
const std::string kOpenFailed = crlf(kDeviceFailed);
const std::string kOpenedAndMenu = crlf(std::string(kDeviceOk) + kMenu);
const std::string kPromptBytes = crlf(kPrompt);
const std::string kQuit = crlf(kQuitEcho);
const std::string kClosed = crlf(kDeviceOk);
const std::string kCloseFailed = crlf(kDeviceFailed);
const std::string kReadFailedLine = crlf(kReadFailed);
const std::string kWriteFfFailedLine = crlf(kWriteFfFailed);
const std::string kWrite00FailedLine = crlf(kWrite00Failed);
const std::string kWroteFfLine = crlf(kWroteFf);
const std::string kWrote00Line = crlf(kWrote00);

enum class Match { whole, cut, none };

struct Reader {
  std::string_view rest;
  bool may_be_cut;
};

// A text may be cut short only where standard output failed, and then
// nothing follows it.
Match take(Reader& reader, std::string_view text) {
  if (reader.rest.substr(0, text.size()) == text) {
    reader.rest.remove_prefix(text.size());
    return Match::whole;
  }
  if (reader.may_be_cut && text.substr(0, reader.rest.size()) == reader.rest) {
    reader.rest = {};
    return Match::cut;
  }
  return Match::none;
}

std::string hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

struct Answers {
  const std::vector<std::uint8_t>& values;
  std::size_t used = 0;
};

// The echo of one command: its error line, or its ok line with the next
// answer the driver gave.
Match take_echo(Reader& reader, std::string_view error_line,
                const std::string& ok_line, Answers& answers, bool& bad) {
  const Match failed = take(reader, error_line);
  if (failed != Match::none) {
    return failed;
  }
  const Match ok = take(reader, ok_line);
  if (ok == Match::whole) {
    ++answers.used;
  }
  bad = ok == Match::none;
  return ok;
}

const char* take_commands(Reader& reader, const TranscriptFacts& facts,
                          Answers& reads, Answers& writes, bool& quit_seen) {
  quit_seen = false;
  for (std::size_t i = 0;; ++i) {
    Match m = take(reader, kPromptBytes);
    if (m == Match::cut) {
      return nullptr;
    }
    if (m == Match::none) {
      return "a prompt was expected";
    }
    const bool at_end = i == facts.lines.size();
    const bool quits = !at_end && facts.lines[i].substr(0, 1) == "q";
    if (at_end || quits || facts.input_cut) {
      m = take(reader, kQuit);
      if (m != Match::none) {
        quit_seen = m == Match::whole;
        return nullptr;
      }
      if (at_end || quits) {
        return "the loop went on after the end of input or q";
      }
    }
    const char command = facts.lines[i].empty() ? '\0' : facts.lines[i][0];
    bool bad = false;
    if (command == 'r') {
      const std::string ok =
          reads.used < reads.values.size()
              ? crlf(read_echo(hex(reads.values[reads.used])))
              : kReadFailedLine;
      m = take_echo(reader, kReadFailedLine, ok, reads, bad);
    } else if (command == '1' || command == '0') {
      const bool ff = command == '1';
      std::string ok = ff ? kWroteFfLine : kWrote00Line;
      if (writes.used >= writes.values.size() ||
          writes.values[writes.used] != (ff ? 0xFF : 0x00)) {
        ok = "no byte taken";
      }
      m = take_echo(reader, ff ? kWriteFfFailedLine : kWrite00FailedLine, ok,
                    writes, bad);
    } else {
      continue;  // Not a command: the next prompt follows.
    }
    if (bad) {
      return "a command's echo does not match the driver's answers";
    }
    if (m == Match::cut) {
      return nullptr;
    }
  }
}

}  // namespace

const char* transcript_mismatch(const TranscriptFacts& facts) {
  Reader reader{facts.output, facts.output_cut};
  Match m = take(reader, kStart);
  if (m != Match::whole) {
    return m == Match::cut ? nullptr : "the banner is not as written";
  }
  m = take(reader, kOpenFailed);
  if (m != Match::none) {
    if (facts.exit_status != 1) {
      return "a failed open ended with a status other than 1";
    }
    if (facts.input_was_read) {
      return "standard input was read after a failed open";
    }
    return m == Match::whole && !reader.rest.empty()
               ? "output after the failed open"
               : nullptr;
  }
  m = take(reader, kOpenedAndMenu);
  if (m != Match::whole) {
    return m == Match::cut ? nullptr : "neither error! nor ok and the menu";
  }
  Answers reads{facts.statuses_read};
  Answers writes{facts.bytes_written};
  bool quit_seen = false;
  if (const char* wrong =
          take_commands(reader, facts, reads, writes, quit_seen)) {
    return wrong;
  }
  if (!quit_seen) {
    return nullptr;  // Cut short by the failed output.
  }
  const bool closed = facts.exit_status == 0;
  m = take(reader, closed ? kClosed : kCloseFailed);
  if (m == Match::none) {
    return "the close line does not match the exit status";
  }
  if (m == Match::whole && !reader.rest.empty()) {
    return "output after the close line";
  }
  if (!facts.output_cut && (reads.used != reads.values.size() ||
                            writes.used != writes.values.size())) {
    return "a driver's successful answer was not echoed as ok";
  }
  return nullptr;
}
