// SPDX-License-Identifier: MIT
// Whether a signal was dismissed since the newest registration on the
// chain: a read that finds it so does not wait. One rule for the host and
// every test platform on what a registration does to it.
#pragma once

#include <csignal>

#include "platform/os2.h"

// DosSetExceptionHandler's work: links the record as chain_set does, and
// the new registration starts *dismissed afresh. A signal that comes while
// the record is being linked counts as one that came after it; a refused
// registration keeps what was there before. signals_may_come, when given,
// runs where such a signal may come (a test platform delivers its scripted
// ones there).
APIRET register_handler_afresh(TIB* tib, PEXCEPTIONREGISTRATIONRECORD record,
                               volatile std::sig_atomic_t* dismissed,
                               void (*signals_may_come)());
