// SPDX-License-Identifier: MIT
#include "tests/support/node_group.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

NodeGroup group_outside() {
  if (geteuid() != 0) {
    return {};
  }
  std::vector<gid_t> joined(static_cast<std::size_t>(getgroups(0, nullptr)));
  joined.resize(static_cast<std::size_t>(
      getgroups(static_cast<int>(joined.size()), joined.data())));
  for (const char* name : {"lp", "daemon", "nogroup"}) {
    const group* entry = getgrnam(name);
    if (entry == nullptr || entry->gr_gid == 0 || entry->gr_gid == getegid()) {
      continue;
    }
    bool member = false;
    for (gid_t id : joined) {
      member = member || id == entry->gr_gid;
    }
    if (!member) {
      return {true, entry->gr_gid, entry->gr_name};
    }
  }
  return {};
}

bool give_to_group(const std::string& path, const NodeGroup& group,
                   mode_t mode) {
  return chown(path.c_str(), static_cast<uid_t>(-1), group.id) == 0 &&
         chmod(path.c_str(), mode) == 0;
}
