// SPDX-License-Identifier: MIT
// The floor for the cost per command: a program that issues the system
// calls piotest issued on standard input and standard output, with the
// same byte counts, and does nothing else.
//
//   floor compile TRACE SCRIPT   turns an strace log of piotest's reads and
//                                writes into a script of requests
//   floor replay SCRIPT          issues them, reading standard input and
//                                writing standard output
//   floor answer ECHO PROMPT     the floor for the round trip of one
//                                command: writes PROMPT, then for each read
//                                of standard input that brings a line,
//                                writes ECHO and PROMPT, until the input
//                                ends
//
// The script is compiled beforehand so that replaying costs no parsing: it
// is mapped into memory and walked once. Answering issues the calls that a
// command on the emulated port takes at the least: one read of standard
// input and the two writes of standard output (the echo, then the prompt);
// the port's own request is answered inside the process, without a system
// call.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One request: the descriptor (0 read, 1 write) and the byte count asked.
struct Request {
  std::uint32_t descriptor;
  std::uint32_t count;
};

// Lines as strace -e trace=read,write -s 0 -qq writes them, for example
//   read(0, ""..., 4096)        = 12
//   write(1, ""..., 17)         = 17
bool parse(const std::string& line, Request* request) {
  const bool is_read = line.rfind("read(0, ", 0) == 0;
  const bool is_write = line.rfind("write(1, ", 0) == 0;
  if (!is_read && !is_write) {
    return false;
  }
  // With -s 0 no string can hold a parenthesis, so the last one closes the
  // call's arguments.
  const std::size_t close = line.rfind(')');
  const std::size_t comma = line.rfind(", ", close);
  if (close == std::string::npos || comma == std::string::npos) {
    return false;
  }
  request->descriptor = is_read ? 0 : 1;
  request->count = static_cast<std::uint32_t>(
      std::stoul(line.substr(comma + 2, close - comma - 2)));
  return true;
}

int compile(const char* trace_path, const char* script_path) {
  std::ifstream trace(trace_path);
  if (!trace) {
    std::perror(trace_path);
    return 1;
  }
  std::vector<Request> requests;
  std::string line;
  while (std::getline(trace, line)) {
    Request request{};
    if (parse(line, &request)) {
      requests.push_back(request);
    }
  }
  std::ofstream script(script_path, std::ios::binary);
  script.write(reinterpret_cast<const char*>(requests.data()),
               static_cast<std::streamsize>(requests.size() * sizeof(Request)));
  return script ? 0 : 1;
}

int replay(const char* script_path) {
  const int script = open(script_path, O_RDONLY);
  struct stat status {};
  if (script < 0 || fstat(script, &status) != 0) {
    std::perror(script_path);
    return 1;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  const Request* requests = nullptr;
  if (size > 0) {
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, script, 0);
    if (mapped == MAP_FAILED) {
      std::perror("mmap");
      return 1;
    }
    requests = static_cast<const Request*>(mapped);
  }
  static char buffer[16384];
  for (std::size_t i = 0; i < size / sizeof(Request); ++i) {
    const Request& request = requests[i];
    const ssize_t done = request.descriptor == 0
                             ? read(0, buffer, request.count)
                             : write(1, buffer, request.count);
    if (done < 0) {
      std::perror("replay");
      return 1;
    }
  }
  return 0;
}

int answer(const char* echo, const char* prompt) {
  const std::size_t echo_size = std::strlen(echo);
  const std::size_t prompt_size = std::strlen(prompt);
  if (write(1, prompt, prompt_size) < 0) {
    std::perror("answer");
    return 1;
  }
  static char line[4096];
  while (read(0, line, sizeof line) > 0) {
    if (write(1, echo, echo_size) < 0 || write(1, prompt, prompt_size) < 0) {
      std::perror("answer");
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "compile") == 0) {
    return compile(argv[2], argv[3]);
  }
  if (argc == 3 && std::strcmp(argv[1], "replay") == 0) {
    return replay(argv[2]);
  }
  if (argc == 4 && std::strcmp(argv[1], "answer") == 0) {
    return answer(argv[2], argv[3]);
  }
  std::fprintf(stderr,
               "usage: floor compile TRACE SCRIPT | replay SCRIPT | "
               "answer ECHO PROMPT\n");
  return 2;
}
