// SPDX-License-Identifier: MIT
// The device byte channel on the recording platform: each test starts from
// a fresh platform with "PIOPORT$" known as a device and the transfer area
// obtained, and states the requests its operations make.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/stream.h"
#include "stream/stream_internal.h"
#include "tests/recorder/recording_platform.h"

using Lines = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// The first handle the platform hands out: the device stream's.
inline constexpr HFILE kDeviceHandle = 3;

inline const std::string kExpandDevice =
    R"(DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 full=\DEV\PIOPORT$)";
inline const std::string kOpenDevice =
    R"(DosOpen name=\DEV\PIOPORT$ size=0 attr=0x0 flags=0x1 mode=0x20a2 -> rc=0 h=3 action=1)";
inline const std::string kDeviceType =
    "DosQueryHType h=3 -> rc=0 type=0x1 attr=0x0";
inline const std::string kGuardOn = "DosSetExceptionHandler -> rc=0";
inline const std::string kGuardOff = "DosUnsetExceptionHandler -> rc=0";

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Releases every stream a test left on the list and the transfer area.
  void TearDown() override;
  // A fresh start for the next row of a table.
  void start_over();

  // "PIOPORT$" in "rb+", as the command loop opens it, with the open's own
  // requests forgotten.
  Stream* open_device();
  // A disk file of that name, positioned at 0, requests forgotten.
  Stream* open_file(const char* name, const char* mode);
};
