// SPDX-License-Identifier: MIT
// What the console and the opener of a bounded open (bounded_open.h) say
// to each other over their channel, a pair of sequenced-packet sockets:
// the console's side in bounded_open.cpp, the opener's in
// bounded_opener.cpp.
#pragma once

#include "platform/drivers/bounded_open.h"

// What goes over the channel, in this order: the child between says that
// the opener has started (with its process descriptor when it is to be
// ended at the bound), the opener that its open begins, then the outcome
// of the open (with the descriptor on success).
enum class Word { started, began, opened };

struct Message {
  Word word;
  // The host error; 0 with the words that carry none.
  int error;
  // The opener's process id.
  int opener;
};

// The word that lets the opener open, sent by the console once it holds
// what it needs at the bound.
inline constexpr char kGo = 'g';

// Runs in the child between, which starts the opener and sends the first
// message: `started`, with the opener's process descriptor when the opener
// may have to be ended at the bound, or the host error. The opener waits
// on the channel for the console's word before it opens, so that its
// words come after, and it opens not at all when the console closes the
// channel without a word.
[[noreturn]] void start_and_send(const LookedUpFile& file, int flags,
                                 int channel, WaitingOpener at_bound,
                                 const BoundedOpenSeam& seam);
