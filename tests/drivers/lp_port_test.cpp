// SPDX-License-Identifier: MIT
// The lp driver on a host without a printer: the rows of every device-file
// driver (device_file_port_rows.h) with lp's own names and reasons, which
// device numbers are a printer's, the code of an open that came back
// without a descriptor, and a pipe standing for a busy printer. The
// printers themselves are tested in the QEMU guest (tests/qemu).
#include "platform/drivers/lp_port.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <ostream>
#include <string>

#include "platform/drivers/port_driver.h"
#include "platform/errno/host_error.h"
#include "platform/os2.h"
#include "tests/drivers/device_file_port_rows.h"
#include "tests/support/row_name.h"

namespace {

std::unique_ptr<PortDriver> lp(const std::string& path) {
  return std::make_unique<LpPort>(path, kDefaultLpWaitMilliseconds);
}

const DeviceFileDriver kLp{
    "Lp", lp,
    // A node by a printer's name, with the modules that make it.
    "lp9",
    "No such file or directory (the kernel modules parport_pc and lp "
    "provide it: sudo modprobe -a parport_pc lp; a USB adapter's is "
    "/dev/usb/lpN, from usblp: sudo modprobe usblp)",
    "Inappropriate ioctl for device"};

INSTANTIATE_TEST_SUITE_P(, DeviceFilePortOpen, testing::Values(kLp), RowName());
INSTANTIATE_TEST_SUITE_P(, DeviceFilePortPathKind,
                         testing::Combine(testing::Values(kLp),
                                          testing::ValuesIn(path_kinds())),
                         PathKindName());

struct DeviceNumberRow {
  std::string name;
  unsigned major_number;
  unsigned minor_number;
  bool printer;
};

void PrintTo(const DeviceNumberRow& row, std::ostream* out) {
  *out << row.name;
}

class LpDeviceNumber : public testing::TestWithParam<DeviceNumberRow> {};

TEST_P(LpDeviceNumber, IsAPrintersOnlyForLpAndUsblpsSixteenMinors) {
  EXPECT_EQ(is_printer_device_number(GetParam().major_number,
                                     GetParam().minor_number),
            GetParam().printer);
}

INSTANTIATE_TEST_SUITE_P(
    , LpDeviceNumber,
    testing::Values(DeviceNumberRow{"LpFirst", 6, 0, true},
                    DeviceNumberRow{"LpHigh", 6, 255, true},
                    DeviceNumberRow{"UsbPrinterFirst", 180, 0, true},
                    DeviceNumberRow{"UsbPrinterLast", 180, 15, true},
                    DeviceNumberRow{"UsbMinorSixteen", 180, 16, false},
                    DeviceNumberRow{"UsbHiddev", 180, 96, false},
                    DeviceNumberRow{"Null", 1, 3, false},
                    DeviceNumberRow{"Ppdev", 99, 0, false},
                    DeviceNumberRow{"Terminal", 4, 1, false}),
    RowName());

struct FailedOpenRow {
  std::string name;
  // What the bounded open came back with (bounded_open.h).
  int error;
  bool waiting_in_open;
  APIRET rc;
};

void PrintTo(const FailedOpenRow& row, std::ostream* out) { *out << row.name; }

class LpFailedOpen : public testing::TestWithParam<FailedOpenRow> {};

TEST_P(LpFailedOpen, IsBusyOnlyWhileTheOpenItselfWaits) {
  EXPECT_EQ(os2_error_from_errno(
                lp_open_error(GetParam().error, GetParam().waiting_in_open)),
            GetParam().rc);
}

INSTANTIATE_TEST_SUITE_P(
    , LpFailedOpen,
    testing::Values(
        FailedOpenRow{"WaitingInTheOpen", ETIMEDOUT, true, ERROR_DEVICE_IN_USE},
        FailedOpenRow{"OpenerSlowToStart", ETIMEDOUT, false, ERROR_GEN_FAILURE},
        FailedOpenRow{"MissingDevice", ENOENT, false, ERROR_FILE_NOT_FOUND},
        FailedOpenRow{"OpenerNotToBeEnded", EPERM, false, ERROR_ACCESS_DENIED}),
    RowName());

ULONG dismiss_signals(PEXCEPTIONREPORTRECORD report,
                      PEXCEPTIONREGISTRATIONRECORD /*registration*/,
                      PCONTEXTRECORD /*context*/, PVOID /*dispatcher*/) {
  return report->ExceptionNum == XCPT_SIGNAL ? XCPT_CONTINUE_EXECUTION
                                             : XCPT_CONTINUE_SEARCH;
}

struct BusyPrinter {
  const char* name;
  // What the pipe that stands for the printer holds: all it can (it
  // refuses the byte as a busy printer does), or all but room for the
  // byte, which it takes without saying that it has room again (as usblp
  // before the transfer has completed).
  std::size_t filled;

  friend void PrintTo(const BusyPrinter& c, std::ostream* os) { *os << c.name; }
};

class LpWriteToABusyPrinter : public testing::TestWithParam<BusyPrinter> {};

// A focus signal, dismissed as the console's guard does, ends the write's
// wait for a busy printer at once: EINTR, where the bound of a minute
// would give EIO.
TEST_P(LpWriteToABusyPrinter, GivesUpAtOnceForAFocusSignal) {
  const pid_t child = fork();
  if (child == 0) {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK) != 0) {
      _exit(2);
    }
    const std::string filling(GetParam().filled, 'x');
    if (write(ends[1], filling.data(), filling.size()) !=
        static_cast<ssize_t>(filling.size())) {
      _exit(3);
    }
    ULONG times = 0;
    DosSetSignalExceptionFocus(SIG_SETFOCUS, &times);
    EXCEPTIONREGISTRATIONRECORD dismissing{nullptr, dismiss_signals};
    DosSetExceptionHandler(&dismissing);
    raise(SIGTERM);
    const LpDevice printer("", kMaxLpWaitMilliseconds);
    _exit(printer.write_data(ends[1], 0xFF) == EINTR ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A pipe holds 16 pages: full, or full but for the last page's room.
INSTANTIATE_TEST_SUITE_P(
    , LpWriteToABusyPrinter,
    testing::Values(BusyPrinter{"RefusingTheByte", 16 * 4096},
                    BusyPrinter{"NotYetDoneWithIt", 15 * 4096 + 1}),
    RowName());

}  // namespace
