// SPDX-License-Identifier: MIT
// A group for a test's device node that the test process is not in, as
// the group lp is to a user outside it. Only root can give a file such a
// group, so tests that need one run only as root.
#pragma once

#include <sys/types.h>

#include <string>

struct NodeGroup {
  bool found = false;
  gid_t id = 0;
  std::string name;
};

// A named group other than root's that this process is not in; not found
// when the process is not root or the group database has none.
NodeGroup group_outside();

// Gives `path` that group and `mode`; false when that fails.
bool give_to_group(const std::string& path, const NodeGroup& group,
                   mode_t mode);
