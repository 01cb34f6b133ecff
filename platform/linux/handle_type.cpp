// SPDX-License-Identifier: MIT
// DosQueryHType: what kind of object a handle is open on.
#include "platform/linux/host_handle.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/request_text.h"

APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr) {
  ULONG type = 0;
  APIRET rc = NO_ERROR;
  if (!injected_failure(Service::DosQueryHType, &rc)) {
    rc = host_handle_type(hFile, &type);
    if (rc != NO_ERROR) {
      type = 0;
    }
  }
  // The host keeps no device attribute word.
  constexpr ULONG kAttribute = 0;
  if (pType != nullptr) {
    *pType = type;
  }
  if (pAttr != nullptr) {
    *pAttr = kAttribute;
  }
  trace_request(
      [=] { return request_text::query_htype(hFile, rc, type, kAttribute); });
  return rc;
}
