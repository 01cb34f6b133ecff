// SPDX-License-Identifier: MIT
#include "platform/drivers/bounded_open.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <new>
#include <string>

#include "platform/drivers/deadline.h"

namespace {

// Shared by the caller and the opening thread; whichever lets go of it last
// frees it, and closes a descriptor that nobody took.
struct OpenAttempt {
  std::string path;
  int flags = 0;
  std::atomic<int> descriptor{-1};
  std::atomic<int> error{0};
  // The thread writes one byte here when the open has returned.
  int done[2] = {-1, -1};
  std::atomic<int> holders{2};
};

void let_go(OpenAttempt* attempt) {
  if (attempt->holders.fetch_sub(1) != 1) {
    return;
  }
  int left = attempt->descriptor.exchange(-1);
  if (left >= 0) {
    ::close(left);
  }
  ::close(attempt->done[0]);
  ::close(attempt->done[1]);
  delete attempt;
}

void* run_open(void* argument) {
  auto* attempt = static_cast<OpenAttempt*>(argument);
  int opened = ::open(attempt->path.c_str(), attempt->flags);
  attempt->error.store(opened < 0 ? errno : 0);
  attempt->descriptor.store(opened);
  char note = 1;
  ssize_t ignored = ::write(attempt->done[1], &note, 1);
  (void)ignored;
  let_go(attempt);
  return nullptr;
}

// Starts the thread with every signal blocked, so that Ctrl+C and the like
// keep going to the console's own thread.
int start_detached(OpenAttempt* attempt) {
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) {
    return error;
  }
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread{};
  error = pthread_create(&thread, &attributes, run_open, attempt);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
  return error;
}

// True when the thread said that the open returned before the deadline.
bool wait_until_done(int done, const Deadline& deadline) {
  for (;;) {
    pollfd ready{done, POLLIN, 0};
    int count = poll(&ready, 1, deadline.remaining_milliseconds());
    if (count > 0) {
      return true;
    }
    // A signal ends the poll early; the console holds it back, so wait on.
    if (count == 0 || errno != EINTR || deadline.passed()) {
      return false;
    }
  }
}

}  // namespace

BoundedOpenResult open_within(const std::string& path, int flags,
                              int milliseconds) {
  Deadline deadline(milliseconds);
  auto* attempt = new (std::nothrow) OpenAttempt;
  if (attempt == nullptr) {
    return {-1, ENOMEM};
  }
  attempt->path = path;
  attempt->flags = flags;
  if (pipe2(attempt->done, O_CLOEXEC) != 0) {
    int error = errno;
    delete attempt;
    return {-1, error};
  }
  int error = start_detached(attempt);
  if (error != 0) {
    attempt->holders.store(1);
    let_go(attempt);
    return {-1, error};
  }
  if (!wait_until_done(attempt->done[0], deadline)) {
    let_go(attempt);
    return {-1, ETIMEDOUT};
  }
  BoundedOpenResult result{attempt->descriptor.exchange(-1),
                           attempt->error.load()};
  let_go(attempt);
  return result;
}
