// SPDX-License-Identifier: MIT
// piotest on the real Linux parport and USB printer stacks: Debian's kernel
// in QEMU. The ppdev and lp suites have emulated ISA parallel ports, whose
// status register reads 0xd8 once the kernel's driver has set them up; the
// usblp suite has the kernel's USB printer gadget as the printer. One boot
// per suite runs every case of it (boot-guest.sh, guest-init.sh), the
// three at once; the checks here read what the guests sent back.
//
// The program exits with 77, which CTest counts as skipped, when the
// packages for the guest are missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/console_texts.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSkipped = 77;

// A session that opened the port, gave these echoes, and quit; `ending` is
// the quit with the close's outcome.
std::string session(const std::vector<std::string>& echoes,
                    const char* ending = kQuitClosed) {
  std::vector<std::string> responses;
  for (const std::string& echo : echoes) {
    responses.push_back(echo + "\n");
  }
  responses.emplace_back(ending);
  return session_output(responses);
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

enum class Suite { ppdev, lp, usblp };

const char* suite_name(Suite suite) {
  switch (suite) {
    case Suite::ppdev:
      return "ppdev";
    case Suite::lp:
      return "lp";
    case Suite::usblp:
      return "usblp";
  }
  return "";
}

// The one boot of a suite that its tests read from.
struct Guest {
  bool skipped = false;
  bool finished = false;
  std::string report;  // What boot-guest.sh said.
  fs::path work;
  fs::path out;

  std::string result(const std::string& name) const {
    return read_file(out / name);
  }
  // What the guest's emulated printer N wrote (the lp suite).
  std::string printed(int printer) const {
    return read_file(work / ("printer" + std::to_string(printer) + ".out"));
  }
};

std::map<Suite, Guest>& guests() {
  static std::map<Suite, Guest> booted = {
      {Suite::ppdev, {}}, {Suite::lp, {}}, {Suite::usblp, {}}};
  return booted;
}

Guest& guest(Suite suite) { return guests().at(suite); }

struct GuestCase {
  Suite suite;
  const char* name;
  const char* input;
  const char* env;  // Shell assignments for the guest's run; may be empty.
  std::string standard_output;
  const char* status;
  std::string standard_error;
  // After the run, as the probe prints it; null where there is none.
  const char* data_register;
};

// Named by its case file rather than shown byte by byte in the test list.
void PrintTo(const GuestCase& guest_case, std::ostream* out) {
  *out << guest_case.name;
}

// The guest's devices belong to the group lp, which the user printer is in.
const std::string kJoinLp =
    "Permission denied (the group lp may open it: sudo adduser $USER lp, then "
    "log in again)";

constexpr char kPortsOutsider[] = "ARGS=--ports\nRUN_AS=outsider\n";
constexpr char kPortsPrinter[] = "ARGS=--ports\nRUN_AS=printer\n";

// The note on standard error below a list of ports.
constexpr char kPortKinds[] =
    "Open one with PIOPORT_DRIVER=VALUE piotest, VALUE the first field.\n"
    "Only ppdev holds the data lines at a level; lp and USB printer-class\n"
    "adapters move each byte through the printer protocol (strobe, busy).\n";

// Cases run in the order of their names, so the data register that a case
// leaves is the one that the next case starts with.
const std::vector<GuestCase>& guest_cases() {
  static const std::vector<GuestCase> cases = {
      {Suite::ppdev, "01-read-one-quit", "r\n1\nq\n", "",
       session({"echo read: d8", "echo write 0xff: ok"}), "0\n", "", "ff\n"},
      {Suite::ppdev, "02-zero-read-quit", "0\nr\nq\n", "",
       session({"echo write 0x0: ok", "echo read: d8"}), "0\n", "", "00\n"},
      {Suite::ppdev, "03-read-one-zero-quit", "r\n1\n0\nq\n", "",
       session({"echo read: d8", "echo write 0xff: ok", "echo write 0x0: ok"}),
       "0\n", "", "00\n"},
      // The end of input quits as q does, leaving the byte in place.
      {Suite::ppdev, "04-one-end-of-input", "1\n", "",
       session({"echo write 0xff: ok"}), "0\n", "", "ff\n"},
      {Suite::ppdev, "05-missing-port", "0\nq\n",
       "PIOPORT_DRIVER=ppdev:/dev/parport7\n", open_failed_output(), "1\n",
       "piotest: /dev/parport7: No such file or directory (the kernel modules "
       "parport_pc and ppdev provide it: sudo modprobe -a parport_pc ppdev)\n",
       "ff\n"},
      // The guest's port belongs to the group lp, as on a Debian host.
      {Suite::ppdev, "06-user-outside-group-lp", "0\nq\n", "RUN_AS=outsider\n",
       open_failed_output(), "1\n", "piotest: /dev/parport0: " + kJoinLp + "\n",
       "ff\n"},
      {Suite::ppdev, "07-user-in-group-lp", "0\nr\nq\n", "RUN_AS=printer\n",
       session({"echo write 0x0: ok", "echo read: d8"}), "0\n", "", "00\n"},
      // The port list opens nothing: the data register keeps its byte. lp
      // is not loaded, so there is no /dev/lp0 to list.
      {Suite::ppdev, "08-ports-outside-group-lp", "", kPortsOutsider,
       "ppdev:/dev/parport0\ta parallel port through ppdev\t" + kJoinLp + "\n",
       "0\n", kPortKinds, "00\n"},
      {Suite::ppdev, "09-ports-in-group-lp", "", kPortsPrinter,
       "ppdev:/dev/parport0\ta parallel port through ppdev\tok\n", "0\n",
       kPortKinds, "00\n"},

      // ppdev beside lp: the exclusive claim fails, a shared one works.
      {Suite::lp, "01-ppdev-beside-lp", "r\n1\nq\n", "PIOPORT_DRIVER=ppdev\n",
       session({"echo read: d8", "echo write 0xff: ok"}), "0\n", "", "ff\n"},
      // The printer takes each byte; the data lines keep the last one.
      {Suite::lp, "02-read-one-zero-quit", "r\n1\n0\nq\n", "",
       session({"echo read: d8", "echo write 0xff: ok", "echo write 0x0: ok"}),
       "0\n", "", "00\n"},
      // QEMU's printer reads busy right after a strobe: 0x58, 0x18, 0xd8.
      {Suite::lp, "03-second-port", "1\nr\n0\n1\nq\n",
       "PIOPORT_DRIVER=lp:/dev/lp1\nDATA_PORT=/dev/parport1\n",
       session({"echo write 0xff: ok", "echo read: 58", "echo write 0x0: ok",
                "echo write 0xff: ok"}),
       "0\n", "", "ff\n"},
      {Suite::lp, "04-user-outside-group-lp", "0\nq\n", "RUN_AS=outsider\n",
       open_failed_output(), "1\n", "piotest: /dev/lp0: " + kJoinLp + "\n",
       "00\n"},
      {Suite::lp, "05-ports-outside-group-lp", "", kPortsOutsider,
       "ppdev:/dev/parport0\ta parallel port through ppdev\t" + kJoinLp +
           "\n"
           "ppdev:/dev/parport1\ta parallel port through ppdev\t" +
           kJoinLp +
           "\n"
           "lp:/dev/lp0\tthe printer driver on parport0\t" +
           kJoinLp +
           "\n"
           "lp:/dev/lp1\tthe printer driver on parport1\t" +
           kJoinLp + "\n",
       "0\n", kPortKinds, "00\n"},
      {Suite::lp, "06-ports-in-group-lp", "", kPortsPrinter,
       "ppdev:/dev/parport0\ta parallel port through ppdev\tok\n"
       "ppdev:/dev/parport1\ta parallel port through ppdev\tok\n"
       "lp:/dev/lp0\tthe printer driver on parport0\tok\n"
       "lp:/dev/lp1\tthe printer driver on parport1\tok\n",
       "0\n", kPortKinds, "00\n"},
      // The user's process limit lets piotest start the process between
      // but not the opener: the fork's own reason is told.
      {Suite::lp, "07-user-process-limit", "0\nq\n",
       "RUN_AS=outsider\nPROCESS_LIMIT=2\n", open_failed_output(), "1\n",
       "piotest: /dev/lp0: Resource temporarily unavailable\n", "00\n"},
      // The gadget has read nothing yet, so the first byte never arrives.
      {Suite::usblp, "01-gadget-never-reads", "1\nq\n",
       "PIOPORT_DRIVER=lp:wait=500\nTRACE=yes\n",
       session({"echo write 0xff: error!"}, kQuitCloseFailed), "1\n", "",
       nullptr},
      {Suite::usblp, "02-read-one-zero-quit", "r\n1\n0\nq\n",
       "GADGET_LISTEN=yes\nGADGET_STATUS=0x18\n",
       session({"echo read: 18", "echo write 0xff: ok", "echo write 0x0: ok"}),
       "0\n", "", nullptr},
      // Paper empty, selected, no error.
      {Suite::usblp, "03-status-38", "r\nq\n", "GADGET_STATUS=0x38\n",
       session({"echo read: 38"}), "0\n", "", nullptr},
      // usblp keeps the byte signed; 0xff must not turn into anything else.
      {Suite::usblp, "04-status-ff", "r\nq\n", "GADGET_STATUS=0xff\n",
       session({"echo read: ff"}), "0\n", "", nullptr},
      {Suite::usblp, "05-user-in-group-lp", "r\nq\n",
       "RUN_AS=printer\nPIOPORT_DRIVER=lp:/dev/usb/lp0\n",
       session({"echo read: ff"}), "0\n", "", nullptr},
      {Suite::usblp, "06-ports-outside-group-lp", "", kPortsOutsider,
       "lp:/dev/usb/lp0\ta USB printer-class adapter\t" + kJoinLp + "\n", "0\n",
       kPortKinds, nullptr},
      {Suite::usblp, "07-ports-in-group-lp", "", kPortsPrinter,
       "lp:/dev/usb/lp0\ta USB printer-class adapter\tok\n", "0\n", kPortKinds,
       nullptr},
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

void write_cases(Suite suite, const fs::path& cases) {
  fs::create_directory(cases);
  for (const GuestCase& guest_case : guest_cases()) {
    if (guest_case.suite != suite) {
      continue;
    }
    std::ofstream(cases / (std::string(guest_case.name) + ".in"),
                  std::ios::binary)
        << guest_case.input;
    if (guest_case.env[0] != '\0') {
      std::ofstream(cases / (std::string(guest_case.name) + ".env"))
          << guest_case.env;
    }
  }
}

void boot(Suite suite, Guest* booted) {
  write_cases(suite, booted->work / "cases");
  fs::path report = booted->work / "boot-guest.txt";
  std::string command =
      quoted(std::string(PIOTEST_QEMU_SCRIPTS) + "/boot-guest.sh") + " " +
      suite_name(suite) + " " + quoted(PIOTEST_GUEST_BIN_DIR) + " " +
      quoted(booted->work / "cases") + " " + quoted(booted->work) + " >" +
      quoted(report) + " 2>&1";
  int status = std::system(command.c_str());
  booted->report = read_file(report);
  // std::system answers a wait status; its exit code is the second byte.
  int exit_code = (status >> 8) & 0xff;
  booted->skipped = exit_code == kSkipped;
  booted->finished = exit_code == 0;
}

// Boots every suite's guest at once, the first time a test asks.
void boot_all() {
  static bool booted = false;
  if (booted) {
    return;
  }
  booted = true;
  std::vector<std::thread> boots;
  for (auto& [suite, guest] : guests()) {
    guest.work = new_work_directory();
    guest.out = guest.work / "out";
    boots.emplace_back(boot, suite, &guest);
  }
  for (std::thread& running : boots) {
    running.join();
  }
}

// What the guest's run of the driver contract said (run_contract in
// guest-init.sh): every row it picked passed, and it picked some.
void expect_contract_held(const Guest& booted, const std::string& name) {
  std::string report = booted.result(name + ".stdout");
  EXPECT_EQ(booted.result(name + ".status"), "0\n") << report;
  EXPECT_NE(report.find("[  PASSED  ]"), std::string::npos) << report;
  EXPECT_EQ(report.find("[  PASSED  ] 0 tests"), std::string::npos) << report;
}

// Checks the boot of a suite before each of its tests.
void expect_booted(Suite suite) {
  boot_all();
  if (guest(suite).skipped) {
    GTEST_SKIP() << "QEMU port test skipped: " << guest(suite).report;
  }
  ASSERT_TRUE(guest(suite).finished) << guest(suite).report;
}

class QemuPort : public testing::Test {
 protected:
  void SetUp() override { expect_booted(Suite::ppdev); }
  static const Guest& guest() { return ::guest(Suite::ppdev); }
};

class QemuLp : public testing::Test {
 protected:
  void SetUp() override { expect_booted(Suite::lp); }
  static const Guest& guest() { return ::guest(Suite::lp); }
};

class QemuUsblp : public testing::Test {
 protected:
  void SetUp() override { expect_booted(Suite::usblp); }
  static const Guest& guest() { return ::guest(Suite::usblp); }
};

class QemuPortCase : public testing::TestWithParam<GuestCase> {
 protected:
  void SetUp() override { expect_booted(GetParam().suite); }
  const Guest& guest() const { return ::guest(GetParam().suite); }
};

TEST_P(QemuPortCase, StandardOutputIsTheSessionTranscript) {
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

// Only the cases on a parallel port, which has a data register to read.
class QemuPortDataCase : public QemuPortCase {};

TEST_P(QemuPortDataCase, DataRegisterHoldsTheLastByteWritten) {
  EXPECT_EQ(guest().result(std::string(GetParam().name) + ".data"),
            GetParam().data_register);
}

std::string case_name(const testing::TestParamInfo<GuestCase>& param_info) {
  std::string name = std::string(suite_name(param_info.param.suite)) + "_" +
                     param_info.param.name;
  for (char& c : name) {
    if (c == '-') {
      c = '_';
    }
  }
  return name;
}

std::vector<GuestCase> cases_with_data_register() {
  std::vector<GuestCase> chosen;
  for (const GuestCase& guest_case : guest_cases()) {
    if (guest_case.data_register != nullptr) {
      chosen.push_back(guest_case);
    }
  }
  return chosen;
}

INSTANTIATE_TEST_SUITE_P(Guest, QemuPortCase, testing::ValuesIn(guest_cases()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Guest, QemuPortDataCase,
                         testing::ValuesIn(cases_with_data_register()),
                         case_name);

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

TEST_F(QemuPort, DriverContractHoldsOnPpdev) {
  expect_contract_held(guest(), "contract");
}

// While one piotest holds the port (waiting at its prompt), others try it.
// A hang would show as the guest's timeout status instead of 1.
TEST_F(QemuPort, PlainClaimIsRefusedAtOnceWhilePiotestHoldsThePort) {
  EXPECT_EQ(guest().result("claim-while-held.status"), "1\n");
  std::string probe = guest().result("claim-while-held.probe");
  EXPECT_TRUE(probe.starts_with("refused: ")) << probe;
}

TEST_F(QemuPort, SecondPiotestFailsToOpenWhileTheFirstHoldsThePort) {
  EXPECT_EQ(guest().result("open-while-held.stdout"), open_failed_output());
  EXPECT_EQ(guest().result("open-while-held.status"), "1\n");
  EXPECT_EQ(guest().result("open-while-held.stderr"),
            "piotest: /dev/parport0: Device or resource busy\n");
}

// The port list sees the claim that the holding piotest has, and opens
// nothing to find it out.
TEST_F(QemuPort, PortListShowsThePortBusyWhilePiotestHoldsIt) {
  EXPECT_EQ(guest().result("ports-while-held.stdout"),
            "ppdev:/dev/parport0\ta parallel port through ppdev\tDevice or "
            "resource busy\n");
  EXPECT_EQ(guest().result("ports-while-held.stderr"), kPortKinds);
}

// The module commands of a missing node's line, run as printed once every
// module is unloaded (try_module_advice in guest-init.sh), make the node.
struct ModuleAdvice {
  Suite suite;
  const char* name;
  const char* commands;
  const char* node;
};

void PrintTo(const ModuleAdvice& advice, std::ostream* out) {
  *out << advice.name;
}

class QemuModuleAdvice : public testing::TestWithParam<ModuleAdvice> {
 protected:
  void SetUp() override { expect_booted(GetParam().suite); }
};

TEST_P(QemuModuleAdvice, RunAsPrintedMakesTheMissingNode) {
  const Guest& booted = guest(GetParam().suite);
  const std::string name = GetParam().name;
  EXPECT_EQ(booted.result(name + ".command"), GetParam().commands)
      << booted.result(name + ".stderr");
  EXPECT_EQ(booted.result(name + ".node"),
            std::string(GetParam().node) + " appeared\n")
      << booted.result("dmesg.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Guest, QemuModuleAdvice,
    testing::Values(
        ModuleAdvice{Suite::ppdev, "modules-ppdev",
                     "sudo modprobe -a parport_pc ppdev\n", "/dev/parport0"},
        ModuleAdvice{Suite::lp, "modules-lp",
                     "sudo modprobe -a parport_pc lp\nsudo modprobe usblp\n",
                     "/dev/lp0"},
        ModuleAdvice{Suite::usblp, "modules-usblp", "sudo modprobe usblp\n",
                     "/dev/usb/lp0"}),
    [](const testing::TestParamInfo<ModuleAdvice>& row) {
      std::string name = row.param.name;
      for (char& c : name) {
        if (c == '-') {
          c = '_';
        }
      }
      return name;
    });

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
  EXPECT_EQ(guest().result("open-while-shared.stdout"), open_failed_output());
  EXPECT_EQ(guest().result("open-while-shared.status"), "1\n");
  EXPECT_EQ(guest().result("open-while-shared.stderr"),
            "piotest: /dev/parport0: Device or resource busy\n");
}

// Each printer file holds the bytes that lp strobed out to it, in order,
// and nothing else: not the ppdev case's byte, which only sets the data
// lines, nor anything of the failed opens. The second printer's last two
// are the driver contract's write row.
TEST_F(QemuLp, EachPrinterReceivesItsOwnBytesInOrder) {
  EXPECT_EQ(guest().printed(0), std::string("\xff\x00", 2));
  EXPECT_EQ(guest().printed(1), std::string("\xff\x00\xff\xff\x00", 5));
}

// After ppdev's shared claim SIGALRM has the action it had before the
// claim's timer: its default, which ends the process (128 + 14).
TEST_F(QemuLp, AlarmAfterASharedClaimStillEndsPiotest) {
  EXPECT_EQ(guest().result("alarmed.stdout"), session({}, kIgnored));
  EXPECT_EQ(guest().result("alarmed.status"), "142\n");
}

TEST_F(QemuLp, DriverContractHoldsOnLp) {
  expect_contract_held(guest(), "contract");
}

// One piotest has /dev/lp0 open: lp answers a second one EBUSY at once,
// and the first goes on undisturbed.
TEST_F(QemuLp, DeviceOpenElsewhereFailsToOpenAtOnce) {
  EXPECT_EQ(guest().result("open-while-open.stdout"), open_failed_output());
  EXPECT_EQ(guest().result("open-while-open.status"), "1\n");
  EXPECT_EQ(guest().result("open-while-open.stderr"),
            "piotest: /dev/lp0: Device or resource busy\n");
  EXPECT_EQ(guest().result("held.stdout"), session({}));
  EXPECT_EQ(guest().result("held.status"), "0\n");
}

// A hang would show as the guest's timeout status instead of 1.
TEST_F(QemuLp, PortHeldThroughPpdevFailsToOpenAfterTheWaitWithoutHanging) {
  ASSERT_EQ(guest().result("claimer.probe"), "held\n");
  EXPECT_EQ(guest().result("open-while-claimed.stdout"), open_failed_output());
  EXPECT_EQ(guest().result("open-while-claimed.status"), "1\n");
  EXPECT_EQ(guest().result("open-while-claimed.stderr"),
            "piotest: /dev/lp0: Device or resource busy, still waiting after "
            "500 ms\n");
}

// Once piotest has ended, only its opener stays, inside lp's open, and it
// ends by itself once the port is free.
TEST_F(QemuLp, OnlyTheWaitingOpenerOutlivesPiotestUntilThePortIsFree) {
  EXPECT_EQ(guest().result("waiting-while-claimed.count"), "1\n");
  EXPECT_EQ(guest().result("left-after-claim.count"), "0\n");
}

// SIGTERM while lp's open waits for the port: held back until the open has
// given up, then it ends the process, before the console writes anything.
TEST_F(QemuLp, SignalDuringTheOpensWaitEndsTheProcessOnceTheOpenGivesUp) {
  ASSERT_EQ(guest().result("claimer1.probe"), "held\n");
  EXPECT_EQ(guest().result("signalled.status"), "143\n");
  EXPECT_EQ(guest().result("signalled.stdout"), "");
  const std::string trace = guest().result("signalled.trace");
  const std::size_t refused = trace.find("DosOpen name=\\DEV\\PIOPORT$");
  ASSERT_NE(refused, std::string::npos) << trace;
  const std::size_t refused_end = trace.find('\n', refused);
  EXPECT_NE(trace.substr(refused, refused_end - refused).find("-> rc=99"),
            std::string::npos)
      << trace;
  const std::string after = trace.substr(refused_end);
  EXPECT_NE(after.find("\nDosRaiseException "), std::string::npos) << trace;
  EXPECT_EQ(after.find("\nDosWrite "), std::string::npos) << trace;
}

// With close_range refused the opener still waits for the port, holding
// nothing of piotest's: a hang would show as cat's timeout status.
TEST_F(QemuLp, WithoutCloseRangeTheWaitingOpenerHoldsNoneOfPiotestsHandles) {
  EXPECT_EQ(guest().result("no-close-range.status"), "0\n");
  EXPECT_EQ(guest().result("no-close-range.stdout"), open_failed_output());
  EXPECT_EQ(guest().result("no-close-range.stderr"),
            "piotest: /dev/lp0: Device or resource busy, still waiting after "
            "500 ms\n");
}

// Each run opened the printer or refused what it found, in one line, and
// none left anything behind.
TEST_F(QemuLp, ALinkFlippingBetweenAPrinterAndAFifoLeavesNothingBehind) {
  std::istringstream statuses(guest().result("flip.status"));
  int runs = 0;
  for (std::string line; std::getline(statuses, line); ++runs) {
    EXPECT_TRUE(line.ends_with(" 0") || line.ends_with(" 1")) << line;
  }
  EXPECT_EQ(runs, 30);
  std::istringstream errors(guest().result("flip.stderr"));
  for (std::string line; std::getline(errors, line);) {
    EXPECT_TRUE(line ==
                    "piotest: /tmp/flip: is a FIFO, not a character "
                    "device" ||
                line == "piotest: /tmp/flip: No such file or directory")
        << line;
  }
  EXPECT_EQ(guest().result("left-after-flip.count"), "0\n");
}

// The open left waiting in the kernel does not keep the device.
TEST_F(QemuLp, DeviceOpensAgainOnceThePortIsFree) {
  EXPECT_EQ(guest().result("open-after-claim.stdout"), session({}));
  EXPECT_EQ(guest().result("open-after-claim.status"), "0\n");
  EXPECT_EQ(guest().result("open-after-claim.stderr"), "");
}

// What the gadget read: the two bytes of the session that wrote them, one
// each, and not the byte that the deaf gadget never took.
TEST_F(QemuUsblp, GadgetReceivesEachWrittenByteOnceInOrder) {
  EXPECT_EQ(guest().result("gadget-cases.data"), std::string("\xff\x00", 2));
}

// The refusing row ran while the gadget read nothing: the first write
// fails once the wait has run out, the next one within the wait.
TEST_F(QemuUsblp, DriverContractHoldsOnUsblp) {
  expect_contract_held(guest(), "contract-deaf");
  expect_contract_held(guest(), "contract");
  // Its write row's two bytes, after the cases'.
  EXPECT_EQ(guest().result("gadget.data"), std::string("\xff\x00\xff\x00", 4));
}

// The byte the deaf gadget never takes is a write fault in the trace, and
// the session ends (a hang would show as the guest's timeout status).
TEST_F(QemuUsblp, ByteNeverTakenIsAWriteFaultInTheTrace) {
  std::istringstream trace(guest().result("01-gadget-never-reads.trace"));
  std::vector<std::string> device_writes;
  for (std::string line; std::getline(trace, line);) {
    if (line.starts_with("DosWrite h=3 ")) {
      device_writes.push_back(line);
    }
  }
  EXPECT_EQ(device_writes,
            std::vector<std::string>{"DosWrite h=3 n=1 -> rc=29 actual=0"});
  EXPECT_EQ(guest().result("01-gadget-never-reads.status"), "1\n");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  bool skipped = false;
  for (auto& [suite, booted] : guests()) {
    if (!booted.work.empty()) {
      std::error_code ignored;
      fs::remove_all(booted.work, ignored);
    }
    if (booted.skipped && !skipped) {
      skipped = true;
      std::fprintf(stderr,
                   "*** The QEMU port test was SKIPPED: %s"
                   "*** tests/qemu/install-packages.sh installs them as "
                   "root.\n",
                   booted.report.c_str());
    }
  }
  return result == 0 && skipped ? kSkipped : result;
}
