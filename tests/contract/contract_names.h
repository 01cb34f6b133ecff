// SPDX-License-Identifier: MIT
// The platform contract's rows for names: DosQueryPathInfo, and the port
// device's name.
#pragma once

#include "tests/contract/contract_rows.h"

// The port device's name expands to its full name, which opens it as a
// device that existed; a level other than the full name, or a buffer too
// small for it, is refused.
TYPED_TEST_P(PlatformContract, DeviceNameExpandsAndOpens) {
  contract::in_child([] {
    TypeParam::start({});
    const std::size_t mark = TypeParam::requests().size();
    char full[CCHMAXPATH] = {};
    expect_equal(
        DosQueryPathInfo("PIOPORT$", FIL_QUERYFULLNAME, full, sizeof full),
        NO_ERROR, "expand");
    expect_equal(std::string(full), std::string("\\DEV\\PIOPORT$"), "full");
    char small[4] = {};
    expect_equal(
        DosQueryPathInfo("PIOPORT$", FIL_QUERYFULLNAME, small, sizeof small),
        ERROR_BUFFER_OVERFLOW, "small buffer");
    char other[CCHMAXPATH] = {};
    expect_equal(DosQueryPathInfo("PIOPORT$", 1, other, sizeof other),
                 ERROR_INVALID_LEVEL, "other level");
    HFILE handle = 0;
    ULONG action = 0;
    expect_equal(DosOpen(full, &handle, &action, 0, FILE_NORMAL,
                         OPEN_ACTION_OPEN_IF_EXISTS,
                         OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NOINHERIT |
                             OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READWRITE,
                         nullptr),
                 NO_ERROR, "open");
    expect_equal(action, FILE_EXISTED, "action");
    ULONG type = 0;
    ULONG attribute = 0;
    DosQueryHType(handle, &type, &attribute);
    expect_equal(type & 0xFF, HANDTYPE_DEVICE, "type");
    expect_equal(DosClose(handle), NO_ERROR, "close");
    const std::string h = std::to_string(handle);
    expect_equal(contract::requests_since<TypeParam>(mark),
                 (std::vector<std::string>{
                     "DosQueryPathInfo name=PIOPORT$ level=5 n=260 -> rc=0 "
                     "full=\\DEV\\PIOPORT$",
                     "DosQueryPathInfo name=PIOPORT$ level=5 n=4 -> rc=111",
                     "DosQueryPathInfo name=PIOPORT$ level=1 n=260 -> rc=124",
                     "DosOpen name=\\DEV\\PIOPORT$ size=0 attr=0x0 flags=0x1 "
                     "mode=0x20a2 -> rc=0 h=" +
                         h + " action=1",
                     "DosQueryHType h=" + h + " -> rc=0 type=0x1 attr=0x0",
                     "DosClose h=" + h + " -> rc=0"}),
                 "trace");
  });
}
