// SPDX-License-Identifier: MIT
// Waiting on a standard handle that another program left in non-blocking
// mode. The flag belongs to the open file that the programs share, so it is
// left as it is: a request that meets EAGAIN waits here until the handle is
// ready and then tries again, so that it behaves as a blocking one would.
#pragma once

// True when the request should try again on `descriptor`: a standard
// handle whose host call failed with `error` EAGAIN. Waits first until the
// handle is ready for reading (for_reading) or writing. A signal ends a
// read's wait, with false and errno EINTR, as it ends a blocking read; a
// write waits on, as a blocking write is never abandoned.
bool waited_until_ready(int descriptor, int error, bool for_reading);
