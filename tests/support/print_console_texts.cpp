// SPDX-License-Identifier: MIT
// Writes the console's expected standard output for the checks that are
// scripts rather than C++:
//   print_console_texts open-failed
//   print_console_texts session RESPONSE...
// where each RESPONSE names what follows a prompt: ignored, read-7f,
// read-failed, wrote-ff, wrote-00, write-ff-failed, write-00-failed,
// quit-closed, quit-close-failed. Exits 2 on anything else.
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/console_texts.h"

namespace {

const std::map<std::string_view, const char*> kResponses = {
    {"ignored", kIgnored},
    {"read-7f", kReadStatus7f},
    {"read-failed", kReadFailed},
    {"wrote-ff", kWroteFf},
    {"wrote-00", kWrote00},
    {"write-ff-failed", kWriteFfFailed},
    {"write-00-failed", kWrite00Failed},
    {"quit-closed", kQuitClosed},
    {"quit-close-failed", kQuitCloseFailed},
};

int print(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0
                                                                         : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "open-failed" && argc == 2) {
    return print(open_failed_output());
  }
  if (what != "session") {
    std::fputs("usage: print_console_texts open-failed | session RESPONSE...\n",
               stderr);
    return 2;
  }
  std::vector<std::string> responses;
  for (int i = 2; i < argc; ++i) {
    const auto response = kResponses.find(argv[i]);
    if (response == kResponses.end()) {
      std::fprintf(stderr, "print_console_texts: unknown response %s\n",
                   argv[i]);
      return 2;
    }
    responses.emplace_back(response->second);
  }
  return print(session_output(responses));
}
