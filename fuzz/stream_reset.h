// SPDX-License-Identifier: MIT
// Puts the stream machinery back as a fresh process finds it, so that one
// fuzzing process can run the console many times.
#pragma once

// Releases every stream still open (the device after a failed close
// included), the standard streams' buffers and the transfer area.
void streams_reset_for_next_run();
