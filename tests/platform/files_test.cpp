// SPDX-License-Identifier: MIT
// DosOpen, DosRead, DosWrite, DosSetFilePtr and DosClose on real files,
// named the OS/2 way, and the errors real failures give.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <csignal>
#include <string>

#include "platform/os2.h"
#include "tests/platform/platform_child_run.h"
#include "tests/support/child_run.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr ULONG kReadWrite = OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READWRITE;

std::string os2_name(std::string host_path) {
  std::replace(host_path.begin(), host_path.end(), '/', '\\');
  return host_path;
}

class FileServices : public testing::Test {
 protected:
  std::string name(const std::string& file) const {
    return os2_name(directory_.file(file));
  }
  std::string host(const std::string& file) const {
    return directory_.file(file);
  }

  ScratchDirectory directory_;
};

struct ActionCase {
  const char* name;
  bool exists;
  ULONG flags;
  APIRET rc;
  ULONG action;
  const char* content_after;  // null: the file is not there afterwards

  friend void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }
};

class OpenAction : public FileServices,
                   public testing::WithParamInterface<ActionCase> {};

TEST_P(OpenAction, FollowsTheOpenFlagsAndReportsWhatItDid) {
  const ActionCase& c = GetParam();
  if (c.exists) {
    write_file(host("data"), "old");
  }
  HFILE handle = 77;
  ULONG action = 77;
  APIRET rc = DosOpen(name("data").c_str(), &handle, &action, 0, FILE_NORMAL,
                      c.flags, kReadWrite, nullptr);
  EXPECT_EQ(rc, c.rc);
  if (rc == NO_ERROR) {
    EXPECT_EQ(action, c.action);
    EXPECT_EQ(DosClose(handle), NO_ERROR);
  } else {
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(action, 0u);
  }
  if (c.content_after == nullptr) {
    EXPECT_NE(access(host("data").c_str(), F_OK), 0);
  } else {
    EXPECT_EQ(file_content(host("data")), c.content_after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenAction,
    testing::Values(
        ActionCase{"NewCreateIfNew", false, 0x10, NO_ERROR, FILE_CREATED, ""},
        ActionCase{"NewCreateOrReplace", false, 0x12, NO_ERROR, FILE_CREATED,
                   ""},
        ActionCase{"NewCreateOrOpen", false, 0x11, NO_ERROR, FILE_CREATED, ""},
        ActionCase{"NewOpenOnly", false, 0x01, ERROR_OPEN_FAILED, 0, nullptr},
        ActionCase{"NewReplaceOnly", false, 0x02, ERROR_OPEN_FAILED, 0,
                   nullptr},
        ActionCase{"ExistingOpen", true, 0x01, NO_ERROR, FILE_EXISTED, "old"},
        ActionCase{"ExistingCreateOrOpen", true, 0x11, NO_ERROR, FILE_EXISTED,
                   "old"},
        ActionCase{"ExistingReplace", true, 0x02, NO_ERROR, FILE_TRUNCATED, ""},
        ActionCase{"ExistingCreateOrReplace", true, 0x12, NO_ERROR,
                   FILE_TRUNCATED, ""},
        ActionCase{"ExistingCreateOnly", true, 0x10, ERROR_OPEN_FAILED, 0,
                   "old"},
        ActionCase{"BothActionsFail", true, 0x00, ERROR_INVALID_PARAMETER, 0,
                   "old"},
        ActionCase{"UnknownAction", true, 0x03, ERROR_INVALID_PARAMETER, 0,
                   "old"}),
    RowName{});

TEST_F(FileServices, ReadWriteAndPositionWorkOnOneHandle) {
  HFILE handle = 0;
  ULONG action = 0;
  ASSERT_EQ(DosOpen(name("data").c_str(), &handle, &action, 0, FILE_NORMAL,
                    0x12, kReadWrite, nullptr),
            NO_ERROR);
  ULONG type = 99;
  ULONG attribute = 0;
  EXPECT_EQ(DosQueryHType(handle, &type, &attribute), NO_ERROR);
  EXPECT_EQ(type, HANDTYPE_FILE);
  ULONG actual = 0;
  EXPECT_EQ(DosWrite(handle, "hello", 5, &actual), NO_ERROR);
  EXPECT_EQ(actual, 5u);
  ULONG position = 99;
  EXPECT_EQ(DosSetFilePtr(handle, 0, FILE_BEGIN, &position), NO_ERROR);
  EXPECT_EQ(position, 0u);
  char buffer[16] = {};
  EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, &actual), NO_ERROR);
  EXPECT_EQ(actual, 5u);
  EXPECT_EQ(std::string(buffer, actual), "hello");
  EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, &actual), NO_ERROR);
  EXPECT_EQ(actual, 0u) << "end of file reads nothing";
  EXPECT_EQ(DosSetFilePtr(handle, -2, FILE_END, &position), NO_ERROR);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(DosSetFilePtr(handle, -1, FILE_CURRENT, &position), NO_ERROR);
  EXPECT_EQ(position, 2u);
  EXPECT_EQ(DosRead(handle, buffer, 1, &actual), NO_ERROR);
  EXPECT_EQ(buffer[0], 'l');
  EXPECT_EQ(DosSetFilePtr(handle, -10, FILE_CURRENT, &position),
            ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(DosSetFilePtr(handle, 0, 7, &position), ERROR_INVALID_FUNCTION);
  EXPECT_EQ(DosClose(handle), NO_ERROR);
  EXPECT_EQ(file_content(host("data")), "hello");
  EXPECT_EQ(DosClose(handle), ERROR_INVALID_HANDLE);
}

TEST_F(FileServices, ANewOrReplacedFileGetsTheSizeAsked) {
  HFILE handle = 0;
  ULONG action = 0;
  ASSERT_EQ(DosOpen(name("sized").c_str(), &handle, &action, 10, FILE_NORMAL,
                    0x12, kReadWrite, nullptr),
            NO_ERROR);
  EXPECT_EQ(DosClose(handle), NO_ERROR);
  EXPECT_EQ(file_content(host("sized")), std::string(10, '\0'));
}

TEST_F(FileServices, AccessOfTheOpenModeLimitsTheHandle) {
  write_file(host("data"), "abc");
  HFILE reader = 0;
  HFILE writer = 0;
  ULONG action = 0;
  ASSERT_EQ(DosOpen(name("data").c_str(), &reader, &action, 0, FILE_NORMAL,
                    0x01, OPEN_ACCESS_READONLY, nullptr),
            NO_ERROR);
  ASSERT_EQ(DosOpen(name("data").c_str(), &writer, &action, 0, FILE_NORMAL,
                    0x01, OPEN_ACCESS_WRITEONLY, nullptr),
            NO_ERROR);
  char buffer[4];
  ULONG actual = 99;
  EXPECT_EQ(DosWrite(reader, "x", 1, &actual), ERROR_ACCESS_DENIED);
  EXPECT_EQ(actual, 0u);
  EXPECT_EQ(DosRead(writer, buffer, sizeof buffer, &actual),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosRead(reader, buffer, sizeof buffer, &actual), NO_ERROR);
  EXPECT_EQ(actual, 3u);
  EXPECT_EQ(DosOpen(name("data").c_str(), &writer, &action, 0, FILE_NORMAL,
                    0x01, 0x0003, nullptr),
            ERROR_INVALID_ACCESS);
  EXPECT_EQ(DosClose(reader), NO_ERROR);
}

TEST_F(FileServices, NoInheritMarksTheHandleCloseOnExec) {
  for (ULONG inherit : {0u, 1u}) {
    HFILE handle = 0;
    ULONG action = 0;
    ULONG mode = kReadWrite | (inherit != 0 ? 0 : OPEN_FLAGS_NOINHERIT);
    ASSERT_EQ(DosOpen(name("data").c_str(), &handle, &action, 0, FILE_NORMAL,
                      0x12, mode, nullptr),
              NO_ERROR);
    int flags = fcntl(static_cast<int>(handle), F_GETFD);
    EXPECT_EQ((flags & FD_CLOEXEC) != 0, inherit == 0);
    EXPECT_EQ(DosClose(handle), NO_ERROR);
  }
}

struct FailureCase {
  const char* name;
  const char* file;  // inside the test's directory
  ULONG flags;
  APIRET rc;

  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class OpenFailure : public FileServices,
                    public testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFailure, GivesTheOs2ErrorOfTheHostFailure) {
  std::filesystem::create_directory(host("folder"));
  HFILE handle = 0;
  ULONG action = 0;
  EXPECT_EQ(DosOpen(name(GetParam().file).c_str(), &handle, &action, 0,
                    FILE_NORMAL, GetParam().flags, kReadWrite, nullptr),
            GetParam().rc);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailure,
    testing::Values(
        FailureCase{"MissingFile", "missing", 0x01, ERROR_OPEN_FAILED},
        FailureCase{"MissingDirectory", "nowhere/file", 0x12,
                    ERROR_PATH_NOT_FOUND},
        FailureCase{"MissingDirectoryOpenOnly", "nowhere/file", 0x01,
                    ERROR_PATH_NOT_FOUND},
        FailureCase{"DirectoryItself", "folder", 0x01, ERROR_ACCESS_DENIED}),
    RowName{});

TEST_F(FileServices, ANameLongerThanTheHostAllowsIsOutOfRange) {
  HFILE handle = 0;
  ULONG action = 0;
  EXPECT_EQ(DosOpen(name(std::string(300, 'x')).c_str(), &handle, &action, 0,
                    FILE_NORMAL, 0x12, kReadWrite, nullptr),
            ERROR_FILENAME_EXCED_RANGE);
}

TEST(FileServicesErrors, ABadHandleIsAnInvalidHandleForEveryService) {
  char buffer[4];
  ULONG actual = 0;
  ULONG position = 0;
  EXPECT_EQ(DosRead(999, buffer, sizeof buffer, &actual), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosWrite(999, "x", 1, &actual), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosSetFilePtr(999, 0, FILE_BEGIN, &position), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosClose(999), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosClose(0xFFFFFFFF), ERROR_INVALID_HANDLE);
}

// The trace and the wake pipe are the platform's, whatever number they
// have: every service answers on them as on a handle that is not open, and
// they stay open (the trace goes on), while the port device's handle
// beside them is served by its driver.
TEST(FileServicesErrors, ThePlatformsOwnDescriptorsAreNoHandleOfTheProgram) {
  ScratchDirectory directory;
  const std::string trace = directory.file("trace.txt");
  Outcome child =
      run_child({"platform-descriptors"}, {"PIOPORT_TRACE=" + trace});
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(lines_of(child.output),
            (Lines{"trace 6 6 6 6 6", "wake 6 6 6 6 6", "wake 6 6 6 6 6",
                   "device 0 0 0 132 0"}));
  EXPECT_EQ(lines_of(file_content(trace)).back(), "DosExit action=1 result=0");
}

TEST(FileServicesErrors, APipeCannotBePositionedAndABrokenOneIsAReturnCode) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ULONG position = 0;
  EXPECT_EQ(
      DosSetFilePtr(static_cast<HFILE>(ends[1]), 0, FILE_BEGIN, &position),
      ERROR_SEEK_ON_DEVICE);
  close(ends[0]);
  ULONG actual = 99;
  // The process lives on: the platform ignores SIGPIPE.
  EXPECT_EQ(DosWrite(static_cast<HFILE>(ends[1]), "x", 1, &actual),
            ERROR_BROKEN_PIPE);
  EXPECT_EQ(actual, 0u);
  EXPECT_EQ(DosClose(static_cast<HFILE>(ends[1])), NO_ERROR);
}

TEST(HandleLimit, RisesByTheChangeWithinTheHardLimit) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  LONG change = 64;
  ULONG maximum = 0;
  ASSERT_EQ(DosSetRelMaxFH(&change, &maximum), NO_ERROR);
  rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur,
            std::min<rlim_t>(before.rlim_cur + 64, before.rlim_max));
  EXPECT_EQ(maximum, static_cast<ULONG>(after.rlim_cur));
  change = 0;
  ASSERT_EQ(DosSetRelMaxFH(&change, &maximum), NO_ERROR);
  EXPECT_EQ(maximum, static_cast<ULONG>(after.rlim_cur));
}

// In a child process of its own: lowered as far as it goes, the limit
// stops just above the highest descriptor open.
TEST(HandleLimitDeathTest, LoweredAsFarAsItGoesStopsAboveTheHighestOpen) {
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        const int highest = dup2(STDERR_FILENO, 200);
        for (int number = highest + 1;
             number < static_cast<int>(limit.rlim_cur); ++number) {
          close(number);
        }
        LONG change = -0x7fffffff;
        ULONG maximum = 0;
        APIRET rc = DosSetRelMaxFH(&change, &maximum);
        getrlimit(RLIMIT_NOFILE, &limit);
        bool as_expected = rc == NO_ERROR &&
                           maximum == static_cast<ULONG>(highest) + 1 &&
                           limit.rlim_cur == static_cast<rlim_t>(highest) + 1;
        _exit(as_expected ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// In a child process of its own: its standard input is a pipe's write
// end, which never has anything to read. The read answers at once rather
// than waiting for input that cannot come.
TEST(StandardHandlesDeathTest, ReadOnAWriteOnlyStandardInputAnswersAtOnce) {
  EXPECT_EXIT(
      {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDIN_FILENO) != 0) {
          _exit(2);
        }
        alarm(5);
        char buffer[4];
        ULONG actual = 99;
        APIRET rc = DosRead(0, buffer, sizeof buffer, &actual);
        _exit(rc == ERROR_ACCESS_DENIED && actual == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// In a child process of its own: it lowers its handle limit to the brim.
TEST(HandleLimitDeathTest, TooManyOpenFilesIsCuredByRaisingTheLimit) {
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        // The lowest free descriptor, now taken, is the last one allowed.
        int last = open("/dev/null", O_RDONLY);
        limit.rlim_cur = static_cast<rlim_t>(last) + 1;
        setrlimit(RLIMIT_NOFILE, &limit);
        HFILE handle = 0;
        ULONG action = 0;
        APIRET first = DosOpen("PIOPORT$", &handle, &action, 0, FILE_NORMAL,
                               0x12, 0x20A2, nullptr);
        LONG change = 64;
        ULONG maximum = 0;
        APIRET raised = DosSetRelMaxFH(&change, &maximum);
        APIRET second = DosOpen("PIOPORT$", &handle, &action, 0, FILE_NORMAL,
                                0x12, 0x20A2, nullptr);
        bool as_expected = first == ERROR_TOO_MANY_OPEN_FILES &&
                           raised == NO_ERROR && second == NO_ERROR;
        _exit(as_expected ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// In a child process of its own: it limits the size of its files. The host
// takes the bytes below the limit and then refuses the rest; OS/2 reports
// that as a short write, not a failed one.
TEST(ShortWriteDeathTest, BytesTakenBeforeARefusalAreAShortCount) {
  ScratchDirectory directory;
  const std::string name = os2_name(directory.file("limited"));
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = 4;
        limit.rlim_max = 4;
        setrlimit(RLIMIT_FSIZE, &limit);
        HFILE handle = 0;
        ULONG action = 0;
        ULONG written = 0;
        const bool as_expected =
            DosOpen(name.c_str(), &handle, &action, 0, FILE_NORMAL, 0x12,
                    kReadWrite, nullptr) == NO_ERROR &&
            DosWrite(handle, "0123456789", 10, &written) == NO_ERROR &&
            written == 4 && DosWrite(handle, "x", 1, &written) != NO_ERROR &&
            written == 0;
        _exit(as_expected ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// In a child process of its own: it closes its standard handles. Their
// numbers stay the standard handles': requests on them fail, and no open
// hands them out again.
TEST(StandardHandlesDeathTest, AClosedStandardHandleIsNeverHandedOutAgain) {
  EXPECT_EXIT(
      {
        bool as_expected = DosClose(0) == NO_ERROR && DosClose(1) == NO_ERROR;
        ULONG count = 0;
        char byte = 'x';
        as_expected = as_expected &&
                      DosRead(0, &byte, 1, &count) == ERROR_INVALID_HANDLE &&
                      DosWrite(1, &byte, 1, &count) == ERROR_INVALID_HANDLE &&
                      DosClose(1) == ERROR_INVALID_HANDLE;
        for (const char* name : {"PIOPORT$", "/dev/null"}) {
          HFILE handle = 0;
          ULONG action = 0;
          as_expected = as_expected &&
                        DosOpen(name, &handle, &action, 0, FILE_NORMAL, 0x01,
                                OPEN_ACCESS_READWRITE, nullptr) == NO_ERROR &&
                        handle > 2;
        }
        _exit(as_expected ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
