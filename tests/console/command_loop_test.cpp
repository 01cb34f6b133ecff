// SPDX-License-Identifier: MIT
// The command loop against a scripted driver: every text byte for byte and
// every request to the device.
#include "console/command_loop.h"

#include <ostream>
#include <string>
#include <vector>

#include "tests/stream/console_text_fixture.h"
#include "tests/support/console_texts.h"
#include "tests/support/row_name.h"

namespace {

constexpr HFILE kDevice = 3;

// Standard input and output as files, and no device yet: the fixtures
// below say whether a driver answers to "PIOPORT$".
class CommandLoopStreams : public ConsoleTest {
 protected:
  void SetUp() override { set_up_streams(HANDTYPE_FILE, HANDTYPE_FILE); }

  static void device_answers(const std::string& bytes, APIRET rc = NO_ERROR) {
    recording::queue_read(kDevice, {rc, {bytes.begin(), bytes.end()}});
  }

  static std::vector<std::string> device_requests() {
    std::vector<std::string> lines;
    for (const std::string& line : recording::file_requests()) {
      if (line.find(" h=1 ") == std::string::npos &&
          line.find(" h=0 ") == std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  static int run() {
    const int status = command_loop(0, nullptr, nullptr);
    console_flush_output();
    return status;
  }
};

class CommandLoop : public CommandLoopStreams {
 protected:
  void SetUp() override {
    CommandLoopStreams::SetUp();
    recording::register_device("PIOPORT$");
  }
};

TEST_F(CommandLoop, ReadWriteWriteQuitGivesTheTranscript) {
  queue_input("r\n1\n0\nq\n");
  device_answers("\x7f");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(output(),
            session_output({kReadStatus7f, kWroteFf, kWrote00, kQuitClosed}));
  const std::vector<std::string> expected = {
      "DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 "
      "full=\\DEV\\PIOPORT$",
      "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x1 mode=0x20a2 "
      "-> rc=0 h=3 action=1",
      "DosQueryHType h=3 -> rc=0 type=0x1 attr=0x0",
      "DosRead h=3 n=4096 -> rc=0 actual=1",
      "DosWrite h=3 n=1 -> rc=0 actual=1",
      "DosWrite h=3 n=1 -> rc=0 actual=1",
      "DosClose h=3 -> rc=0"};
  EXPECT_EQ(device_requests(), expected);
  EXPECT_EQ(recording::written(kDevice),
            (std::vector<unsigned char>{0xff, 0x00}));
}

// "PIOPORT$" is an ordinary name, which the recorder takes for a file.
class CommandLoopWithoutDriver : public CommandLoopStreams {};

TEST_F(CommandLoopWithoutDriver, NoDeviceIsAFailedOpenAndInputIsNeverRead) {
  recording::answer_open("C:\\WORK\\PIOPORT$", {ERROR_OPEN_FAILED, 0, 0});
  queue_input("r\nq\n");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(output(), open_failed_output());
  for (const std::string& line : recording::file_requests()) {
    EXPECT_EQ(line.find("DosRead h=0"), std::string::npos) << line;
  }
}

TEST_F(CommandLoopWithoutDriver,
       AFileOfTheDeviceNameIsClosedAgainAndCountsAsFailed) {
  queue_input("q\n");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(output(), open_failed_output());
  const std::vector<std::string> expected = {
      "DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 "
      "full=C:\\WORK\\PIOPORT$",
      "DosOpen name=C:\\WORK\\PIOPORT$ size=0 attr=0x0 flags=0x1 "
      "mode=0x20a2 -> rc=0 h=3 action=2",
      "DosQueryHType h=3 -> rc=0 type=0x0 attr=0x0",
      "DosSetFilePtr h=3 offset=0 method=0 -> rc=0 pos=0",
      "DosClose h=3 -> rc=0"};
  EXPECT_EQ(device_requests(), expected);
}

struct SessionCase {
  std::string name;
  std::string input;
  std::vector<std::string> device_reads;
  APIRET read_rc;   // Of the first device read.
  APIRET write_rc;  // Of the first device write.
  APIRET close_rc;
  // What follows each prompt, the quit with the close's outcome last.
  std::vector<std::string> responses;
  int status;
  // Every request on the device after its open and classification.
  std::vector<std::string> device_requests;
  // Of the read of standard input after the input.
  APIRET input_rc = NO_ERROR;
};

// Named by its row rather than shown byte by byte in the test list.
void PrintTo(const SessionCase& session, std::ostream* out) {
  *out << session.name;
}

class CommandLoopSessions : public CommandLoop,
                            public ::testing::WithParamInterface<SessionCase> {
};

TEST_P(CommandLoopSessions, EchoEveryResultAndEndWithTheCloseStatus) {
  const SessionCase& c = GetParam();
  if (!c.input.empty() || c.input_rc == NO_ERROR) {
    queue_input(c.input);
  }
  if (c.input_rc != NO_ERROR) {
    queue_input("", c.input_rc);
  }
  if (c.read_rc != NO_ERROR) {
    device_answers("", c.read_rc);
  }
  for (const std::string& bytes : c.device_reads) {
    device_answers(bytes);
  }
  if (c.write_rc != NO_ERROR) {
    recording::queue_write(kDevice, {c.write_rc, 0});
  }
  if (c.close_rc != NO_ERROR) {
    recording::fail_every_call(recording::Service::DosClose, c.close_rc);
  }
  EXPECT_EQ(run(), c.status);
  EXPECT_EQ(output(), session_output(c.responses));
  const std::vector<std::string> requests = device_requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(requests.begin() + 3, requests.end()),
            c.device_requests);
}

const std::string kByteRead = "DosRead h=3 n=4096 -> rc=0 actual=1";
const std::string kNoDataRead = "DosRead h=3 n=4096 -> rc=0 actual=0";
const std::string kByteWritten = "DosWrite h=3 n=1 -> rc=0 actual=1";
const std::string kClosed = "DosClose h=3 -> rc=0";

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLoopSessions,
    ::testing::Values(
        SessionCase{
            "EndOfInputQuits", "", {}, 0, 0, 0, {kQuitClosed}, 0, {kClosed}},
        SessionCase{"FailedReadOfStandardInputQuits",
                    "",
                    {},
                    0,
                    0,
                    0,
                    {kQuitClosed},
                    0,
                    {kClosed},
                    ERROR_BROKEN_PIPE},
        SessionCase{"OnlyTheFirstCharacterCounts",
                    "read\n10\n0x\n\n R\nR\nQ\nquit\nr\n",
                    {"\x0f"},
                    0,
                    0,
                    0,
                    {read_echo("f"), kWroteFf, kWrote00, kIgnored, kIgnored,
                     kIgnored, kIgnored, kQuitClosed},
                    0,
                    {kByteRead, kByteWritten, kByteWritten, kClosed}},
        SessionCase{"DriverWithoutDataFailsTheReadAndIsAskedAgain",
                    "r\nr\n1\n",
                    {"", std::string("\xff\x01\x02", 3)},
                    0,
                    0,
                    0,
                    {kReadFailed, read_echo("ff"), kWroteFf, kQuitClosed},
                    0,
                    {kNoDataRead, "DosRead h=3 n=4096 -> rc=0 actual=3",
                     kByteWritten, kClosed}},
        // The flush after each command drops the rest of a longer answer.
        SessionCase{"LongerAnswerIsOneReadPerCommand",
                    "r\nr\n",
                    {"\x7f\x01\x02", "\x3c\x01\x02"},
                    0,
                    0,
                    0,
                    {kReadStatus7f, read_echo("3c"), kQuitClosed},
                    0,
                    {"DosRead h=3 n=4096 -> rc=0 actual=3",
                     "DosRead h=3 n=4096 -> rc=0 actual=3", kClosed}},
        // A failed read stops every later read and write too, but the
        // close still goes to the driver and succeeds.
        SessionCase{"FailedReadStaysFailedButTheCloseSucceeds",
                    "r\nr\n1\n0\n",
                    {},
                    ERROR_READ_FAULT,
                    0,
                    0,
                    {kReadFailed, kReadFailed, kWriteFfFailed, kWrite00Failed,
                     kQuitClosed},
                    0,
                    {"DosRead h=3 n=4096 -> rc=30 actual=0", kClosed}},
        // A refused byte leaves the stream failed for good: no later
        // request reaches the driver, not even the close.
        SessionCase{
            "RefusedByteFailsEveryLaterCommandAndTheClose",
            "0\nr\n1\n",
            {"\x7f"},
            0,
            ERROR_WRITE_FAULT,
            0,
            {kWrite00Failed, kReadFailed, kWriteFfFailed, kQuitCloseFailed},
            1,
            {"DosWrite h=3 n=1 -> rc=29 actual=0"}},
        SessionCase{"RefusedOneFailsWithItsOwnText",
                    "1\nq\n",
                    {},
                    0,
                    ERROR_WRITE_FAULT,
                    0,
                    {kWriteFfFailed, kQuitCloseFailed},
                    1,
                    {"DosWrite h=3 n=1 -> rc=29 actual=0"}},
        SessionCase{"FailedCloseIsReported",
                    "q\n",
                    {},
                    0,
                    0,
                    ERROR_GEN_FAILURE,
                    {kQuitCloseFailed},
                    1,
                    {"DosClose h=3 -> rc=31"}}),
    RowName{});

// A command file against a device whose every read answers one status
// byte: which line runs which command, and where the session ends.
struct CommandLines {
  std::string name;
  ULONG input_type;
  std::vector<std::string> reads;  // Successive answers on standard input.
  BYTE status;
  std::vector<std::string> responses;
};

class CommandLoopLines : public CommandLoop,
                         public ::testing::WithParamInterface<CommandLines> {
 protected:
  void SetUp() override {
    set_up_streams(GetParam().input_type, HANDTYPE_FILE);
    recording::register_device("PIOPORT$");
  }
};

TEST_P(CommandLoopLines, RunTheFirstCharacterOfEachLineUntilQuitOrTheEnd) {
  const CommandLines& c = GetParam();
  for (const std::string& bytes : c.reads) {
    queue_input(bytes);
  }
  for (int read = 0; read < 8; ++read) {
    device_answers(std::string(1, static_cast<char>(c.status)));
  }
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(output(), session_output(c.responses));
}

CommandLines from_file(std::string name, std::string input,
                       std::vector<std::string> responses) {
  return {std::move(name),
          HANDTYPE_FILE,
          {std::move(input)},
          0x7f,
          std::move(responses)};
}

CommandLines status_read(std::string name, BYTE status, const char* digits) {
  return {std::move(name),
          HANDTYPE_FILE,
          {"r\n"},
          status,
          {read_echo(digits), kQuitClosed}};
}

INSTANTIATE_TEST_SUITE_P(
    EndOfInput, CommandLoopLines,
    ::testing::Values(from_file("LastLineEndedQuitsAtTheNextPrompt", "r\n",
                                {kReadStatus7f, kQuitClosed}),
                      from_file("LastLineWithoutLineEndIsStillExecuted", "r\n1",
                                {kReadStatus7f, kWroteFf, kQuitClosed}),
                      from_file("QuitStopsBeforeTheLinesAfterIt", "q\nr\n1\n",
                                {kQuitClosed})),
    RowName{});

INSTANTIATE_TEST_SUITE_P(
    FirstCharacter, CommandLoopLines,
    ::testing::Values(
        from_file("LineOfBlanksIsIgnored", "   \n", {kIgnored, kQuitClosed}),
        from_file("LeadingBlankHidesTheCommand", " r\n",
                  {kIgnored, kQuitClosed}),
        from_file("LeadingTabHidesTheCommand", "\t1\n",
                  {kIgnored, kQuitClosed}),
        from_file("UnknownLetterIsIgnored", "x\n", {kIgnored, kQuitClosed}),
        from_file("OnlyTheFirstOfROneIsActedOn", "r1\n",
                  {kReadStatus7f, kQuitClosed}),
        from_file("EveryCommandInTurn", "0\n1\nr\n\nr\n0\n",
                  {kWrote00, kWroteFf, kReadStatus7f, kIgnored, kReadStatus7f,
                   kWrote00, kQuitClosed})),
    RowName{});

// A line longer than the command loop's 256-byte line buffer keeps its
// first character as the command and loses the rest; the next line read
// starts at the next line.
INSTANTIATE_TEST_SUITE_P(
    LongLine, CommandLoopLines,
    ::testing::Values(
        from_file("LineOf255CharactersFits",
                  "r" + std::string(254, 'x') + "\n1\n",
                  {kReadStatus7f, kWroteFf, kQuitClosed}),
        from_file("CommandTakenFromTheFirstCharacter",
                  "r" + std::string(10000, 'x') + "\n1\n",
                  {kReadStatus7f, kWroteFf, kQuitClosed}),
        from_file("CharacterAfterTheBufferIsNoCommand",
                  std::string(255, 'x') + "q" + std::string(300, 'r') + "\nr\n",
                  {kIgnored, kReadStatus7f, kQuitClosed}),
        from_file("RestOfTheLineIsDiscardedAcrossRefills",
                  "0" + std::string(9000, '1') + "\nr\n",
                  {kWrote00, kReadStatus7f, kQuitClosed}),
        from_file("LongLastLineWithoutLineEnd", "1" + std::string(5000, 'q'),
                  {kWroteFf, kQuitClosed}),
        CommandLines{"LongLineOverSeveralPipeReadsIsOneLine",
                     HANDTYPE_PIPE,
                     {"0" + std::string(4095, 'q'), std::string(4096, 'q'),
                      std::string(100, '1') + "\nr\n"},
                     0x7f,
                     {kWrote00, kReadStatus7f, kQuitClosed}}),
    RowName{});

// Lowercase hexadecimal without prefix, sign or leading zeros.
INSTANTIATE_TEST_SUITE_P(
    StatusEcho, CommandLoopLines,
    ::testing::Values(status_read("Zero", 0x00, "0"),
                      status_read("OneDigit", 0x0f, "f"),
                      status_read("AllBitsSet", 0xff, "ff"),
                      status_read("NoLeadingZeroDropped", 0x10, "10"),
                      status_read("LettersInLowercase", 0xa5, "a5")),
    RowName{});

}  // namespace
