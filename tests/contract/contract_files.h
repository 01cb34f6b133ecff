// SPDX-License-Identifier: MIT
// The platform contract's rows for the file services: DosOpen, DosRead,
// DosWrite, DosClose, DosQueryHType, DosSetFilePtr and DosSetRelMaxFH.
#pragma once

#include "tests/contract/contract_rows.h"

TYPED_TEST_P(PlatformContract, StandardHandlesReportTheirType) {
  contract::in_child([] {
    TypeParam::start({});
    const ULONG types[] = {HANDTYPE_FILE, HANDTYPE_PIPE, HANDTYPE_DEVICE};
    for (HFILE handle = 0; handle < 3; ++handle) {
      TypeParam::standard_handle(handle, types[handle]);
    }
    const std::size_t mark = TypeParam::requests().size();
    for (HFILE handle = 0; handle < 3; ++handle) {
      ULONG type = 0xFF;
      ULONG attribute = 0xFF;
      expect_equal(DosQueryHType(handle, &type, &attribute), NO_ERROR,
                   "query " + std::to_string(handle));
      expect_equal(type & 0xFF, types[handle],
                   "type of " + std::to_string(handle));
    }
    expect_equal(contract::requests_since<TypeParam>(mark),
                 (std::vector<std::string>{
                     "DosQueryHType h=0 -> rc=0 type=0x0 attr=0x0",
                     "DosQueryHType h=1 -> rc=0 type=0x2 attr=0x0",
                     "DosQueryHType h=2 -> rc=0 type=0x1 attr=0x0"}),
                 "trace");
  });
}

// A standard handle once closed stays closed: every request on it, and a
// second close, finds no handle.
TYPED_TEST_P(PlatformContract, ClosedStandardHandleAnswersInvalidHandle) {
  contract::in_child([] {
    TypeParam::start({});
    TypeParam::standard_handle(2, HANDTYPE_PIPE);
    const std::size_t mark = TypeParam::requests().size();
    expect_equal(DosClose(2), NO_ERROR, "close");
    ULONG count = 77;
    expect_equal(DosWrite(2, "x", 1, &count), ERROR_INVALID_HANDLE, "write");
    expect_equal(count, 0U, "count");
    ULONG type = 77;
    ULONG attribute = 77;
    expect_equal(DosQueryHType(2, &type, &attribute), ERROR_INVALID_HANDLE,
                 "query");
    expect_equal(DosClose(2), ERROR_INVALID_HANDLE, "close again");
    expect_equal(
        contract::requests_since<TypeParam>(mark),
        (std::vector<std::string>{
            "DosClose h=2 -> rc=0", "DosWrite h=2 n=1 -> rc=6 actual=0",
            "DosQueryHType h=2 -> rc=6", "DosClose h=2 -> rc=6"}),
        "trace");
  });
}

// Reading brings what is there and then the end of data; writing takes
// every byte; a closed handle is no handle.
TYPED_TEST_P(PlatformContract, ReadWriteAndCloseOnAFileAndAPipe) {
  for (HandleKind kind : {HandleKind::file, HandleKind::pipe}) {
    SCOPED_TRACE(kind == HandleKind::file ? "file" : "pipe");
    contract::in_child([kind] {
      TypeParam::start({});
      const HFILE in = TypeParam::readable(kind, "abc");
      const HFILE out = TypeParam::writable(kind);
      const std::size_t mark = TypeParam::requests().size();
      char bytes[16] = {};
      ULONG count = 77;
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), NO_ERROR, "read");
      expect_equal(std::string(bytes, count), std::string("abc"), "bytes");
      expect_equal(DosRead(in, bytes, sizeof bytes, &count), NO_ERROR,
                   "read at the end");
      expect_equal(count, 0U, "bytes at the end");
      expect_equal(DosWrite(out, "xyz", 3, &count), NO_ERROR, "write");
      expect_equal(count, 3U, "bytes written");
      expect_equal(TypeParam::taken(out, kind), std::string("xyz"), "taken");
      expect_equal(DosClose(in), NO_ERROR, "close");
      expect_equal(DosRead(in, bytes, sizeof bytes, &count),
                   ERROR_INVALID_HANDLE, "read after close");
      expect_equal(DosClose(in), ERROR_INVALID_HANDLE, "close twice");
      const std::string h = std::to_string(in);
      const std::string o = std::to_string(out);
      expect_equal(
          contract::requests_since<TypeParam>(mark),
          (std::vector<std::string>{"DosRead h=" + h + " n=16 -> rc=0 actual=3",
                                    "DosRead h=" + h + " n=16 -> rc=0 actual=0",
                                    "DosWrite h=" + o + " n=3 -> rc=0 actual=3",
                                    "DosClose h=" + h + " -> rc=0",
                                    "DosRead h=" + h + " n=16 -> rc=6 actual=0",
                                    "DosClose h=" + h + " -> rc=6"}),
          "trace");
    });
  }
}

// The file pointer moves by the offset from where it is and answers the
// new place; a place before the start is refused.
TYPED_TEST_P(PlatformContract, FilePointerMovesBackButNotBeforeTheStart) {
  contract::in_child([] {
    TypeParam::start({});
    const HFILE in = TypeParam::readable(HandleKind::file, "abc");
    const std::size_t mark = TypeParam::requests().size();
    ULONG position = 77;
    expect_equal(DosSetFilePtr(in, -1, FILE_CURRENT, &position),
                 ERROR_NEGATIVE_SEEK, "before the start");
    char bytes[2] = {};
    ULONG count = 0;
    DosRead(in, bytes, sizeof bytes, &count);
    expect_equal(count, 2U, "read");
    expect_equal(DosSetFilePtr(in, -1, FILE_CURRENT, &position), NO_ERROR,
                 "one back");
    expect_equal(position, 1U, "the new place");
    const std::string h = std::to_string(in);
    expect_equal(
        contract::requests_since<TypeParam>(mark),
        (std::vector<std::string>{
            "DosSetFilePtr h=" + h + " offset=-1 method=1 -> rc=131",
            "DosRead h=" + h + " n=2 -> rc=0 actual=2",
            "DosSetFilePtr h=" + h + " offset=-1 method=1 -> rc=0 pos=1"}),
        "trace");
  });
}

// The handle limit moves by the requested change, down as well as up, and
// the new limit is the answer.
TYPED_TEST_P(PlatformContract, HandleLimitMovesByTheRequestedChange) {
  contract::in_child([] {
    TypeParam::start({});
    const std::size_t mark = TypeParam::requests().size();
    LONG change = 0;
    ULONG start = 0;
    expect_equal(DosSetRelMaxFH(&change, &start), NO_ERROR, "no change");
    change = -1;
    ULONG lowered = 0;
    expect_equal(DosSetRelMaxFH(&change, &lowered), NO_ERROR, "lower");
    expect_equal(lowered, start - 1, "lowered by one");
    change = 1;
    ULONG raised = 0;
    expect_equal(DosSetRelMaxFH(&change, &raised), NO_ERROR, "raise");
    expect_equal(raised, start, "raised by one");
    const std::string m = std::to_string(start);
    const std::string l = std::to_string(start - 1);
    expect_equal(
        contract::requests_since<TypeParam>(mark),
        (std::vector<std::string>{"DosSetRelMaxFH change=0 -> rc=0 max=" + m,
                                  "DosSetRelMaxFH change=-1 -> rc=0 max=" + l,
                                  "DosSetRelMaxFH change=1 -> rc=0 max=" + m}),
        "trace");
  });
}

// Lowering the limit never takes it below what the open handles need: the
// device's handle stays inside it however far the change asks.
TYPED_TEST_P(PlatformContract, HandleLimitStaysAboveTheOpenHandles) {
  contract::in_child([] {
    TypeParam::start({});
    HFILE handle = 0;
    ULONG action = 0;
    expect_equal(DosOpen("\\DEV\\PIOPORT$", &handle, &action, 0, FILE_NORMAL,
                         OPEN_ACTION_OPEN_IF_EXISTS,
                         OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NOINHERIT |
                             OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READWRITE,
                         nullptr),
                 NO_ERROR, "open");
    LONG change = -1000000;
    ULONG lowered = 0;
    expect_equal(DosSetRelMaxFH(&change, &lowered), NO_ERROR, "lower");
    expect_equal(lowered > handle, true, "the device's handle inside");
    expect_equal(DosClose(handle), NO_ERROR, "close");
  });
}
