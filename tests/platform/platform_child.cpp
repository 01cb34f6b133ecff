// SPDX-License-Identifier: MIT
// A tiny program on the host platform for the tests that need a process of
// their own: settings read at start, the trace, exit routines, signals.
// Each scenario prints what it saw on standard output and ends with DosExit.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/drivers/open_failure_report.h"
#include "platform/linux/host.h"
#include "platform/os2.h"

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);  // DosExit ends the process without flushing stdio.
}

std::string hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// The device session of the console: expand, open, two reads, one write,
// close.
void device_session() {
  char full[CCHMAXPATH];
  APIRET rc =
      DosQueryPathInfo("PIOPORT$", FIL_QUERYFULLNAME, full, sizeof full);
  say("expand rc=" + std::to_string(rc) + " full=" + (rc == 0 ? full : ""));
  if (rc != NO_ERROR) {
    return;
  }
  HFILE handle = 0;
  ULONG action = 0;
  rc = DosOpen(full, &handle, &action, 0, FILE_NORMAL, 0x0012, 0x20A2, nullptr);
  say("open rc=" + std::to_string(rc) + " h=" + std::to_string(handle) +
      " action=" + std::to_string(action));
  if (rc != NO_ERROR) {
    return;
  }
  for (int i = 0; i < 2; ++i) {
    unsigned char buffer[4096];
    ULONG actual = 0;
    rc = DosRead(handle, buffer, sizeof buffer, &actual);
    std::string line = "read rc=" + std::to_string(rc) +
                       " actual=" + std::to_string(actual) + " bytes=";
    for (ULONG b = 0; b < actual && b < 4; ++b) {
      line += hex(buffer[b]) + (b + 1 < actual && b < 3 ? "," : "");
    }
    say(line);
  }
  const unsigned char byte = 0xFF;
  ULONG written = 0;
  rc = DosWrite(handle, &byte, 1, &written);
  say("write rc=" + std::to_string(rc) + " actual=" + std::to_string(written));
  say("close rc=" + std::to_string(DosClose(handle)));
}

// The settings are taken at the first request; changing the environment
// afterwards changes nothing.
void read_once() {
  char full[CCHMAXPATH];
  DosQueryPathInfo("PIOPORT$", FIL_QUERYFULLNAME, full, sizeof full);
  say(std::string("before ") + full);
  setenv("PIOPORT_DRIVER", "none", 1);
  DosQueryPathInfo("PIOPORT$", FIL_QUERYFULLNAME, full, sizeof full);
  say(std::string("after ") + full);
}

volatile ULONG seen_number = 0;
volatile ULONG seen_info0 = 0;
volatile ULONG seen_info1 = 0;
volatile ULONG answer = XCPT_CONTINUE_SEARCH;

ULONG record_signal(PEXCEPTIONREPORTRECORD report,
                    PEXCEPTIONREGISTRATIONRECORD /*registration*/,
                    PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  seen_number = report->ExceptionNum;
  seen_info0 = report->ExceptionInfo[0];
  seen_info1 = report->ExceptionInfo[1];
  return answer;
}

void say_seen() {
  say("seen num=" + hex(seen_number) + " info0=" + std::to_string(seen_info0) +
      " info1=" + std::to_string(seen_info1));
}

EXCEPTIONREGISTRATIONRECORD recorder{nullptr, record_signal};

void exit_routine(ULONG code) {
  say("exit routine ran tc=" + std::to_string(code));
}

// Takes the focus signals, each to be dismissed by the recorder as a
// guard does; the alarm's default action ends a child that waits after
// all.
void dismiss_signals_from_now() {
  alarm(5);
  answer = XCPT_CONTINUE_EXECUTION;
  ULONG times = 0;
  DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
  DosSetExceptionHandler(&recorder);
}

// One read of standard input, and what it and the chain saw.
void read_and_say_seen() {
  char buffer[16];
  ULONG actual = 0;
  APIRET rc = DosRead(0, buffer, sizeof buffer, &actual);
  say("read rc=" + std::to_string(rc) + " actual=" + std::to_string(actual));
  say_seen();
}

// signal NUMBER dismiss|pass: raises a host signal with a handler that
// dismisses it or passes it on.
void host_signal(int number, bool dismiss) {
  answer = dismiss ? XCPT_CONTINUE_EXECUTION : XCPT_CONTINUE_SEARCH;
  DosExitList(EXLST_ADD, exit_routine);
  ULONG times = 0;
  DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
  DosSetExceptionHandler(&recorder);
  std::raise(number);
  say_seen();
  DosExitList(EXLST_REMOVE, exit_routine);
}

// Waits in DosRead on standard input until a signal abandons the read.
void interrupted_read() {
  // Should the signal be lost, the default action of the alarm ends the
  // wait, and the test fails instead of hanging.
  alarm(60);
  answer = XCPT_CONTINUE_EXECUTION;
  ULONG times = 0;
  DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
  DosSetExceptionHandler(&recorder);
  say("ready");
  read_and_say_seen();
}

// A signal that a handler dismissed after its registration and before the
// read, as one that lands between a caller's last look and the wait: the
// read must not wait for input that may never come.
void read_after_dismissed_signal() {
  // Should the read wait after all, the alarm's default action ends it.
  dismiss_signals_from_now();
  std::raise(SIGINT);
  read_and_say_seen();
}

constexpr int kFocusSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void caught_before(int /*signal*/) {}

// The focus taken twice and let go twice: after the last unset each focus
// signal has the action it had before the first set.
void focus_given_back() {
  struct sigaction before {};
  before.sa_handler = caught_before;
  sigemptyset(&before.sa_mask);
  for (int signal : kFocusSignals) {
    sigaction(signal, &before, nullptr);
  }
  ULONG times = 0;
  DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
  DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
  DosSetSignalExceptionFocus(SIG_UNSETFOCUS, &times);
  DosSetSignalExceptionFocus(SIG_UNSETFOCUS, &times);
  for (int signal : kFocusSignals) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    say(std::to_string(signal) +
        (now.sa_handler == caught_before ? " as before" : " changed"));
  }
}

// A signal report raised and dismissed: the focus signals are blocked while
// it goes through the chain, and open again once the raise returns.
void raise_dismissed() {
  answer = XCPT_CONTINUE_EXECUTION;
  ULONG times = 0;
  DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
  DosSetExceptionHandler(&recorder);
  EXCEPTIONREPORTRECORD report{};
  report.ExceptionNum = XCPT_SIGNAL;
  report.cParameters = 2;
  report.ExceptionInfo[0] = XCPT_SIGNAL_INTR;
  report.ExceptionInfo[1] = SIGINT;
  say("raise rc=" + std::to_string(DosRaiseException(&report)));
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  for (int signal : kFocusSignals) {
    say(std::to_string(signal) +
        (sigismember(&now, signal) != 0 ? " blocked" : " open"));
  }
}

// Stands for another process reading the same pipe: it takes the input the
// wait saw, and a signal comes before the read.
void take_the_input_first(int descriptor) {
  input_seen_ready = nullptr;
  int available = 0;
  char taken[64];
  if (ioctl(descriptor, FIONREAD, &available) == 0 && available > 0) {
    const ssize_t got =
        read(descriptor, taken,
             std::min(sizeof taken, static_cast<std::size_t>(available)));
    say("another reader took " + std::to_string(got));
  }
  std::raise(SIGINT);
}

// A signal dismissed after the wait saw input that another reader then
// took: the read must not wait for more (the alarm ends it otherwise).
void read_behind_a_competing_reader() {
  dismiss_signals_from_now();
  input_seen_ready = take_the_input_first;
  read_and_say_seen();
}

void signal_once() {
  wait_looked_at_flag = nullptr;
  std::raise(SIGINT);
}

// A signal dismissed after the wait's last look at the flag and before it
// blocks: the wait must end (the alarm ends the child otherwise).
void read_with_signal_after_the_last_look() {
  dismiss_signals_from_now();
  wait_looked_at_flag = signal_once;
  read_and_say_seen();
}

// The same for a write that waits for room in a pipe that nobody reads.
void write_with_signal_after_the_last_look() {
  dismiss_signals_from_now();
  int ends[2];
  if (pipe(ends) != 0) {
    return;
  }
  const int filler = fcntl(ends[1], F_GETFL);
  fcntl(ends[1], F_SETFL, filler | O_NONBLOCK);
  const char block[4096] = {};
  while (write(ends[1], block, sizeof block) > 0) {
  }
  fcntl(ends[1], F_SETFL, filler);
  wait_looked_at_flag = signal_once;
  ULONG actual = 0;
  APIRET rc =
      DosWrite(static_cast<HFILE>(ends[1]), block, sizeof block, &actual);
  say("write rc=" + std::to_string(rc) + " actual=" + std::to_string(actual));
  say_seen();
}

// Leaves no descriptor free, so that no standard handle can be opened
// again, as for a terminal of another user's after su: the platform's
// descriptors (the wake pipe at 100 and 101) are the highest.
void leave_no_descriptor_free() {
  rlimit handles{};
  getrlimit(RLIMIT_NOFILE, &handles);
  handles.rlim_cur = 102;
  setrlimit(RLIMIT_NOFILE, &handles);
  while (dup(0) >= 0) {
  }
}

// Another reader takes the line the wait saw; the signal then lands at
// the read's own last look, just before the host call.
void take_the_input_then_signal_at_the_read(int descriptor) {
  input_seen_ready = nullptr;
  char taken[64];
  const ssize_t got = read(descriptor, taken, sizeof taken);
  say("another reader took " + std::to_string(got));
  wait_looked_at_flag = signal_once;
}

// A terminal that cannot be opened again is read by a read that waits in
// the host: a signal that lands just before it, with the line taken by
// another reader, still ends it (the alarm ends the child otherwise).
void read_unopened_terminal_signal_before_the_read() {
  dismiss_signals_from_now();
  leave_no_descriptor_free();
  input_seen_ready = take_the_input_then_signal_at_the_read;
  read_and_say_seen();
}

// The same for a write to a stopped terminal (Ctrl+S) that cannot be
// opened again: a signal just before the write still ends it. With
// `reopened` the terminal can be opened again, and the write waits for
// room in the one wait, where the signal lands instead.
void write_stopped_terminal_signal_before_the_write(bool reopened) {
  dismiss_signals_from_now();
  if (!reopened) {
    leave_no_descriptor_free();
  }
  tcflow(1, TCOOFF);
  wait_looked_at_flag = signal_once;
  ULONG actual = 0;
  APIRET rc = DosWrite(1, "x", 1, &actual);
  tcflow(1, TCOON);
  say("write rc=" + std::to_string(rc) + " actual=" + std::to_string(actual));
  say_seen();
}

// A failed open's line to standard error, a pipe that nobody reads and
// that is full: a signal after the last look ends the write (the alarm
// ends the child otherwise), and the report goes on.
void report_to_full_standard_error() {
  dismiss_signals_from_now();
  int ends[2];
  if (pipe(ends) != 0 || dup2(ends[1], 2) != 2) {
    return;
  }
  fcntl(2, F_SETFL, O_NONBLOCK);
  const char block[4096] = {};
  while (write(2, block, sizeof block) > 0) {
  }
  fcntl(2, F_SETFL, 0);
  wait_looked_at_flag = signal_once;
  OpenFailureReport report;
  report_open_failure(&report, "/dev/lp0", "Device or resource busy");
  say("reported");
  say_seen();
}

// Stands for another process reading the same input: it takes what the
// wait saw, and no signal comes.
void take_the_input_quietly(int descriptor) {
  input_seen_ready = nullptr;
  char taken[64];
  const ssize_t got = read(descriptor, taken, sizeof taken);
  say("another reader took " + std::to_string(got));
}

// Input that another reader took first: the read goes back to the wait,
// where the test's signal finds it. On a socket of the child's own when
// asked, its line written by the child.
void read_after_another_reader_took_it(bool socket) {
  dismiss_signals_from_now();
  int ends[2] = {-1, -1};
  if (socket) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 ||
        dup2(ends[0], 0) != 0 || write(ends[1], "r\n", 2) != 2) {
      return;
    }
  }
  input_seen_ready = take_the_input_quietly;
  read_and_say_seen();
}

// Standard input opened as /dev/tty, then a new session with a terminal of
// its own: /dev/tty now names that one, so standard input's description
// cannot be had again by its name, and is read as it is. The line typed at
// the first terminal is the read's (the alarm ends the child otherwise).
void read_dev_tty_after_a_new_session() {
  const pid_t reader = fork();
  if (reader != 0) {
    int status = 0;
    waitpid(reader, &status, 0);
    return;
  }
  alarm(5);
  const int tty = open("/dev/tty", O_RDWR);
  if (tty < 0 || dup2(tty, 0) != 0 || setsid() < 0) {
    say("no new session");
    _exit(0);
  }
  const int other = posix_openpt(O_RDWR | O_NOCTTY);
  if (other < 0 || grantpt(other) != 0 || unlockpt(other) != 0 ||
      open(ptsname(other), O_RDWR) < 0) {
    say("no second terminal");
    _exit(0);
  }
  char buffer[16];
  ULONG actual = 0;
  APIRET rc = DosRead(0, buffer, sizeof buffer, &actual);
  std::string line(buffer, rc == NO_ERROR ? actual : 0);
  say("read rc=" + std::to_string(rc) +
      " line=" + line.substr(0, line.find('\n')));
  _exit(0);
}

int open_descriptor_count() {
  DIR* listed = opendir("/proc/self/fd");
  int count = 0;
  if (listed == nullptr) {
    return -1;
  }
  while (readdir(listed) != nullptr) {
    ++count;
  }
  closedir(listed);
  return count;
}

// Five reads of standard input: how many descriptors are open after each.
void descriptors_over_five_reads() {
  alarm(5);
  std::string counts = "descriptors";
  for (int line = 0; line < 5; ++line) {
    char buffer[16];
    ULONG actual = 0;
    DosRead(0, buffer, sizeof buffer, &actual);
    counts += " " + std::to_string(open_descriptor_count());
  }
  say(counts);
}

// The private description that a read of standard input opened stays the
// platform's own, and goes with standard input when the program closes it.
void close_input_after_read() {
  alarm(5);
  char buffer[16];
  ULONG actual = 0;
  DosRead(0, buffer, sizeof buffer, &actual);
  const int own = platform().private_descriptions[kPrivateForReading][0];
  ULONG type = 0;
  ULONG attribute = 0;
  say("private handle " + std::to_string(own) + " rc=" +
      std::to_string(
          DosQueryHType(static_cast<HFILE>(own), &type, &attribute)));
  say("close rc=" + std::to_string(DosClose(0)));
  pause();
}

// What each handle service answers on a descriptor: DosRead, DosWrite,
// DosQueryHType, DosSetFilePtr and DosClose, in that order.
std::string answers_on(int descriptor) {
  const auto handle = static_cast<HFILE>(descriptor);
  char buffer[16];
  ULONG actual = 0;
  ULONG type = 0;
  ULONG attribute = 0;
  ULONG position = 0;
  const APIRET answers[] = {
      DosRead(handle, buffer, sizeof buffer, &actual),
      DosWrite(handle, "x", 1, &actual),
      DosQueryHType(handle, &type, &attribute),
      DosSetFilePtr(handle, 0, FILE_BEGIN, &position),
      DosClose(handle),
  };
  std::string text;
  for (const APIRET rc : answers) {
    text += (text.empty() ? "" : " ") + std::to_string(rc);
  }
  return text;
}

// The descriptors the platform keeps for itself, the trace and the two
// ends of the wake pipe, beside the port device's handle: what each
// service answers on each.
void platform_descriptors() {
  HFILE device = 0;
  ULONG action = 0;
  DosOpen("PIOPORT$", &device, &action, 0, FILE_NORMAL, 0x0012, 0x20A2,
          nullptr);
  say("trace " + answers_on(platform().trace_descriptor));
  for (int descriptor = 0; descriptor < 1024; ++descriptor) {
    if (signal_wake_descriptor(descriptor)) {
      say("wake " + answers_on(descriptor));
    }
  }
  say("device " + answers_on(static_cast<int>(device)));
}

// Raises a signal report of `kind`, as a guard raises one it held; says
// "survived" if the process goes on.
void raise_signal_report(ULONG kind) {
  EXCEPTIONREPORTRECORD report{};
  report.ExceptionNum = XCPT_SIGNAL;
  report.cParameters = 1;
  report.ExceptionInfo[0] = kind;
  DosRaiseException(&report);
  say("survived");
}

// A held-back signal raised again, with nobody left to dismiss it.
void raise_unhandled() {
  answer = XCPT_CONTINUE_SEARCH;
  DosSetExceptionHandler(&recorder);
  raise_signal_report(XCPT_SIGNAL_KILLPROC);
}

// raise-report KIND: a signal report that holds only its OS/2 signal, as
// none of the host's own does, raised with nobody to dismiss it.
void raise_report_without_host_signal(ULONG kind) {
  answer = XCPT_CONTINUE_SEARCH;
  DosExitList(EXLST_ADD, exit_routine);
  DosSetExceptionHandler(&recorder);
  raise_signal_report(kind);
}

// A second signal, SIGTERM, once the process has begun to end by a raised
// Ctrl+C: sent while the report goes through the chain (during-raise) or
// by the exit routine (during-exit-routine).
bool second_sent = false;

void send_second() {
  if (!second_sent) {
    second_sent = true;
    std::raise(SIGTERM);
    say("went on after the second signal");
  }
}

ULONG send_second_and_pass(PEXCEPTIONREPORTRECORD /*report*/,
                           PEXCEPTIONREGISTRATIONRECORD /*registration*/,
                           PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  send_second();
  return XCPT_CONTINUE_SEARCH;
}

EXCEPTIONREGISTRATIONRECORD second_sender{nullptr, send_second_and_pass};

void exit_routine_sending_second(ULONG code) {
  say("exit routine ran tc=" + std::to_string(code));
  send_second();
  say("exit routine done");
  DosExitList(EXLST_EXIT, nullptr);
}

void second_signal_while_ending(bool during_raise) {
  DosExitList(EXLST_ADD, exit_routine_sending_second);
  ULONG times = 0;
  DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
  if (during_raise) {
    DosSetExceptionHandler(&second_sender);
  }
  raise_signal_report(XCPT_SIGNAL_INTR);
}

// The process's command line and environment as DosGetInfoBlocks gives
// them: every string of each block, up to its closing zero.
void info_blocks() {
  PTIB thread = nullptr;
  PPIB process = nullptr;
  APIRET rc = DosGetInfoBlocks(&thread, &process);
  say("info rc=" + std::to_string(rc));
  if (rc != NO_ERROR) {
    return;
  }
  const char* name = process->pib_pchcmd;
  const char* arguments = name + std::strlen(name) + 1;
  const char* base = std::strrchr(name, '/');
  say(std::string("name=") + (base != nullptr ? base + 1 : name));
  say(std::string("arguments=") + arguments);
  say(std::string("after=") +
      (arguments[std::strlen(arguments) + 1] == '\0' ? "zero" : "more"));
  for (const char* entry = process->pib_pchenv; *entry != '\0';
       entry += std::strlen(entry) + 1) {
    // Only the probe's own variables: the caller's PIOTEST_NO_INSTALL or
    // PIOTEST_BUILD_DIR may be in the environment too.
    if (std::strncmp(entry, "PIOTEST_PROBE", 13) == 0 ||
        std::strncmp(entry, "PIOTEST_EMPTY", 13) == 0) {
      say(std::string("environment ") + entry);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "device") {
    device_session();
  } else if (scenario == "read-once") {
    read_once();
  } else if (scenario == "signal" && argc > 3) {
    host_signal(std::atoi(argv[2]), std::strcmp(argv[3], "dismiss") == 0);
  } else if (scenario == "interrupted-read") {
    interrupted_read();
  } else if (scenario == "read-after-dismissed-signal") {
    read_after_dismissed_signal();
  } else if (scenario == "focus-given-back") {
    focus_given_back();
  } else if (scenario == "raise-dismissed") {
    raise_dismissed();
  } else if (scenario == "read-behind-a-competing-reader") {
    read_behind_a_competing_reader();
  } else if (scenario == "read-with-signal-after-the-last-look") {
    read_with_signal_after_the_last_look();
  } else if (scenario == "write-with-signal-after-the-last-look") {
    write_with_signal_after_the_last_look();
  } else if (scenario == "read-unopened-terminal-signal-before-the-read") {
    read_unopened_terminal_signal_before_the_read();
  } else if (scenario == "write-stopped-terminal-signal-before-the-write") {
    write_stopped_terminal_signal_before_the_write(
        argc > 2 && std::strcmp(argv[2], "reopened") == 0);
  } else if (scenario == "read-after-another-reader-took-it") {
    read_after_another_reader_took_it(argc > 2 &&
                                      std::strcmp(argv[2], "socket") == 0);
  } else if (scenario == "read-dev-tty-after-a-new-session") {
    read_dev_tty_after_a_new_session();
  } else if (scenario == "descriptors-over-five-reads") {
    descriptors_over_five_reads();
  } else if (scenario == "report-to-full-standard-error") {
    report_to_full_standard_error();
  } else if (scenario == "close-input-after-read") {
    close_input_after_read();
  } else if (scenario == "platform-descriptors") {
    platform_descriptors();
  } else if (scenario == "info-blocks") {
    info_blocks();
  } else if (scenario == "second-signal-during-raise") {
    second_signal_while_ending(true);
  } else if (scenario == "second-signal-during-exit-routine") {
    second_signal_while_ending(false);
  } else if (scenario == "raise-unhandled") {
    raise_unhandled();
  } else if (scenario == "raise-report" && argc > 2) {
    raise_report_without_host_signal(
        static_cast<ULONG>(std::strtoul(argv[2], nullptr, 0)));
  } else {
    std::fprintf(stderr, "platform_child: unknown scenario\n");
    return 64;
  }
  DosExit(EXIT_PROCESS, 0);
}
