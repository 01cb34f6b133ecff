// SPDX-License-Identifier: MIT
// The round trip of one command, as a program that triggers through piotest
// feels it: it writes a command line into the program's standard input (a
// pipe) and waits until the next prompt has arrived on its standard output
// (another pipe), then sends the next.
//
//   latency COUNT LINE PROMPT PROGRAM [ARGUMENT...]
//
// starts PROGRAM, waits for its first PROMPT, makes 1000 round trips to
// warm up and then COUNT measured ones, each sending LINE and a line feed,
// then closes the program's input and waits for it to end. Prints one
// line: the 50th, 99th and 99.9th percentiles, the largest and the mean
// round trip, in microseconds.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kWarmUp = 1000;

std::int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Program {
  pid_t pid = -1;
  int input = -1;   // the program's standard input, our end
  int output = -1;  // its standard output, our end
};

bool start(char** argv, Program* program) {
  int to_program[2];
  int from_program[2];
  if (pipe(to_program) != 0 || pipe(from_program) != 0) {
    std::perror("pipe");
    return false;
  }
  program->pid = fork();
  if (program->pid < 0) {
    std::perror("fork");
    return false;
  }
  if (program->pid == 0) {
    dup2(to_program[0], 0);
    dup2(from_program[1], 1);
    close(to_program[0]);
    close(to_program[1]);
    close(from_program[0]);
    close(from_program[1]);
    execv(argv[0], argv);
    std::perror(argv[0]);
    _exit(127);
  }
  close(to_program[0]);
  close(from_program[1]);
  program->input = to_program[1];
  program->output = from_program[0];
  return true;
}

// Reads until what has arrived ends with the prompt. False when the output
// ends or fails first.
bool wait_for_prompt(int output, std::string_view prompt) {
  static char buffer[1 << 16];
  std::string tail;
  for (;;) {
    const ssize_t got = read(output, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    tail.append(buffer, static_cast<std::size_t>(got));
    if (tail.size() > prompt.size()) {
      tail.erase(0, tail.size() - prompt.size());
    }
    if (tail == prompt) {
      return true;
    }
  }
}

bool send(int input, const std::string& line) {
  return write(input, line.data(), line.size()) ==
         static_cast<ssize_t>(line.size());
}

// The value below which the given share of the sorted round trips lies,
// by the nearest rank.
double percentile_us(const std::vector<std::int64_t>& sorted, double share) {
  std::size_t rank = static_cast<std::size_t>(share * sorted.size() + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, sorted.size());
  return static_cast<double>(sorted[rank - 1]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: latency COUNT LINE PROMPT PROGRAM [ARG...]\n");
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  if (count <= 0) {
    std::fprintf(stderr, "latency: COUNT must be 1 or more\n");
    return 2;
  }
  const std::string line = std::string(argv[2]) + "\n";
  const std::string_view prompt = argv[3];
  Program program;
  if (!start(argv + 4, &program) || !wait_for_prompt(program.output, prompt)) {
    std::fprintf(stderr, "latency: no first prompt from %s\n", argv[4]);
    return 1;
  }
  std::vector<std::int64_t> round_trips;
  round_trips.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < kWarmUp + count; ++i) {
    const std::int64_t sent = now_ns();
    if (!send(program.input, line) ||
        !wait_for_prompt(program.output, prompt)) {
      std::fprintf(stderr, "latency: no prompt after round trip %ld\n", i);
      return 1;
    }
    if (i >= kWarmUp) {
      round_trips.push_back(now_ns() - sent);
    }
  }
  close(program.input);
  static char rest[1 << 16];
  while (read(program.output, rest, sizeof rest) > 0) {
  }
  int status = 0;
  waitpid(program.pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "latency: %s did not end with status 0\n", argv[4]);
    return 1;
  }
  double sum = 0;
  for (const std::int64_t trip : round_trips) {
    sum += static_cast<double>(trip);
  }
  std::sort(round_trips.begin(), round_trips.end());
  std::printf("%.2f %.2f %.2f %.2f %.2f\n", percentile_us(round_trips, 0.5),
              percentile_us(round_trips, 0.99),
              percentile_us(round_trips, 0.999),
              static_cast<double>(round_trips.back()) / 1000.0,
              sum / static_cast<double>(round_trips.size()) / 1000.0);
  return 0;
}
