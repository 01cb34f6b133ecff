// SPDX-License-Identifier: MIT
// The emulated printer port: on its own with each option, and behind
// "PIOPORT$" through the file services.
#include "platform/drivers/emulated_port.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "platform/os2.h"
#include "tests/support/row_name.h"

namespace {

TEST(EmulatedPort, ReadsThePortWithNothingAttachedByDefault) {
  EmulatedPort port{EmulatedPortOptions{}};
  ASSERT_EQ(port.open(), NO_ERROR);
  BYTE buffer[4096] = {};
  ULONG actual = 99;
  EXPECT_EQ(port.read(buffer, sizeof buffer, &actual), NO_ERROR);
  EXPECT_EQ(actual, 1u);
  EXPECT_EQ(buffer[0], 0x7f);
  EXPECT_EQ(buffer[1], 0x00) << "a byte beyond the reply was touched";
  EXPECT_EQ(port.close(), NO_ERROR);
}

struct ReplyCase {
  const char* name;
  ULONG reply;
  ULONG requested;
  ULONG expected;

  friend void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << "reply " << c.reply << " of " << c.requested;
  }
};

class EmulatedPortReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(EmulatedPortReply, AnswersReplyBytesOfStatusCappedByTheRequest) {
  EmulatedPortOptions options;
  options.status = 0xd8;
  options.reply = GetParam().reply;
  EmulatedPort port{options};
  ASSERT_EQ(port.open(), NO_ERROR);
  std::vector<BYTE> buffer(GetParam().requested + 1, 0);
  ULONG actual = 99;
  ASSERT_EQ(port.read(buffer.data(), GetParam().requested, &actual), NO_ERROR);
  EXPECT_EQ(actual, GetParam().expected);
  for (ULONG i = 0; i < actual; ++i) {
    EXPECT_EQ(buffer[i], 0xd8) << "byte " << i;
  }
  EXPECT_EQ(buffer[actual], 0) << "a byte beyond the answer was touched";
}

INSTANTIATE_TEST_SUITE_P(
    , EmulatedPortReply,
    testing::Values(ReplyCase{"OneByteByDefault", 1, 4096, 1},
                    ReplyCase{"NoByte", 0, 4096, 0},
                    ReplyCase{"SeveralBytes", 3, 4096, 3},
                    ReplyCase{"AWholeBuffer", 4096, 4096, 4096},
                    ReplyCase{"CappedByTheRequest", 5, 2, 2},
                    ReplyCase{"NothingForAnEmptyRequest", 1, 0, 0}),
    RowName{});

TEST(EmulatedPort, KeepsTheLastByteWrittenInTheDataRegister) {
  EmulatedPort port{EmulatedPortOptions{}};
  ASSERT_EQ(port.open(), NO_ERROR);
  ULONG actual = 0;
  const BYTE high = 0xFF;
  EXPECT_EQ(port.write(&high, 1, &actual), NO_ERROR);
  EXPECT_EQ(actual, 1u);
  EXPECT_EQ(port.data_register(), 0xFF);
  const BYTE several[] = {0x01, 0x02, 0x00};
  EXPECT_EQ(port.write(several, 3, &actual), NO_ERROR);
  EXPECT_EQ(actual, 3u);
  EXPECT_EQ(port.data_register(), 0x00);
  EXPECT_EQ(port.write(several, 0, &actual), NO_ERROR);
  EXPECT_EQ(actual, 0u);
  EXPECT_EQ(port.data_register(), 0x00);
}

TEST(EmulatedPort, AnswersEachRequestToldToFailWithItsError) {
  EmulatedPortOptions options;
  EmulatedPortOptions refuse_open;
  refuse_open.fail_open = true;
  EXPECT_EQ(EmulatedPort{refuse_open}.open(), ERROR_ACCESS_DENIED);
  options.fail_read = options.fail_write = options.fail_close = true;
  EmulatedPort port{options};
  ASSERT_EQ(port.open(), NO_ERROR);
  BYTE buffer[8] = {};
  ULONG actual = 99;
  const BYTE high = 0xFF;
  EXPECT_EQ(port.read(buffer, sizeof buffer, &actual), ERROR_READ_FAULT);
  EXPECT_EQ(actual, 0u);
  actual = 99;
  EXPECT_EQ(port.write(&high, 1, &actual), ERROR_WRITE_FAULT);
  EXPECT_EQ(actual, 0u);
  EXPECT_EQ(port.data_register(), 0x00) << "a refused byte reached the port";
  EXPECT_EQ(port.close(), ERROR_GEN_FAILURE);
}

// The request shape the console uses on its device.
constexpr ULONG kCreateOrReplace = 0x0012;
constexpr ULONG kDeviceMode = 0x20A2;

TEST(PortDevice, AnswersTheFileServicesUnderEitherName) {
  for (const char* name : {"\\DEV\\PIOPORT$", "pioport$", "/dev/PioPort$"}) {
    HFILE handle = 0;
    ULONG action = 0;
    ASSERT_EQ(DosOpen(name, &handle, &action, 0, FILE_NORMAL, kCreateOrReplace,
                      kDeviceMode, nullptr),
              NO_ERROR)
        << name;
    EXPECT_EQ(action, FILE_EXISTED);
    ULONG type = 99;
    ULONG attribute = 99;
    EXPECT_EQ(DosQueryHType(handle, &type, &attribute), NO_ERROR);
    EXPECT_EQ(type, HANDTYPE_DEVICE);
    BYTE buffer[4096] = {};
    ULONG actual = 0;
    EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, &actual), NO_ERROR);
    EXPECT_EQ(actual, 1u);
    EXPECT_EQ(buffer[0], 0x7f);
    const BYTE low = 0x00;
    EXPECT_EQ(DosWrite(handle, &low, 1, &actual), NO_ERROR);
    EXPECT_EQ(actual, 1u);
    ULONG position = 0;
    EXPECT_EQ(DosSetFilePtr(handle, 0, FILE_BEGIN, &position),
              ERROR_SEEK_ON_DEVICE);
    EXPECT_EQ(DosClose(handle), NO_ERROR);
    EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, &actual),
              ERROR_INVALID_HANDLE)
        << "the device handle outlived its close";
  }
}

TEST(PortDevice, GivesEachOpenItsOwnHandle) {
  HFILE first = 0;
  HFILE second = 0;
  ULONG action = 0;
  ASSERT_EQ(DosOpen("PIOPORT$", &first, &action, 0, FILE_NORMAL,
                    kCreateOrReplace, kDeviceMode, nullptr),
            NO_ERROR);
  ASSERT_EQ(DosOpen("PIOPORT$", &second, &action, 0, FILE_NORMAL,
                    kCreateOrReplace, kDeviceMode, nullptr),
            NO_ERROR);
  EXPECT_NE(first, second);
  EXPECT_EQ(DosClose(first), NO_ERROR);
  BYTE buffer[16];
  ULONG actual = 0;
  EXPECT_EQ(DosRead(second, buffer, sizeof buffer, &actual), NO_ERROR);
  EXPECT_EQ(actual, 1u);
  EXPECT_EQ(DosClose(second), NO_ERROR);
}

}  // namespace
