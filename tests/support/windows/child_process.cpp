// SPDX-License-Identifier: MIT
// The child is this test program started again for the one test, with
// --piotest-child=N:OUT:EARLIER: the test's Nth child. It writes what it
// says to the pipe handle OUT, and reads from the file handle EARLIER how
// the test's children before it ended, which it answers in their place:
// so the test takes the same path to its Nth child as it took in the
// parent, with no child started twice. GoogleTest catches no exception in
// the child, so that a fault ends it as it would end a process of its own;
// its standard output, GoogleTest's report of a test that does not finish
// there, goes nowhere.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kFlag[] = "--piotest-child=";
// How a child ends that ran its whole test without coming to its number.
constexpr int kNeverStarted = 125;

struct ChildMode {
  std::size_t number = 0;  // 0 in the test's own process
  HANDLE channel = INVALID_HANDLE_VALUE;
  HANDLE earlier = INVALID_HANDLE_VALUE;
};

HANDLE handle_from(unsigned long long value) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

std::string handle_text(HANDLE handle) {
  return std::to_string(reinterpret_cast<std::uintptr_t>(handle));
}

ChildMode read_mode() {
  ChildMode mode;
  for (int at = 1; at < __argc; ++at) {
    unsigned long long number = 0;
    unsigned long long channel = 0;
    unsigned long long earlier = 0;
    if (std::strncmp(__argv[at], kFlag, sizeof kFlag - 1) == 0 &&
        std::sscanf(__argv[at] + sizeof kFlag - 1, "%llu:%llu:%llu", &number,
                    &channel, &earlier) == 3) {
      mode = {number, handle_from(channel), handle_from(earlier)};
    }
  }
  if (mode.number != 0) {
    std::atexit([] { std::_Exit(kNeverStarted); });
  }
  return mode;
}

const ChildMode mode = read_mode();

// ---- How children ended, written for a later child and read back there.

void put_end(std::string& text, const ChildEnd& end) {
  text += std::to_string(end.status ? 1 : 0) + " " +
          std::to_string(end.status.value_or(0)) + " " +
          std::to_string(end.ended_by.size()) + " " +
          std::to_string(end.said.size()) + "\n" + end.ended_by + end.said;
}

std::vector<ChildEnd> ends_in(const std::string& text) {
  std::vector<ChildEnd> ends;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t line_end = text.find('\n', at);
    int has_status = 0;
    int status = 0;
    std::size_t ended_by = 0;
    std::size_t said = 0;
    if (line_end == std::string::npos ||
        std::sscanf(text.c_str() + at, "%d %d %zu %zu", &has_status, &status,
                    &ended_by, &said) != 4) {
      break;
    }
    ChildEnd end;
    if (has_status != 0) {
      end.status = status;
    }
    end.ended_by = text.substr(line_end + 1, ended_by);
    end.said = text.substr(line_end + 1 + ended_by, said);
    ends.push_back(end);
    at = line_end + 1 + ended_by + said;
  }
  return ends;
}

std::string read_all(HANDLE handle) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  // The end of a pipe or a file, in whichever form it comes.
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

bool write_all(HANDLE handle, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    DWORD put = 0;
    if (!WriteFile(handle, text.data() + at,
                   static_cast<DWORD>(text.size() - at), &put, nullptr) ||
        put == 0) {
      return false;
    }
    at += put;
  }
  return true;
}

// ---- Starting a child.

std::string exit_text(DWORD code) {
  char text[32];
  std::snprintf(text, sizeof text, "exception 0x%lx", code);
  return text;
}

// The running test alone, as its Nth child.
std::string command_line(const char* program, std::size_t number,
                         HANDLE channel, HANDLE earlier) {
  const testing::TestInfo* test =
      testing::UnitTest::GetInstance()->current_test_info();
  return std::string("\"") + program +
         "\" --gtest_filter=" + test->test_suite_name() + "." + test->name() +
         " --gtest_catch_exceptions=0 " + kFlag + std::to_string(number) + ":" +
         handle_text(channel) + ":" + handle_text(earlier);
}

void take_exit_code(ChildEnd& end, DWORD code) {
  // An exception's code, the status of a process it ended, has the top bit.
  if ((code & 0x80000000UL) != 0) {
    end.ended_by = exit_text(code);
  } else if (code == kNeverStarted) {
    end.ended_by = "its test took another path and never came to it";
  } else {
    end.status = static_cast<int>(code);
  }
}

// A file that goes when its last handle closes, holding how the earlier
// children ended.
HANDLE earlier_file(const std::vector<ChildEnd>& earlier) {
  char folder[MAX_PATH];
  char path[MAX_PATH];
  if (GetTempPathA(sizeof folder, folder) == 0 ||
      GetTempFileNameA(folder, "pio", 0, path) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE file = CreateFileA(
      path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
      &inherited, CREATE_ALWAYS,
      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  std::string text;
  for (const ChildEnd& end : earlier) {
    put_end(text, end);
  }
  if (file != INVALID_HANDLE_VALUE &&
      (!write_all(file, text) ||
       SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0)) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

ChildEnd start(std::size_t number, const std::vector<ChildEnd>& earlier) {
  ChildEnd end;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  const HANDLE ends_before = earlier_file(earlier);
  const HANDLE nowhere =
      CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  if (ends_before == INVALID_HANDLE_VALUE || nowhere == INVALID_HANDLE_VALUE ||
      !CreatePipe(&reading, &writing, &inherited, 0)) {
    end.ended_by = "not started: error " + std::to_string(GetLastError());
    return end;
  }
  SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, sizeof program);
  std::string line = command_line(program, number, writing, ends_before);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = nowhere;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessA(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &startup, &process);
  const DWORD start_error = GetLastError();
  CloseHandle(writing);
  CloseHandle(nowhere);
  if (started) {
    end.said = read_all(reading);
  }
  CloseHandle(reading);
  CloseHandle(ends_before);
  if (!started) {
    end.ended_by = "not started: error " + std::to_string(start_error);
    return end;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  take_exit_code(end, code);
  return end;
}

// The children of the running test so far.
struct Children {
  const testing::TestInfo* test = nullptr;
  std::vector<ChildEnd> ended;
  std::size_t started = 0;
};

}  // namespace

ChildEnd run_in_child(const std::function<void()>& body) {
  static Children children;
  const testing::TestInfo* now =
      testing::UnitTest::GetInstance()->current_test_info();
  if (now != children.test) {
    children = {now, {}, 0};
    if (mode.number != 0) {
      children.ended = ends_in(read_all(mode.earlier));
    }
  }
  const std::size_t number = ++children.started;
  if (number <= children.ended.size()) {
    return children.ended[number - 1];
  }
  if (number == mode.number) {
    body();
    std::_Exit(0);
  }
  ChildEnd end = start(number, children.ended);
  children.ended.push_back(end);
  return end;
}

void child_say(std::string_view text) {
  if (!write_all(mode.channel, text)) {
    std::_Exit(1);
  }
}
