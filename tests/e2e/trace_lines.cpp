// SPDX-License-Identifier: MIT
#include "trace_lines.h"

#include <algorithm>

namespace {

bool is_exception_handling(std::string_view service) {
  return service == "DosSetExceptionHandler" ||
         service == "DosUnsetExceptionHandler" ||
         service == "DosRaiseException" || service == "DosUnwindException";
}

std::string with_device(std::string_view pattern, long device) {
  std::string text(pattern);
  const std::string placeholder = "{dev}";
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at)) {
    text.replace(at, placeholder.size(), std::to_string(device));
  }
  return text;
}

// '*' matches any run of characters; everything else matches itself.
bool glob_matches(std::string_view pattern, std::string_view text) {
  std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) {
    return pattern == text;
  }
  if (text.substr(0, star) != pattern.substr(0, star)) {
    return false;
  }
  std::string_view rest = pattern.substr(star + 1);
  for (std::size_t from = star; from <= text.size(); ++from) {
    if (glob_matches(rest, text.substr(from))) {
      return true;
    }
  }
  return false;
}

std::string listed(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += "  " + line + "\n";
  }
  return text;
}

}  // namespace

Trace without_exception_handling(const Trace& trace) {
  Trace kept;
  for (const std::string& line : trace) {
    if (!is_exception_handling(service_of(line))) {
      kept.push_back(line);
    }
  }
  return kept;
}

std::string service_of(std::string_view line) {
  return std::string(line.substr(0, line.find(' ')));
}

long handle_of(std::string_view line) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.substr(space + 1, 2) != "h=") {
    return -1;
  }
  std::string_view digits = line.substr(space + 3);
  digits = digits.substr(0, digits.find(' '));
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    return -1;
  }
  return std::stol(std::string(digits));
}

long return_code_of(std::string_view line) {
  std::size_t at = line.find("-> rc=");
  if (at == std::string_view::npos) {
    return -1;
  }
  return std::stol(std::string(line.substr(at + 6)));
}

long device_handle(const Trace& trace) {
  for (const std::string& line : trace) {
    if (line.starts_with("DosOpen ") &&
        line.find("PIOPORT$") != std::string::npos) {
      std::size_t at = line.find("-> rc=0 h=");
      if (at != std::string::npos) {
        return std::stol(line.substr(at + 10));
      }
    }
  }
  return -1;
}

Trace requests_on(const Trace& trace, long handle,
                  const std::vector<std::string>& services) {
  Trace kept;
  for (const std::string& line : trace) {
    if (handle_of(line) == handle &&
        (services.empty() || std::find(services.begin(), services.end(),
                                       service_of(line)) != services.end())) {
      kept.push_back(line);
    }
  }
  return kept;
}

Trace from_first(const Trace& trace, std::string_view service) {
  auto first = std::find_if(
      trace.begin(), trace.end(),
      [&](const std::string& line) { return service_of(line) == service; });
  return {first, trace.end()};
}

bool line_matches(std::string_view pattern, std::string_view line,
                  long device) {
  return glob_matches(with_device(pattern, device), line);
}

testing::AssertionResult lines_match(const std::vector<std::string>& patterns,
                                     const Trace& lines, long device) {
  bool same = patterns.size() == lines.size();
  for (std::size_t i = 0; same && i < lines.size(); ++i) {
    same = line_matches(patterns[i], lines[i], device);
  }
  if (same) {
    return testing::AssertionSuccess();
  }
  std::vector<std::string> expected;
  for (const std::string& pattern : patterns) {
    expected.push_back(with_device(pattern, device));
  }
  return testing::AssertionFailure() << "expected lines:\n"
                                     << listed(expected) << "actual lines:\n"
                                     << listed(lines);
}
