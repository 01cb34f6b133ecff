// SPDX-License-Identifier: MIT
// DosQueryHType on real host objects.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "tests/support/scratch_directory.h"

namespace {

// Opens the object; returns its descriptor and the descriptors to close.
using Opener = std::function<int(const ScratchDirectory&, std::vector<int>*)>;

struct TypeCase {
  const char* what;
  Opener open;
  ULONG expected;

  friend void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.what; }
};

int regular_file(const ScratchDirectory& directory, std::vector<int>* all) {
  int descriptor =
      open(directory.file("data").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  all->push_back(descriptor);
  return descriptor;
}

int pipe_end(const ScratchDirectory&, std::vector<int>* all) {
  int ends[2] = {-1, -1};
  EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
  all->insert(all->end(), {ends[0], ends[1]});
  return ends[0];
}

int socket_end(const ScratchDirectory&, std::vector<int>* all) {
  int ends[2] = {-1, -1};
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  all->insert(all->end(), {ends[0], ends[1]});
  return ends[1];
}

int pseudo_terminal(const ScratchDirectory&, std::vector<int>* all) {
  int descriptor = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  all->push_back(descriptor);
  return descriptor;
}

int null_device(const ScratchDirectory&, std::vector<int>* all) {
  int descriptor = open("/dev/null", O_RDWR | O_CLOEXEC);
  all->push_back(descriptor);
  return descriptor;
}

int directory_itself(const ScratchDirectory& directory, std::vector<int>* all) {
  int descriptor = open(directory.path.c_str(), O_RDONLY | O_CLOEXEC);
  all->push_back(descriptor);
  return descriptor;
}

class HandleType : public testing::TestWithParam<TypeCase> {};

TEST_P(HandleType, IsTheKindOfObjectTheHandleIsOpenOn) {
  ScratchDirectory directory;
  std::vector<int> descriptors;
  int descriptor = GetParam().open(directory, &descriptors);
  if (descriptor < 0) {
    for (int each : descriptors) {
      close(each);
    }
    GTEST_SKIP() << "this host cannot make " << GetParam().what;
  }
  ULONG type = 99;
  ULONG attribute = 99;
  EXPECT_EQ(DosQueryHType(static_cast<HFILE>(descriptor), &type, &attribute),
            NO_ERROR);
  EXPECT_EQ(type, GetParam().expected);
  EXPECT_EQ(attribute, 0u);
  for (int each : descriptors) {
    close(each);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandleType,
    testing::Values(TypeCase{"a regular file", regular_file, HANDTYPE_FILE},
                    TypeCase{"a pipe", pipe_end, HANDTYPE_PIPE},
                    TypeCase{"a socket", socket_end, HANDTYPE_PIPE},
                    TypeCase{"a pseudo-terminal", pseudo_terminal,
                             HANDTYPE_DEVICE},
                    TypeCase{"/dev/null", null_device, HANDTYPE_DEVICE},
                    TypeCase{"a directory", directory_itself, HANDTYPE_FILE}),
    [](const testing::TestParamInfo<TypeCase>& case_info) {
      std::string name;
      for (const char* c = case_info.param.what; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
          name += *c;
        }
      }
      return name;
    });

TEST(HandleType, OfAHandleThatIsNotOpenIsAnInvalidHandle) {
  ULONG type = 99;
  ULONG attribute = 99;
  EXPECT_EQ(DosQueryHType(999, &type, &attribute), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosQueryHType(0xFFFFFFFF, &type, &attribute), ERROR_INVALID_HANDLE);
  EXPECT_EQ(type, 0u);
}

}  // namespace
