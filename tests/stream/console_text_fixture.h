// SPDX-License-Identifier: MIT
// The standard streams set up on the recording platform, with standard
// input and output of the handle types a test chooses.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/console_text.h"
#include "stream/stream_internal.h"
#include "tests/recorder/recording_platform.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void set_up_streams(ULONG input_type, ULONG output_type) {
    recording::reset();
    recording::set_handle_type(0, input_type);
    recording::set_handle_type(1, output_type);
    recording::set_handle_type(2, HANDTYPE_DEVICE);
    ASSERT_EQ(standard_streams_setup(), 0);
    ASSERT_EQ(transfer_area_obtain(), 0);
    recording::forget_requests();
  }

  void TearDown() override { streams_release_all(); }

  static void queue_input(const std::string& bytes, APIRET rc = NO_ERROR) {
    recording::queue_read(0, {rc, {bytes.begin(), bytes.end()}});
  }

  static std::string output() {
    const std::vector<unsigned char> bytes = recording::written(1);
    return {bytes.begin(), bytes.end()};
  }
};
