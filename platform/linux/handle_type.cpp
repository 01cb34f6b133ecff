// SPDX-License-Identifier: MIT
// DosQueryHType: what kind of object a handle is open on.
#include "platform/linux/host_handle.h"
#include "platform/linux/service_call.h"
#include "platform/os2.h"
#include "platform/shared/request_text.h"

APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr) {
  // The host keeps no device attribute word.
  constexpr ULONG kAttribute = 0;
  ULONG type = 0;
  const APIRET rc = serve(
      Service::DosQueryHType,
      [&] {
        const APIRET found = host_handle_type(hFile, &type);
        if (found != NO_ERROR) {
          type = 0;
        }
        return found;
      },
      [&](APIRET code) {
        return request_text::query_htype(hFile, code, type, kAttribute);
      });
  if (pType != nullptr) {
    *pType = type;
  }
  if (pAttr != nullptr) {
    *pAttr = kAttribute;
  }
  return rc;
}
