// SPDX-License-Identifier: MIT
// DosSetRelMaxFH: the process's handle limit is the host's soft limit on
// descriptors, moved by the requested change within the hard limit.
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/linux/host_error.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/request_text.h"

namespace {

ULONG as_maximum(rlim_t limit) {
  return static_cast<ULONG>(std::min<rlim_t>(limit, UINT32_MAX));
}

APIRET change_handle_limit(LONG change, ULONG* maximum) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return os2_error_from_errno(errno);
  }
  rlim_t wanted = limit.rlim_cur;
  if (change >= 0) {
    rlim_t room = limit.rlim_max - limit.rlim_cur;
    wanted += std::min<rlim_t>(static_cast<rlim_t>(change), room);
  } else {
    rlim_t lower = static_cast<rlim_t>(-static_cast<std::int64_t>(change));
    wanted -= std::min(lower, limit.rlim_cur);
  }
  if (wanted != limit.rlim_cur) {
    limit.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      return os2_error_from_errno(errno);
    }
  }
  *maximum = as_maximum(limit.rlim_cur);
  return NO_ERROR;
}

}  // namespace

APIRET DosSetRelMaxFH(PLONG pcbReqCount, PULONG pcbCurMaxFH) {
  LONG change = pcbReqCount != nullptr ? *pcbReqCount : 0;
  ULONG maximum = 0;
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosSetRelMaxFH, &rc)) {
    rc = pcbReqCount == nullptr ? ERROR_INVALID_PARAMETER
                                : change_handle_limit(change, &maximum);
  }
  if (pcbCurMaxFH != nullptr) {
    *pcbCurMaxFH = maximum;
  }
  trace_request(
      [=] { return request_text::set_rel_max_fh(change, rc, maximum); });
  return rc;
}
