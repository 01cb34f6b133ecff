// SPDX-License-Identifier: MIT
#include "stream/console_text.h"

int console_flush_output() { return stream_flush(standard_output()); }
