// SPDX-License-Identifier: MIT
// The bounded open on an open that never completes by itself: a FIFO
// without a reader, whose open(2) sleeps as lp's does while another
// program holds the port. The test adopts the opener, to see whether it
// outlives the open.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <utility>

#include "platform/drivers/bounded_open.h"
#include "platform/drivers/looked_up_file.h"
#include "platform/os2.h"
#include "tests/support/left_processes.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/system_call_failure.h"

namespace {

using std::chrono::milliseconds;

BoundedOpenResult open_path_within(const std::string& path, int bound,
                                   WaitingOpener at_bound,
                                   const BoundedOpenSeam& seam = {}) {
  const LookedUpFile file(path);
  return open_within(file, O_WRONLY | O_CLOEXEC, bound, at_bound, seam);
}

class NeverCompletingOpen : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    adopt_orphans(true);
    descriptors_ = open_descriptors();
  }
  void TearDown() override {
    // Every path of the open closes what it made: the opener's process
    // descriptor, the channel and the file's handle.
    EXPECT_EQ(open_descriptors(), descriptors_);
    // A reader lets an opener that is still waiting finish.
    const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader >= 0) {
      close(reader);
    }
    child_alive_after(kEndingGrace);
    adopt_orphans(false);
  }

  ScratchDirectory scratch_;
  std::string fifo_ = scratch_.file("held");
  int descriptors_ = 0;
};

TEST_F(NeverCompletingOpen, IsEndedAtTheBoundLeavingNoProcess) {
  BoundedOpenResult opened = open_path_within(fifo_, 100, WaitingOpener::end);
  EXPECT_EQ(opened.descriptor, -1);
  EXPECT_EQ(opened.error, ETIMEDOUT);
  EXPECT_TRUE(opened.waiting_in_open);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
}

// As in a printer driver's open: the opener waits on, and ends by itself
// once its open returns, closing what it opened.
TEST_F(NeverCompletingOpen, LeftWaitingEndsByItselfOnceItsOpenReturns) {
  BoundedOpenResult opened = open_path_within(fifo_, 100, WaitingOpener::leave);
  EXPECT_EQ(opened.descriptor, -1);
  EXPECT_EQ(opened.error, ETIMEDOUT);
  EXPECT_TRUE(child_alive_after(milliseconds(200)));
  const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
  // The opener's end closed the FIFO's only writer.
  char byte = 0;
  EXPECT_EQ(read(reader, &byte, 1), 0);
  close(reader);
}

// The lowest descriptor limit under which exactly `free` numbers are free.
rlim_t limit_leaving_free(int free) {
  int number = 0;
  for (;; ++number) {
    if (fcntl(number, F_GETFD) == -1 && --free == 0) {
      return static_cast<rlim_t>(number) + 1;
    }
  }
}

// The bounded open of the fixture's FIFO, looked up first, under a limit
// that leaves `free` numbers free; the limit is put back before it returns.
BoundedOpenResult open_leaving_free(const std::string& fifo, int free) {
  const LookedUpFile file(fifo);
  rlimit before{};
  EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = limit_leaving_free(free);
  EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  BoundedOpenResult opened =
      open_within(file, O_WRONLY | O_CLOEXEC, 100, WaitingOpener::end);
  EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  return opened;
}

// Under a limit that leaves this process three free numbers, two of them
// for its channel to the opener, the opener is still ended at the bound:
// the process that starts it keeps none of the caller's descriptors, so it
// has room for its gate and for the handle that ends the opener.
TEST_F(NeverCompletingOpen, IsEndedAtTheBoundUnderALowDescriptorLimit) {
  BoundedOpenResult opened = open_leaving_free(fifo_, 3);
  EXPECT_EQ(opened.descriptor, -1);
  EXPECT_EQ(opened.error, ETIMEDOUT);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
}

// As on a kernel without process descriptors. Runs in a fork: errno and a
// return only.
int no_process_handle(pid_t /*process*/) {
  errno = ENOSYS;
  return -1;
}

// Without a handle to end it at the bound, the opener never opens: the
// open fails with the reason, and nothing is left waiting in the FIFO.
TEST_F(NeverCompletingOpen, IsNeverStartedWhenItCouldNotBeEndedAtTheBound) {
  BoundedOpenResult opened = open_path_within(
      fifo_, 100, WaitingOpener::end, {.process_handle = no_process_handle});
  EXPECT_EQ(opened.descriptor, -1);
  EXPECT_EQ(opened.error, ENOSYS);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
}

// Under a limit that leaves this process only its channel's two numbers,
// the handle that would end the opener cannot arrive; the open fails as
// the console's retry with a raised limit expects, and leaves nothing.
TEST_F(NeverCompletingOpen, IsNeverStartedWhenItsHandleFindsNoRoom) {
  BoundedOpenResult opened = open_leaving_free(fifo_, 2);
  EXPECT_EQ(opened.descriptor, -1);
  EXPECT_EQ(opened.error, EMFILE);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
}

// A printer driver's opener is never ended, so it needs no handle: on a
// kernel without process descriptors the open still goes ahead.
TEST_F(NeverCompletingOpen, LeftWaitingNeedsNoHandleToOpen) {
  const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  BoundedOpenResult opened = open_path_within(
      fifo_, 2000, WaitingOpener::leave, {.process_handle = no_process_handle});
  EXPECT_GE(opened.descriptor, 0);
  EXPECT_EQ(opened.error, 0);
  if (opened.descriptor >= 0) {
    close(opened.descriptor);
  }
  close(reader);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
}

// Runs `open` in a child process of its own once `install` has put its
// filter in place there; answers the child's exit status, `open`'s own
// answer.
template <typename Install, typename Open>
int under_filter(Install install, Open open) {
  const pid_t child = fork();
  if (child == 0) {
    _exit(install() ? open() : 99);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// `open` in a child process of its own in which `call` fails with `error`.
template <typename Open>
int with_call_failing(const char* call, int error, Open open) {
  return under_filter(
      [&] { return fail_system_call(system_call_number(call), error); }, open);
}

// The limit on descriptors of the row that puts one just below it.
constexpr int kLowDescriptorLimit = 256;

// Lowers this process's descriptor limit and moves `descriptor` to the
// number just below it: the number it is at then, -1 when that failed.
int move_just_below_a_low_limit(int descriptor) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return -1;
  }
  limit.rlim_cur = kLowDescriptorLimit;
  const int moved = dup2(descriptor, kLowDescriptorLimit - 1);
  close(descriptor);
  return setrlimit(RLIMIT_NOFILE, &limit) == 0 ? moved : -1;
}

// Where close_range is missing or refused (an old kernel, a container's
// filter), the opener left waiting still holds nothing of the caller's:
// here the write end of a pipe, at the number it was opened at or just
// below the limit (the last that is closed one by one), whose reader sees
// the end as soon as the caller has gone, while the opener waits on.
TEST_F(NeverCompletingOpen,
       LeftWaitingHoldsNothingOfTheCallerWithoutCloseRange) {
  for (const auto& [error, below_the_limit] :
       {std::pair{ENOSYS, false}, std::pair{EPERM, false},
        std::pair{ENOSYS, true}, std::pair{EPERM, true}}) {
    SCOPED_TRACE(testing::Message()
                 << error << (below_the_limit ? ", just below the limit" : ""));
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    const int write_end = pipe_ends[1];
    const int status = with_call_failing("close_range", error, [&] {
      const int held =
          below_the_limit ? move_just_below_a_low_limit(write_end) : write_end;
      if (held < 0) {
        return 2;
      }
      const BoundedOpenResult opened =
          open_path_within(fifo_, 100, WaitingOpener::leave);
      close(held);
      return opened.error == ETIMEDOUT ? 0 : 1;
    });
    close(pipe_ends[1]);
    EXPECT_EQ(status, 0);
    pollfd ended{pipe_ends[0], POLLIN, 0};
    EXPECT_EQ(poll(&ended, 1, static_cast<int>(kEndingGrace.count())), 1)
        << "the opener holds the pipe";
    EXPECT_NE(ended.revents & POLLHUP, 0);
    close(pipe_ends[0]);
    EXPECT_TRUE(child_alive_after(milliseconds(100)));
    const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_FALSE(child_alive_after(kEndingGrace));
    close(reader);
  }
}

// Where the signal that would end it is refused, the opener never opens:
// the open fails with that reason, and nothing is left waiting.
TEST_F(NeverCompletingOpen, IsNeverStartedWhenItsEndWouldBeRefused) {
  const int status = with_call_failing("pidfd_send_signal", EPERM, [&] {
    return open_path_within(fifo_, 100, WaitingOpener::end).error;
  });
  EXPECT_EQ(status, EPERM);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
}

// Where only the SIGKILL at the bound is refused (a filter that lets the
// question whether it would be allowed through), the open says so rather
// than that the time ran out; the opener waits on in the FIFO until the
// fixture's reader comes.
TEST_F(NeverCompletingOpen, IsToldTheRefusalOfItsEndAtTheBound) {
  const int status = under_filter(
      [] {
        return fail_system_call_with(system_call_number("pidfd_send_signal"), 1,
                                     SIGKILL, EPERM);
      },
      [&] { return open_path_within(fifo_, 100, WaitingOpener::end).error; });
  EXPECT_EQ(status, EPERM);
}

ULONG dismiss_signals(PEXCEPTIONREPORTRECORD report,
                      PEXCEPTIONREGISTRATIONRECORD /*registration*/,
                      PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  return report->ExceptionNum == XCPT_SIGNAL ? XCPT_CONTINUE_EXECUTION
                                             : XCPT_CONTINUE_SEARCH;
}

// A focus signal that the console's chain dismisses, as its guard does,
// right before the opener is told to open.
void focus_signal_before_go(const Deadline& /*start*/) { raise(SIGTERM); }

// The child between, slow to end: it sends the console a focus signal and
// lives on, starting no opener, until the console has gone.
void signal_and_outlive_the_console() {
  const pid_t console = getppid();
  kill(console, SIGTERM);
  while (getppid() == console) {
    usleep(1000);
  }
  _exit(0);
}

// Runs the open in a child process of its own that takes the focus
// signals, with a focus signal where the seam sends it (by default just
// before the opener opens); answers 0 when the open gave up for it
// (EINTR), long before its bound, and 97 when it had not ended within the
// grace.
int open_with_focus_signal(const std::string& fifo, WaitingOpener at_bound,
                           BoundedOpenSeam seam = {
                               .before_go = focus_signal_before_go}) {
  const pid_t child = fork();
  if (child == 0) {
    ULONG times = 0;
    DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
    EXCEPTIONREGISTRATIONRECORD dismissing{nullptr, dismiss_signals};
    DosSetExceptionHandler(&dismissing);
    const BoundedOpenResult opened =
        open_path_within(fifo, 60000, at_bound, seam);
    _exit(opened.descriptor == -1 && opened.error == EINTR ? 0 : 1);
  }
  const auto give_up = std::chrono::steady_clock::now() + kEndingGrace;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < give_up) {
    usleep(2000);
  }
  if (ended != child) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return 97;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// A focus signal while the open waits ends the wait at once (at the bound
// the error would be ETIMEDOUT), and the opener goes as at the bound:
// ended, or in a printer driver's open left to end by itself.
TEST_F(NeverCompletingOpen, IsEndedAtOnceByAFocusSignal) {
  EXPECT_EQ(open_with_focus_signal(fifo_, WaitingOpener::end), 0);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
}

// The wait for the child between's end is one a focus signal ends too: a
// child between that does not end holds the open no longer than the
// signal.
TEST_F(NeverCompletingOpen, WaitForTheChildBetweenIsEndedByAFocusSignal) {
  EXPECT_EQ(open_with_focus_signal(
                fifo_, WaitingOpener::end,
                {.in_child_between = signal_and_outlive_the_console}),
            0);
}

TEST_F(NeverCompletingOpen, LeftWaitingAsAtTheBoundByAFocusSignal) {
  EXPECT_EQ(open_with_focus_signal(fifo_, WaitingOpener::leave), 0);
  EXPECT_TRUE(child_alive_after(milliseconds(200)));
  const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
  close(reader);
}

// Waits until the opener's start is overdue, as a fork on a starved
// processor may.
void start_past_its_deadline(const Deadline& start) {
  while (!start.passed()) {
    const int left = start.remaining_milliseconds();
    timespec pause{left / 1000, (left % 1000) * 1000L * 1000L};
    nanosleep(&pause, nullptr);
  }
}

// An opener that started too late is never told to open, so it never
// comes to wait in the FIFO, where it would stay until a reader came.
TEST_F(NeverCompletingOpen, StartedTooLateIsNeverToldToOpen) {
  BoundedOpenResult opened = open_path_within(
      fifo_, 100, WaitingOpener::leave, {.before_go = start_past_its_deadline});
  EXPECT_EQ(opened.descriptor, -1);
  EXPECT_EQ(opened.error, ETIMEDOUT);
  EXPECT_FALSE(opened.waiting_in_open);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
}

// The FIFO of the row below and its reader, for a call that takes no
// context.
std::string late_reader_fifo;
int late_reader = -1;

// Ready to run at the bound, as an opener on a starved processor is; a
// reader comes meanwhile, so the open completes once the opener runs.
bool ready_to_run_as_a_reader_comes(pid_t /*process*/) {
  if (late_reader < 0) {
    late_reader = open(late_reader_fifo.c_str(), O_RDONLY | O_NONBLOCK);
  }
  return false;
}

// An opener silent at the bound but not asleep is no busy device: it is
// looked at again until its open answers.
TEST_F(NeverCompletingOpen, ReadyToRunAtTheBoundIsWaitedFor) {
  late_reader_fifo = fifo_;
  BoundedOpenResult opened =
      open_path_within(fifo_, 100, WaitingOpener::end,
                       {.opener_asleep = ready_to_run_as_a_reader_comes});
  EXPECT_GE(opened.descriptor, 0);
  EXPECT_EQ(opened.error, 0);
  if (opened.descriptor >= 0) {
    close(opened.descriptor);
  }
  if (late_reader >= 0) {
    close(late_reader);
    late_reader = -1;
  }
  EXPECT_FALSE(child_alive_after(kEndingGrace));
}

// An opener slow to end after it has sent what it opened, as on a busy
// processor.
void slow_to_end() {
  timespec pause{0, 300 * 1000 * 1000};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

// Once the open has returned, the caller's descriptor is the only one on
// the file: its close is the file's last, as a printer needs to be opened
// again at once (lp refuses a second open as busy). Here the FIFO's reader
// sees the end as soon as the caller closes the only writer left.
TEST_F(NeverCompletingOpen, LeavesTheCallersDescriptorTheOnlyOne) {
  const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  BoundedOpenResult opened = open_path_within(fifo_, 100, WaitingOpener::end,
                                              {.after_send = slow_to_end});
  ASSERT_GE(opened.descriptor, 0);
  close(opened.descriptor);
  pollfd ended{reader, POLLIN, 0};
  EXPECT_EQ(poll(&ended, 1, 0), 1);
  EXPECT_NE(ended.revents & POLLHUP, 0);
  close(reader);
  EXPECT_FALSE(child_alive_after(kEndingGrace));
}

// What a process of the row below is doing when it is looked at.
enum class Doing { spinning, stopped, ended, gone };

struct ProcessRow {
  std::string name;
  // Its command name, which /proc shows in parentheses before the state.
  const char* command_name;
  Doing doing;
  bool asleep;
};

void PrintTo(const ProcessRow& row, std::ostream* out) { *out << row.name; }

class ProcessAsleep : public testing::TestWithParam<ProcessRow> {};

// The check that the open makes of an opener silent at the bound, on
// processes of the test's own, each known to be in its state when looked
// at: only one ready to run is awake, whatever its name says.
TEST_P(ProcessAsleep, IsAnyProcessThatIsNotReadyToRun) {
  const ProcessRow& row = GetParam();
  // A spinning child says when it has its name: from then on it is ready
  // to run, or running, whenever it is looked at.
  int named[2];
  ASSERT_EQ(pipe2(named, O_CLOEXEC), 0);
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_NAME, row.command_name);
    if (row.doing == Doing::spinning) {
      if (write(named[1], "n", 1) != 1) {
        _exit(1);
      }
      volatile unsigned long spins = 0;
      for (;;) {
        spins = spins + 1;
      }
    }
    if (row.doing == Doing::stopped) {
      raise(SIGSTOP);
    }
    _exit(0);
  }
  ASSERT_GT(child, 0);
  close(named[1]);
  int status = 0;
  siginfo_t ended{};
  char name_set = 0;
  if (row.doing == Doing::spinning) {
    ASSERT_EQ(read(named[0], &name_set, 1), 1);
  } else if (row.doing == Doing::stopped) {
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
  } else if (row.doing == Doing::ended) {
    ASSERT_EQ(
        waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);
  } else if (row.doing == Doing::gone) {
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
  close(named[0]);
  EXPECT_EQ(process_asleep(child), row.asleep);
  if (row.doing != Doing::gone) {
    kill(child, SIGKILL);
    EXPECT_EQ(waitpid(child, &status, 0), child);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ProcessAsleep,
    testing::Values(
        ProcessRow{"ReadyToRun", "spinning", Doing::spinning, false},
        ProcessRow{"ReadyToRunNamedAsIfAsleep", "x) S (y", Doing::spinning,
                   false},
        ProcessRow{"Stopped", "stopped", Doing::stopped, true},
        ProcessRow{"StoppedNamedAsIfReadyToRun", "x) R (y", Doing::stopped,
                   true},
        ProcessRow{"EndedAndNotYetReaped", "ended", Doing::ended, true},
        // No /proc entry to tell.
        ProcessRow{"Gone", "gone", Doing::gone, true}),
    RowName());

// A process descriptor that comes only after the bound has passed, as on
// a starved processor: the bound is the open's own, so an open that
// completes at once still succeeds.
int slow_process_handle(pid_t process) {
  timespec pause{0, 300 * 1000 * 1000};
  while (nanosleep(&pause, &pause) != 0) {
  }
  return static_cast<int>(syscall(SYS_pidfd_open, process, 0));
}

TEST(SlowlyStartedOpen, IsNoBusyDevice) {
  const LookedUpFile file("/dev/null");
  BoundedOpenResult opened =
      open_within(file, O_WRONLY | O_CLOEXEC, 100, WaitingOpener::end,
                  {.process_handle = slow_process_handle});
  EXPECT_GE(opened.descriptor, 0);
  EXPECT_EQ(opened.error, 0);
  if (opened.descriptor >= 0) {
    close(opened.descriptor);
  }
}

}  // namespace
