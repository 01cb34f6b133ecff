// SPDX-License-Identifier: MIT
// The bounded open on an open that never completes by itself: a FIFO
// without a reader, whose open(2) sleeps as lp's does while another
// program holds the port. The test adopts the opener, to see whether it
// outlives the open.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/drivers/bounded_open.h"
#include "tests/support/left_processes.h"
#include "tests/support/scratch_directory.h"

namespace {

using std::chrono::milliseconds;

class NeverCompletingOpen : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    adopt_orphans(true);
  }
  void TearDown() override {
    // A reader lets an opener that is still waiting finish.
    const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader >= 0) {
      close(reader);
    }
    child_alive_after(milliseconds(2000));
    adopt_orphans(false);
  }

  ScratchDirectory scratch_;
  std::string fifo_ = scratch_.file("held");
};

TEST_F(NeverCompletingOpen, IsEndedAtTheBoundLeavingNoProcess) {
  BoundedOpenResult opened =
      open_within(fifo_, O_WRONLY | O_CLOEXEC, 100, WaitingOpener::end);
  EXPECT_EQ(opened.descriptor, -1);
  EXPECT_EQ(opened.error, ETIMEDOUT);
  EXPECT_FALSE(child_alive_after(milliseconds(2000)));
}

// As in a printer driver's open: the opener waits on, and ends by itself
// once its open returns, closing what it opened.
TEST_F(NeverCompletingOpen, LeftWaitingEndsByItselfOnceItsOpenReturns) {
  BoundedOpenResult opened =
      open_within(fifo_, O_WRONLY | O_CLOEXEC, 100, WaitingOpener::leave);
  EXPECT_EQ(opened.descriptor, -1);
  EXPECT_EQ(opened.error, ETIMEDOUT);
  EXPECT_TRUE(child_alive_after(milliseconds(200)));
  const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(child_alive_after(milliseconds(2000)));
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

// The bounded open of the fixture's FIFO under a limit that leaves `free`
// numbers free; the limit is put back before it returns.
BoundedOpenResult open_leaving_free(const std::string& fifo, int free) {
  rlimit before{};
  EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = limit_leaving_free(free);
  EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  BoundedOpenResult opened =
      open_within(fifo, O_WRONLY | O_CLOEXEC, 100, WaitingOpener::end);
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
  EXPECT_FALSE(child_alive_after(milliseconds(2000)));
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
  BoundedOpenResult opened = open_within(fifo_, O_WRONLY | O_CLOEXEC, 100,
                                         WaitingOpener::end, no_process_handle);
  EXPECT_EQ(opened.descriptor, -1);
  EXPECT_EQ(opened.error, ENOSYS);
  EXPECT_FALSE(child_alive_after(milliseconds(2000)));
}

// Under a limit that leaves this process only its channel's two numbers,
// the handle that would end the opener cannot arrive; the open fails as
// the console's retry with a raised limit expects, and leaves nothing.
TEST_F(NeverCompletingOpen, IsNeverStartedWhenItsHandleFindsNoRoom) {
  BoundedOpenResult opened = open_leaving_free(fifo_, 2);
  EXPECT_EQ(opened.descriptor, -1);
  EXPECT_EQ(opened.error, EMFILE);
  EXPECT_FALSE(child_alive_after(milliseconds(2000)));
}

// A printer driver's opener is never ended, so it needs no handle: on a
// kernel without process descriptors the open still goes ahead.
TEST_F(NeverCompletingOpen, LeftWaitingNeedsNoHandleToOpen) {
  const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  BoundedOpenResult opened =
      open_within(fifo_, O_WRONLY | O_CLOEXEC, 2000, WaitingOpener::leave,
                  no_process_handle);
  EXPECT_GE(opened.descriptor, 0);
  EXPECT_EQ(opened.error, 0);
  if (opened.descriptor >= 0) {
    close(opened.descriptor);
  }
  close(reader);
  EXPECT_FALSE(child_alive_after(milliseconds(2000)));
}

}  // namespace
