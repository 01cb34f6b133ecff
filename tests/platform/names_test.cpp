// SPDX-License-Identifier: MIT
// Name expansion: lexical, from the current directory, with backslashes;
// device names give the device's full name.
#include "platform/linux/host.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os2.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_directory.h"

namespace {

struct LexicalCase {
  const char* name;
  const char* path;
  const char* directory;
  const char* expected;

  friend void PrintTo(const LexicalCase& c, std::ostream* os) {
    *os << c.path << " in " << c.directory;
  }
};

class AbsoluteName : public testing::TestWithParam<LexicalCase> {};

TEST_P(AbsoluteName, IsMadeFromTheTextAlone) {
  EXPECT_EQ(absolute_name(GetParam().path, GetParam().directory),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    , AbsoluteName,
    testing::Values(
        LexicalCase{"RelativeFile", "a", "/w", "/w/a"},
        LexicalCase{"RelativePathInASubdirectory", "a/b.txt", "/w/x",
                    "/w/x/a/b.txt"},
        LexicalCase{"DotsAndDoubleSlashesGo", "./a//b/", "/w", "/w/a/b"},
        LexicalCase{"DotDotLeavesItsDirectory", "a/../b", "/w", "/w/b"},
        LexicalCase{"DotDotLeavesTheCurrentDirectory", "../b", "/w/x", "/w/b"},
        LexicalCase{"DotDotStopsAtTheRoot", "../../..", "/w", "/"},
        LexicalCase{"AbsolutePathKeepsItsRoot", "/x/./y", "/w", "/x/y"},
        LexicalCase{"DotAtTheRootIsTheRoot", ".", "/", "/"}),
    RowName{});

class QueryFullName : public testing::Test {
 protected:
  void SetUp() override {
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(chdir(directory_.path.c_str()), 0);
    // The directory as the host names it, links resolved, as getcwd does.
    char resolved[PATH_MAX];
    ASSERT_NE(getcwd(resolved, sizeof resolved), nullptr);
    expected_prefix_ = resolved;
    std::replace(expected_prefix_.begin(), expected_prefix_.end(), '/', '\\');
  }
  void TearDown() override { ASSERT_EQ(chdir(previous_.c_str()), 0); }

  APIRET query(const char* name, ULONG size = CCHMAXPATH) {
    std::memset(buffer_, 'z', sizeof buffer_);
    return DosQueryPathInfo(name, FIL_QUERYFULLNAME, buffer_, size);
  }

  ScratchDirectory directory_;
  std::string previous_;
  std::string expected_prefix_;
  char buffer_[CCHMAXPATH + 8];
};

TEST_F(QueryFullName, OfAFileIsAbsoluteWithBackslashesWhetherOrNotItExists) {
  ASSERT_EQ(query("sub\\new file.txt"), NO_ERROR);
  EXPECT_EQ(std::string(buffer_), expected_prefix_ + "\\sub\\new file.txt");
  ASSERT_EQ(query("sub/../PIOPORT$.txt"), NO_ERROR);
  EXPECT_EQ(std::string(buffer_), expected_prefix_ + "\\PIOPORT$.txt");
  ASSERT_EQ(query("\\etc\\..\\tmp"), NO_ERROR);
  EXPECT_EQ(std::string(buffer_), "\\tmp");
}

TEST_F(QueryFullName, OfThePortDeviceIsTheDeviceNameEvenWithAFileBesideIt) {
  write_file(directory_.file("PIOPORT$"), "a file of the device's name");
  for (const char* name : {"PIOPORT$", "pioport$", "\\DEV\\PIOPORT$",
                           "\\dev\\PioPort$", "/dev/PIOPORT$"}) {
    ASSERT_EQ(query(name), NO_ERROR) << name;
    EXPECT_STREQ(buffer_, "\\DEV\\PIOPORT$") << name;
  }
  HFILE handle = 0;
  ULONG action = 0;
  ASSERT_EQ(DosOpen("PIOPORT$", &handle, &action, 0, FILE_NORMAL, 0x12, 0x20A2,
                    nullptr),
            NO_ERROR);
  ULONG type = 0;
  ULONG attribute = 0;
  EXPECT_EQ(DosQueryHType(handle, &type, &attribute), NO_ERROR);
  EXPECT_EQ(type, HANDTYPE_DEVICE);
  EXPECT_EQ(DosClose(handle), NO_ERROR);
  EXPECT_EQ(file_content(directory_.file("PIOPORT$")),
            "a file of the device's name");
}

TEST_F(QueryFullName, ThatDoesNotFitTheBufferOverflowsIt) {
  std::size_t length = expected_prefix_.size() + std::strlen("\\abc");
  EXPECT_EQ(query("abc", static_cast<ULONG>(length)), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(query("abc", static_cast<ULONG>(length + 1)), NO_ERROR);
  EXPECT_EQ(buffer_[length], '\0');
  EXPECT_EQ(buffer_[length + 1], 'z') << "written beyond the name";
}

TEST_F(QueryFullName, AtAnyOtherLevelIsAnInvalidLevel) {
  EXPECT_EQ(DosQueryPathInfo("abc", 1, buffer_, sizeof buffer_),
            ERROR_INVALID_LEVEL);
}

}  // namespace
