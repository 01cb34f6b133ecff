// SPDX-License-Identifier: MIT
#include "platform/shared/signal_since_registration.h"

#include "platform/shared/exception_chain.h"

APIRET register_handler_afresh(TIB* tib, PEXCEPTIONREGISTRATIONRECORD record,
                               volatile std::sig_atomic_t* dismissed,
                               void (*signals_may_come)()) {
  const std::sig_atomic_t before = *dismissed;
  *dismissed = 0;
  if (signals_may_come != nullptr) {
    signals_may_come();
  }
  const APIRET rc = chain_set(tib, record);
  if (rc != NO_ERROR && before != 0) {
    *dismissed = 1;
  }
  return rc;
}
