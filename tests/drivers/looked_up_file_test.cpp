// SPDX-License-Identifier: MIT
// A device path looked up once (looked_up_file.h): what the lookup found is
// what opens, with /proc and without it, and what the line that refuses a
// file that is no character device calls it.
#include "platform/drivers/looked_up_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"

namespace {

// The file found is the file opened, whatever the name leads to by then:
// here a link flipped from a FIFO to a regular file in between.
TEST(LookedUpFileOpen, OpensWhatTheLookupFoundNotWhatTheNameNowNames) {
  ScratchDirectory scratch;
  const std::string fifo = scratch.file("fifo");
  const std::string link = scratch.file("port");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(write_file(scratch.file("plain"), "x"));
  ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const LookedUpFile file(link);
  ASSERT_EQ(file.error(), 0);
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink(scratch.file("plain").c_str(), link.c_str()), 0);
  const int opened = file.open(O_WRONLY | O_CLOEXEC);
  ASSERT_GE(opened, 0);
  struct stat status {};
  EXPECT_EQ(fstat(opened, &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  close(opened);
  close(reader);
}

// What a child that runs without /proc answers besides a host error.
constexpr int kOpenedTheFileFound = 0;
constexpr int kOpenedAnotherFile = 1;
constexpr int kProcStaysInSight = 200;

// Hides /proc from this process, as a chroot or a sandbox leaves it: a
// file system of its own over /proc, in a mount namespace of its own (one
// of the user's own where the process may not make one by itself).
bool hide_proc() {
  if (unshare(CLONE_NEWNS) != 0) {
    const std::string user =
        std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1";
    const std::string group =
        std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1";
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        !write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", user) ||
        !write_file("/proc/self/gid_map", group)) {
      return false;
    }
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", "/proc", "tmpfs", 0, nullptr) == 0 &&
         access("/proc/self/fd", F_OK) != 0;
}

struct SwapRow {
  std::string name;
  // What the name leads to once looked up; null: the file found.
  const char* swapped_for;
  // kOpenedTheFileFound, or the host error of the open.
  int answer;
};

void PrintTo(const SwapRow& row, std::ostream* out) { *out << row.name; }

class LookedUpFileOpenWithoutProc : public testing::TestWithParam<SwapRow> {};

// With no /proc only the name is left to open by, so what it opens is
// checked to be the file that the lookup found, on the same file system
// or another.
TEST_P(LookedUpFileOpenWithoutProc, OpensOnlyTheFileThatTheLookupFound) {
  const SwapRow& row = GetParam();
  ScratchDirectory scratch;
  const std::string found = scratch.file("found");
  const std::string other = scratch.file("other");
  const std::string link = scratch.file("port");
  ASSERT_TRUE(write_file(found, "found"));
  ASSERT_TRUE(write_file(other, "other"));
  ASSERT_EQ(symlink(found.c_str(), link.c_str()), 0);
  // A name of the scratch directory, or a path of its own.
  const std::string swapped_for =
      row.swapped_for == nullptr ? "" : scratch.file(row.swapped_for);
  struct stat found_status {};
  ASSERT_EQ(stat(found.c_str(), &found_status), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (!hide_proc()) {
      _exit(kProcStaysInSight);
    }
    const LookedUpFile file(link);
    if (!swapped_for.empty() &&
        (unlink(link.c_str()) != 0 ||
         symlink(swapped_for.c_str(), link.c_str()) != 0)) {
      _exit(kProcStaysInSight);
    }
    const int opened = file.open(O_RDONLY | O_CLOEXEC);
    if (opened < 0) {
      _exit(errno);
    }
    struct stat status {};
    _exit(fstat(opened, &status) == 0 && status.st_ino == found_status.st_ino &&
                  status.st_dev == found_status.st_dev
              ? kOpenedTheFileFound
              : kOpenedAnotherFile);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kProcStaysInSight) {
    GTEST_SKIP() << "this process cannot hide /proc from a child";
  }
  EXPECT_EQ(WEXITSTATUS(status), row.answer);
}

INSTANTIATE_TEST_SUITE_P(
    , LookedUpFileOpenWithoutProc,
    testing::Values(SwapRow{"Unchanged", nullptr, kOpenedTheFileFound},
                    SwapRow{"SwappedOnTheSameFileSystem", "other",
                            kChangedWhileOpening},
                    SwapRow{"SwappedOntoAnotherFileSystem", "/dev/null",
                            kChangedWhileOpening}),
    RowName());

struct KindRow {
  std::string name;
  unsigned mode;
  // Null for a character device.
  const char* what;
};

void PrintTo(const KindRow& row, std::ostream* out) { *out << row.name; }

class NotACharacterDevice : public testing::TestWithParam<KindRow> {};

TEST_P(NotACharacterDevice, SaysWhatTheFileIsInstead) {
  const char* what = not_a_character_device(GetParam().mode);
  if (GetParam().what == nullptr) {
    EXPECT_EQ(what, nullptr);
    return;
  }
  ASSERT_NE(what, nullptr);
  EXPECT_STREQ(what, GetParam().what);
}

INSTANTIATE_TEST_SUITE_P(
    , NotACharacterDevice,
    testing::Values(
        KindRow{"CharacterDevice", S_IFCHR | 0660, nullptr},
        KindRow{"BlockDevice", S_IFBLK | 0660,
                "is a block device, not a character device"},
        KindRow{"Fifo", S_IFIFO | 0600, "is a FIFO, not a character device"},
        KindRow{"RegularFile", S_IFREG | 0644,
                "is a regular file, not a character device"},
        KindRow{"Directory", S_IFDIR | 0755,
                "is a directory, not a character device"},
        KindRow{"Socket", S_IFSOCK | 0755,
                "is a socket, not a character device"},
        // A kind that no lookup that follows links meets.
        KindRow{"SymbolicLink", S_IFLNK | 0777, "is not a character device"}),
    RowName());

}  // namespace
