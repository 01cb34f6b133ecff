// SPDX-License-Identifier: MIT
#include <functional>
#include <string>

#include "tests/stream/channel_fixture.h"

namespace {

using OpenTest = ChannelTest;

const std::string kOpenRefusedTooMany =
    R"(DosOpen name=\DEV\PIOPORT$ size=0 attr=0x0 flags=0x1 mode=0x20a2 -> rc=4)";
const std::string kRaiseHandleLimit = "DosSetRelMaxFH change=64 -> rc=0 max=84";

TEST_F(OpenTest, DeviceOpenExpandsOpensAndClassifiesUnderTheGuard) {
  Stream* stream = stream_open("PIOPORT$", "rb+");

  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(recording::requests(), (Lines{kGuardOn, kExpandDevice, kOpenDevice,
                                          kDeviceType, kGuardOff}));
  EXPECT_EQ(stream->handle, kDeviceHandle);
  EXPECT_STREQ(stream->name, R"(\DEV\PIOPORT$)");
  EXPECT_EQ(stream->text_mode, 0);
  EXPECT_EQ(stream->access, kAccessRead | kAccessUpdate);
  EXPECT_EQ(stream->buffering, Buffering::line);
  EXPECT_EQ(stream->markers, kNotDiskFile);
  EXPECT_EQ(stream->buffer_size, 4096u);
  ASSERT_NE(stream->buffer, nullptr);
  EXPECT_EQ(stream->position, stream->buffer);
  EXPECT_EQ(stream->count, 0u);
  EXPECT_EQ(stream->indicators, 0);
  EXPECT_EQ(stream->last_operation, LastOperation::none);
  EXPECT_EQ(stream->held_back, kNoHeldBack);
  EXPECT_EQ(open_streams_newest(), stream);
  EXPECT_TRUE(stream_on_device(stream));
}

struct AcceptedMode {
  const char* mode;
  std::uint32_t access;
  std::uint8_t text_mode;
  const char* open_arguments;  // As the DosOpen line shows them.
};

TEST_F(OpenTest, ModeGivesAccessTextModeOpenFlagsAndOpenMode) {
  const std::uint32_t read_update = kAccessRead | kAccessUpdate;
  const std::uint32_t write_update = kAccessWrite | kAccessUpdate;
  const AcceptedMode cases[] = {
      {"r", kAccessRead, 1, "flags=0x1 mode=0x20a0"},
      {"w", kAccessWrite, 1, "flags=0x12 mode=0x20a1"},
      {"rb", kAccessRead, 0, "flags=0x1 mode=0x20a0"},
      {"wb", kAccessWrite, 0, "flags=0x12 mode=0x20a1"},
      {"r+", read_update, 1, "flags=0x1 mode=0x20a2"},
      {"w+", write_update, 1, "flags=0x12 mode=0x20a2"},
      {"rb+", read_update, 0, "flags=0x1 mode=0x20a2"},
      {"r+b", read_update, 0, "flags=0x1 mode=0x20a2"},
      {"wb+", write_update, 0, "flags=0x12 mode=0x20a2"},
      {"w+b", write_update, 0, "flags=0x12 mode=0x20a2"},
  };
  for (const AcceptedMode& accepted : cases) {
    SCOPED_TRACE(accepted.mode);
    start_over();
    Stream* stream = stream_open("PIOPORT$", accepted.mode);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(recording::file_requests(),
              (Lines{kExpandDevice,
                     std::string(R"(DosOpen name=\DEV\PIOPORT$ size=0 )") +
                         "attr=0x0 " + accepted.open_arguments +
                         " -> rc=0 h=3 action=1",
                     kDeviceType}));
    EXPECT_EQ(stream->access, accepted.access);
    EXPECT_EQ(stream->text_mode, accepted.text_mode);
  }
}

TEST_F(OpenTest, UnrecognisedModeOrEmptyNameFailsWithoutRequest) {
  struct Refused {
    const char* name;
    const char* mode;
  };
  const Refused cases[] = {
      {"PIOPORT$", ""},    {"PIOPORT$", "x"}, {"PIOPORT$", "wbb"},
      {"PIOPORT$", "w++"}, {"PIOPORT$", "b"}, {"PIOPORT$", "+w"},
      {"PIOPORT$", "a"},   {"PIOPORT$", "W"}, {"PIOPORT$", nullptr},
      {"", "wb+"},         {nullptr, "wb+"},
  };
  for (const Refused& refused : cases) {
    SCOPED_TRACE(std::string(refused.name ? refused.name : "(null)") + " " +
                 (refused.mode ? refused.mode : "(null)"));
    EXPECT_EQ(stream_open(refused.name, refused.mode), nullptr);
    EXPECT_EQ(recording::file_requests(), Lines{});
    EXPECT_EQ(open_streams_newest(), nullptr);
  }
}

TEST_F(OpenTest, TrailingWhiteSpaceOfTheNameIsDropped) {
  struct Name {
    const char* given;
    const char* expansion;
  };
  const Name cases[] = {
      {"PIOPORT$ \t\r\n",
       R"(DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 full=\DEV\PIOPORT$)"},
      {" PIOPORT$",
       R"(DosQueryPathInfo name= PIOPORT$ level=5 n=260 -> rc=0 full=C:\WORK\ PIOPORT$)"},
      {"log file",
       R"(DosQueryPathInfo name=log file level=5 n=260 -> rc=0 full=C:\WORK\log file)"},
  };
  for (const Name& name : cases) {
    SCOPED_TRACE(name.given);
    start_over();
    Stream* stream = stream_open(name.given, "wb+");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(recording::file_requests().front(), name.expansion);
  }
}

TEST_F(OpenTest, NameOf260CharactersOrMoreFailsWithoutRequest) {
  const std::string longest(259, 'n');
  recording::answer_path_info(longest, R"(C:\N)");
  Stream* stream = stream_open((longest + "   ").c_str(), "wb+");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(recording::file_requests().front(),
            "DosQueryPathInfo name=" + longest +
                R"( level=5 n=260 -> rc=0 full=C:\N)");
  stream_release(stream);
  recording::forget_requests();

  for (std::size_t length : {260u, 261u, 400u}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(stream_open(std::string(length, 'n').c_str(), "wb+"), nullptr);
    EXPECT_EQ(recording::file_requests(), Lines{});
    EXPECT_EQ(open_streams_newest(), nullptr);
  }
}

TEST_F(OpenTest, ForwardSlashesOfTheExpandedNameBecomeBackslashes) {
  recording::answer_path_info("port", "C:/WORK/dev/port");
  Stream* stream = stream_open("port", "wb+");

  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(
      recording::file_requests().at(1),
      R"(DosOpen name=C:\WORK\dev\port size=0 attr=0x0 flags=0x12 mode=0x20a2 -> rc=0 h=3 action=2)");
  EXPECT_STREQ(stream->name, R"(C:\WORK\dev\port)");
}

struct OpenScript {
  const char* rule;
  std::function<void()> script;
  Lines requests;
  bool opens;
};

// Every way the open can end, with the requests it makes on the way. A
// failed open leaves nothing on the list of open streams.
TEST_F(OpenTest, OpenMakesTheRequestsOfItsOutcome) {
  const OpenScript cases[] = {
      {"too many open files: the limit goes up by 64, one more DosOpen",
       [] { recording::queue_open_rc(ERROR_TOO_MANY_OPEN_FILES); },
       {kExpandDevice, kOpenRefusedTooMany, kRaiseHandleLimit, kOpenDevice,
        kDeviceType},
       true},
      {"the second DosOpen fails too: no third",
       [] {
         recording::queue_open_rc(ERROR_TOO_MANY_OPEN_FILES);
         recording::queue_open_rc(ERROR_TOO_MANY_OPEN_FILES);
       },
       {kExpandDevice, kOpenRefusedTooMany, kRaiseHandleLimit,
        kOpenRefusedTooMany},
       false},
      {"the limit cannot be raised",
       [] {
         recording::queue_open_rc(ERROR_TOO_MANY_OPEN_FILES);
         recording::fail_every_call(recording::Service::DosSetRelMaxFH,
                                    ERROR_NOT_ENOUGH_MEMORY);
       },
       {kExpandDevice, kOpenRefusedTooMany, "DosSetRelMaxFH change=64 -> rc=8"},
       false},
      {"another DosOpen failure is not retried",
       [] { recording::queue_open_rc(ERROR_ACCESS_DENIED); },
       {kExpandDevice,
        R"(DosOpen name=\DEV\PIOPORT$ size=0 attr=0x0 flags=0x1 mode=0x20a2 -> rc=5)"},
       false},
      {"the name cannot be expanded",
       [] { recording::fail_path_info("PIOPORT$", ERROR_PATH_NOT_FOUND); },
       {"DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=3"},
       false},
      {"the expanded name does not fit 260 bytes",
       [] { recording::answer_path_info("PIOPORT$", std::string(260, 'x')); },
       {"DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=111"},
       false},
      {"a disk file that cannot be positioned",
       [] {
         recording::answer_open(R"(\DEV\PIOPORT$)",
                                {NO_ERROR, kDeviceHandle, HANDTYPE_FILE});
         recording::fail_file_pointer(kDeviceHandle, ERROR_INVALID_HANDLE);
       },
       {kExpandDevice,
        R"(DosOpen name=\DEV\PIOPORT$ size=0 attr=0x0 flags=0x1 mode=0x20a2 -> rc=0 h=3 action=2)",
        "DosQueryHType h=3 -> rc=0 type=0x0 attr=0x0",
        "DosSetFilePtr h=3 offset=0 method=0 -> rc=6"},
       false},
  };
  for (const OpenScript& open : cases) {
    SCOPED_TRACE(open.rule);
    start_over();
    open.script();
    Stream* stream = stream_open("PIOPORT$", "rb+");
    EXPECT_EQ(recording::file_requests(), open.requests);
    EXPECT_EQ(stream != nullptr, open.opens);
    EXPECT_EQ(open_streams_newest(), stream);
  }
}

struct HandleKind {
  const char* kind;
  ULONG type;
  bool query_fails;
  Buffering buffering;
  std::uint32_t markers;
  Lines requests_after_open;
};

TEST_F(OpenTest, HandleTypeDecidesBufferingAndPositioning) {
  const HandleKind cases[] = {
      {"device",
       HANDTYPE_DEVICE,
       false,
       Buffering::line,
       kNotDiskFile,
       {"DosQueryHType h=3 -> rc=0 type=0x1 attr=0x0"}},
      {"device, only the low byte counts",
       0x8001,
       false,
       Buffering::line,
       kNotDiskFile,
       {"DosQueryHType h=3 -> rc=0 type=0x8001 attr=0x0"}},
      {"pipe",
       HANDTYPE_PIPE,
       false,
       Buffering::full,
       kNotDiskFile,
       {"DosQueryHType h=3 -> rc=0 type=0x2 attr=0x0"}},
      {"disk file",
       HANDTYPE_FILE,
       false,
       Buffering::full,
       0,
       {"DosQueryHType h=3 -> rc=0 type=0x0 attr=0x0",
        "DosSetFilePtr h=3 offset=0 method=0 -> rc=0 pos=0"}},
      {"failed query: taken as a disk file",
       HANDTYPE_FILE,
       true,
       Buffering::full,
       0,
       {"DosQueryHType h=3 -> rc=6",
        "DosSetFilePtr h=3 offset=0 method=0 -> rc=0 pos=0"}},
  };
  for (const HandleKind& handle : cases) {
    SCOPED_TRACE(handle.kind);
    start_over();
    recording::answer_open("C:\\WORK\\port",
                           {NO_ERROR, kDeviceHandle, handle.type});
    if (handle.query_fails) {
      recording::fail_every_call(recording::Service::DosQueryHType,
                                 ERROR_INVALID_HANDLE);
    }
    Stream* stream = stream_open("port", "wb+");
    ASSERT_NE(stream, nullptr);
    Lines after_open = recording::file_requests();
    after_open.erase(after_open.begin(), after_open.begin() + 2);
    EXPECT_EQ(after_open, handle.requests_after_open);
    EXPECT_EQ(stream->buffering, handle.buffering);
    EXPECT_EQ(stream->markers, handle.markers);
  }
}

}  // namespace
