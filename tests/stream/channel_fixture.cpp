// SPDX-License-Identifier: MIT
#include "tests/stream/channel_fixture.h"

void ChannelTest::SetUp() {
  recording::reset();
  recording::register_device("PIOPORT$");
  ASSERT_EQ(transfer_area_obtain(), 0);
  recording::forget_requests();
}

void ChannelTest::TearDown() { streams_release_all(); }

void ChannelTest::start_over() {
  TearDown();
  SetUp();
}

Stream* ChannelTest::open_device() {
  Stream* stream = stream_open("PIOPORT$", "rb+");
  EXPECT_NE(stream, nullptr);
  recording::forget_requests();
  return stream;
}

Stream* ChannelTest::open_file(const char* name, const char* mode) {
  Stream* stream = stream_open(name, mode);
  EXPECT_NE(stream, nullptr);
  recording::forget_requests();
  return stream;
}
