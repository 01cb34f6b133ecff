// SPDX-License-Identifier: MIT
// piotest on the real Linux parport stack: Debian's kernel in QEMU with an
// emulated ISA parallel port, whose status register reads 0xd8 once the
// kernel's driver has set it up. One boot runs every case (boot-guest.sh,
// guest-init.sh); the checks here read what the guest sent back.
//
// The program exits with 77, which CTest counts as skipped, when the
// packages for the guest are missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSkipped = 77;

// What piotest writes with a line feed standing for each line end; the
// console's streams turn every one into CR LF.
constexpr char kBanner[] =
    "\nLindenmoot 1999 !!!\n"
    "PIOPORT$ test application for driving the printer port\n\n";
constexpr char kMenu[] =
    "open device: ok\n\n"
    "commands: r    -> read byte from 0x379 in hex notation\n"
    "          1    -> write byte 0xff to 0x378\n"
    "          0    -> write byte 0x00 to 0x378\n"
    "          q    -> quit\n\n";
constexpr char kOpenFailed[] = "open device: error!\n\n";
constexpr char kQuit[] = "\ncommand: echo quit!\n\nclose device: ok\n\n";

std::string with_crlf(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') {
      converted += '\r';
    }
    converted += c;
  }
  return converted;
}

// A session that opened the port, gave these echoes, and quit.
std::string session(const std::vector<std::string>& echoes) {
  std::string text = std::string(kBanner) + kMenu;
  for (const std::string& echo : echoes) {
    text += "\ncommand: " + echo + "\n";
  }
  return with_crlf(text + kQuit);
}

std::string open_failure() {
  return with_crlf(std::string(kBanner) + kOpenFailed);
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The one boot that every test reads from.
struct Guest {
  bool skipped = false;
  bool finished = false;
  std::string report;  // What boot-guest.sh said.
  fs::path work;
  fs::path out;

  std::string result(const std::string& name) const {
    return read_file(out / name);
  }
};

Guest& guest() {
  static Guest booted;
  return booted;
}

struct GuestCase {
  const char* name;
  const char* input;
  const char* env;  // Shell assignments for the guest's run; may be empty.
  std::string standard_output;
  const char* status;
  const char* standard_error;
  const char* data_register;  // After the run, as the probe prints it.
};

// Named by its case file rather than shown byte by byte in the test list.
void PrintTo(const GuestCase& guest_case, std::ostream* out) {
  *out << guest_case.name;
}

// Cases run in the order of their names, so the data register that a case
// leaves is the one that the next case starts with.
const std::vector<GuestCase>& guest_cases() {
  static const std::vector<GuestCase> cases = {
      {"01-read-one-quit", "r\n1\nq\n", "",
       session({"echo read: d8", "echo write 0xff: ok"}), "0\n", "", "ff\n"},
      {"02-zero-read-quit", "0\nr\nq\n", "",
       session({"echo write 0x0: ok", "echo read: d8"}), "0\n", "", "00\n"},
      {"03-read-one-zero-quit", "r\n1\n0\nq\n", "",
       session({"echo read: d8", "echo write 0xff: ok", "echo write 0x0: ok"}),
       "0\n", "", "00\n"},
      // The end of input quits as q does, leaving the byte in place.
      {"04-one-end-of-input", "1\n", "", session({"echo write 0xff: ok"}),
       "0\n", "", "ff\n"},
      {"05-missing-port", "0\nq\n", "PIOPORT_DRIVER=ppdev:/dev/parport7\n",
       open_failure(), "1\n",
       "piotest: /dev/parport7: No such file or directory\n", "ff\n"},
      // The guest's port belongs to the group lp, as on a Debian host.
      {"06-user-outside-group-lp", "0\nq\n", "RUN_AS=outsider\n",
       open_failure(), "1\n", "piotest: /dev/parport0: Permission denied\n",
       "ff\n"},
      {"07-user-in-group-lp", "0\nr\nq\n", "RUN_AS=printer\n",
       session({"echo write 0x0: ok", "echo read: d8"}), "0\n", "", "00\n"},
  };
  return cases;
}

fs::path new_work_directory() {
  std::random_device random;
  for (;;) {
    fs::path candidate = fs::path(PIOTEST_QEMU_WORK_PARENT) /
                         ("run-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      return candidate;
    }
  }
}

void write_cases(const fs::path& cases) {
  fs::create_directory(cases);
  for (const GuestCase& guest_case : guest_cases()) {
    std::ofstream(cases / (std::string(guest_case.name) + ".in"),
                  std::ios::binary)
        << guest_case.input;
    if (guest_case.env[0] != '\0') {
      std::ofstream(cases / (std::string(guest_case.name) + ".env"))
          << guest_case.env;
    }
  }
}

void boot(Guest* booted) {
  booted->work = new_work_directory();
  booted->out = booted->work / "out";
  write_cases(booted->work / "cases");
  fs::path report = booted->work / "boot-guest.txt";
  std::string command =
      quoted(std::string(PIOTEST_QEMU_SCRIPTS) + "/boot-guest.sh") + " " +
      quoted(PIOTEST_GUEST_PIOTEST) + " " + quoted(PIOTEST_GUEST_PROBE) + " " +
      quoted(booted->work / "cases") + " " + quoted(booted->work) + " >" +
      quoted(report) + " 2>&1";
  int status = std::system(command.c_str());
  booted->report = read_file(report);
  // std::system answers a wait status; its exit code is the second byte.
  int exit_code = (status >> 8) & 0xff;
  booted->skipped = exit_code == kSkipped;
  booted->finished = exit_code == 0;
}

class QemuPort : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (guest().work.empty()) {
      boot(&guest());
    }
  }

  void SetUp() override {
    if (guest().skipped) {
      GTEST_SKIP() << "QEMU port test skipped: " << guest().report;
    }
    ASSERT_TRUE(guest().finished) << guest().report;
  }
};

class QemuPortCase : public QemuPort,
                     public testing::WithParamInterface<GuestCase> {};

TEST_P(QemuPortCase, StandardOutputIsTheTranscriptForStatusD8) {
  EXPECT_EQ(guest().result(std::string(GetParam().name) + ".stdout"),
            GetParam().standard_output);
}

TEST_P(QemuPortCase, ExitStatusIsZeroAfterACleanCloseAndOneWhenOpenFails) {
  EXPECT_EQ(guest().result(std::string(GetParam().name) + ".status"),
            GetParam().status);
}

TEST_P(QemuPortCase, StandardErrorNamesThePortAndReasonOnlyWhenOpenFails) {
  EXPECT_EQ(guest().result(std::string(GetParam().name) + ".stderr"),
            GetParam().standard_error);
}

TEST_P(QemuPortCase, DataRegisterHoldsTheLastByteWritten) {
  EXPECT_EQ(guest().result(std::string(GetParam().name) + ".data"),
            GetParam().data_register);
}

INSTANTIATE_TEST_SUITE_P(
    Guest, QemuPortCase, testing::ValuesIn(guest_cases()),
    [](const testing::TestParamInfo<GuestCase>& param_info) {
      std::string name = param_info.param.name;
      for (char& c : name) {
        if (c == '-') {
          c = '_';
        }
      }
      return name;
    });

// The session of the first case, written out whole, byte for byte.
TEST_F(QemuPort, ReadWriteQuitTranscriptIsByteForByte) {
  EXPECT_EQ(guest().result("01-read-one-quit.stdout"),
            "\r\n"
            "Lindenmoot 1999 !!!\r\n"
            "PIOPORT$ test application for driving the printer port\r\n"
            "\r\n"
            "open device: ok\r\n"
            "\r\n"
            "commands: r    -> read byte from 0x379 in hex notation\r\n"
            "          1    -> write byte 0xff to 0x378\r\n"
            "          0    -> write byte 0x00 to 0x378\r\n"
            "          q    -> quit\r\n"
            "\r\n"
            "\r\n"
            "command: echo read: d8\r\n"
            "\r\n"
            "command: echo write 0xff: ok\r\n"
            "\r\n"
            "command: echo quit!\r\n"
            "\r\n"
            "close device: ok\r\n"
            "\r\n");
}

// While one piotest holds the port (waiting at its prompt), others try it.
// A hang would show as the guest's timeout status instead of 1.
TEST_F(QemuPort, PlainClaimIsRefusedAtOnceWhilePiotestHoldsThePort) {
  EXPECT_EQ(guest().result("claim-while-held.status"), "1\n");
  std::string probe = guest().result("claim-while-held.probe");
  EXPECT_TRUE(probe.starts_with("refused: ")) << probe;
}

TEST_F(QemuPort, SecondPiotestFailsToOpenWhileTheFirstHoldsThePort) {
  EXPECT_EQ(guest().result("open-while-held.stdout"), open_failure());
  EXPECT_EQ(guest().result("open-while-held.status"), "1\n");
  EXPECT_EQ(guest().result("open-while-held.stderr"),
            "piotest: /dev/parport0: Device or resource busy\n");
}

TEST_F(QemuPort, HoldingPiotestGoesOnUndisturbedAndClosesCleanly) {
  EXPECT_EQ(guest().result("held.stdout"), session({}));
  EXPECT_EQ(guest().result("held.status"), "0\n");
  EXPECT_EQ(guest().result("held.stderr"), "");
}

TEST_F(QemuPort, CloseReleasesThePort) {
  EXPECT_EQ(guest().result("claim-after-close.probe"), "claimed\n");
  EXPECT_EQ(guest().result("claim-after-close.status"), "0\n");
}

// Another program holds the port without asking for it exclusively: piotest
// can neither have it exclusively nor wait for it.
TEST_F(QemuPort, PortHeldSharedByAnotherProgramFailsToOpenWithoutWaiting) {
  ASSERT_EQ(guest().result("shared.probe"), "held\n");
  EXPECT_EQ(guest().result("open-while-shared.stdout"), open_failure());
  EXPECT_EQ(guest().result("open-while-shared.status"), "1\n");
  EXPECT_EQ(guest().result("open-while-shared.stderr"),
            "piotest: /dev/parport0: Device or resource busy\n");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  if (!guest().work.empty()) {
    std::error_code ignored;
    fs::remove_all(guest().work, ignored);
  }
  if (guest().skipped) {
    std::fprintf(stderr,
                 "*** The QEMU port test was SKIPPED: %s"
                 "*** tests/qemu/install-packages.sh installs them as root.\n",
                 guest().report.c_str());
  }
  return result == 0 && guest().skipped ? kSkipped : result;
}
