// SPDX-License-Identifier: MIT
// Runs a program of this build as its users do: piotest itself, or the
// platform tests' child program. Standard input from a file, a pipe or a
// pseudo-terminal; standard output to a file, a pipe, a pseudo-terminal or
// /dev/full; host settings in the environment; a trace of every platform
// request (PIOPORT_TRACE); a working directory of its own. Only the three
// standard handles go along, so the program's own handles start at 3.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// closed: the program starts without that standard handle (<&- or >&-).
enum class InputKind { file, pipe, terminal, closed };
enum class OutputKind { file, pipe, terminal, full_device, closed };

struct Setting {
  std::string name;
  std::string value;
};

// The built piotest.
std::string piotest_program();

struct Launch {
  std::string program = piotest_program();
  // The arguments after the program's name.
  std::vector<std::string> arguments;
  InputKind input = InputKind::file;
  // The input, piece by piece. A file holds them all. A pipe gets each piece
  // only once the program has read everything before it, so that every
  // piece meets a read request of its own. At the terminal they are typed
  // at once: its line discipline hands out one line per read anyway.
  std::vector<std::string> input_pieces;
  // After the last piece, close the pipe or type end-of-file (Ctrl+D) at the
  // terminal. Without it the program has to end on its own.
  bool end_input = true;
  OutputKind output = OutputKind::file;
  // Standard input and output in non-blocking mode, as another program
  // sharing them may leave them.
  bool nonblocking = false;
  // Environment settings besides PIOPORT_TRACE, which is set unless trace
  // is false. Other PIOPORT_ settings of the test's own environment are not
  // passed on.
  std::vector<Setting> settings;
  bool trace = true;
  // Limits the program starts under, 0 for none: its address space in
  // bytes (ulimit -v) and its file handles (ulimit -n, soft and hard).
  unsigned long address_space_limit = 0;
  unsigned long handle_limit = 0;
  // The largest file it may write, in bytes (ulimit -f, in bytes), 0 for
  // none; with SIGXFSZ ignored a write beyond it is cut short, then fails.
  unsigned long file_size_limit = 0;
  // Signals the program starts with ignored (as nohup leaves SIGHUP) or
  // blocked.
  std::vector<int> ignored_signals;
  std::vector<int> blocked_signals;
};

struct Outcome {
  bool finished = false;  // false: still running at the time limit, killed
  bool exited = false;    // ended by exit rather than by a signal
  int exit_status = -1;
  int signal = 0;      // the signal that ended it, when it did not exit
  std::string output;  // standard output, byte for byte
  std::string error;   // standard error
  std::vector<std::string> trace;  // one line per platform request
};

// Whether this host can give a test a pseudo-terminal, and /dev/full.
bool terminals_available();
bool full_device_available();
// Whether a launch needs a pseudo-terminal.
bool uses_terminal(const Launch& launch);
inline constexpr char kNoTerminal[] = "this host has no pseudo-terminals";

// A run that reads the command file input, with output to a file.
inline Launch from_file(std::string input, std::vector<Setting> settings = {}) {
  Launch launch;
  launch.input_pieces = {std::move(input)};
  launch.settings = std::move(settings);
  return launch;
}

// A program running under a test that acts on it while it runs. The
// descriptors are the test's ends; the destructor kills a program that is
// still running.
struct Child {
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid = -1;
  InputKind input_kind = InputKind::file;
  OutputKind output_kind = OutputKind::file;
  int input = -1;     // the pipe's write end or the terminal's master side
  int output = -1;    // the pipe's read end or the master; -1 for a file
  int terminal = -1;  // the master side, when a terminal is in use
  bool output_ended = false;
  bool reaped = false;
  int wait_status = 0;
  std::string output_so_far;
  std::filesystem::path directory;
  std::chrono::steady_clock::time_point deadline;
};

// The byte that makes the terminal send SIGINT (Ctrl+C) and SIGQUIT (Ctrl+\).
inline constexpr char kTerminalInterrupt = '\x03';
inline constexpr char kTerminalQuit = '\x1c';

// Starts the program in directory (which receives the input file, the
// output and error files and the trace). False when it cannot be started.
bool child_start(const Launch& launch, const std::filesystem::path& directory,
                 Child* child);
// Hands a piece of input to a pipe or types it at the terminal; for a pipe,
// returns once the program has read it all or has gone.
bool child_give(Child* child, std::string_view piece);
// Collects output until what came so far ends with ending. False at the
// time limit or when the output ends first.
bool child_wait_for_output(Child* child, std::string_view ending);
// Waits until the program sleeps in the kernel, as it does while waiting
// for input. False at the time limit or when it has ended.
bool child_wait_until_waiting(Child* child);
// Waits, reading nothing, until the program sleeps with its output pipe
// full, as it does while a write waits for the reader. False at the time
// limit or when it has ended.
bool child_wait_until_output_blocked(Child* child);
// Waits until the program waits in the kernel for input to read (in
// ppoll, where the platform's reads wait). False at the time limit or when
// it has ended; also false on a kernel that does not show a task's system
// call (see system_call_visible).
bool child_wait_until_reading_input(Child* child);
bool system_call_visible();
// Waits until the program is stopped (by SIGSTOP). False at the time limit
// or when it has ended.
bool child_wait_until_stopped(Child* child);
// Sends signal to the program, as another process would.
void child_send_signal(Child* child, int signal);
// Waits until no signal is pending for the program any more: it has taken
// every signal sent, or has ended. False at the time limit.
bool child_wait_until_signals_taken(Child* child);
// Waits until no signal sent to the program is waiting to be taken: each
// is taken, or held blocked, or the program has ended. False at the time
// limit.
bool child_wait_until_signals_taken_or_held(Child* child);
// A signal mask of the process from /proc: field is "SigPnd", "ShdPnd" or
// "SigBlk"; 0 when it cannot be read.
unsigned long long process_signal_mask(pid_t pid, const char* field);
// Ends the input when end_input is set, waits for the program to end and
// collects everything it left.
Outcome child_finish(Child* child, bool end_input);

// One whole run: start, give every piece, finish.
Outcome run_program(const Launch& launch,
                    const std::filesystem::path& directory);
// The same in a scratch directory of its own.
Outcome run_program(const Launch& launch);

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);
