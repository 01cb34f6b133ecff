// SPDX-License-Identifier: MIT
// Makes one system call of this process, and of everything it starts
// afterwards, fail with a chosen error, as an old kernel (ENOSYS) or a
// container's filter (EPERM) answers it. A seccomp filter: it cannot be
// taken back, so tests install it in a process of their own.
#pragma once

#include <string_view>

// The system call's number by its name, among the few the tests make
// fail (close_range, pidfd_open, pidfd_send_signal, openat, clone, clone3,
// preadv2); -1 for any other.
long system_call_number(std::string_view name);
// An error number by its name (ENOSYS, EPERM, EACCES, EAGAIN, ENOENT,
// EMFILE, EOPNOTSUPP); 0 for any other.
int error_number(std::string_view name);

// From now on the call answers -1 with `error`. False when the filter
// could not be installed.
bool fail_system_call(long number, int error);
// The same for the calls only whose argument `argument` (counted from 0)
// has `value` in its low 32 bits, as a filter that refuses one signal does.
bool fail_system_call_with(long number, int argument, unsigned value,
                           int error);

// From now on the call is held for a supervisor instead, which answers it
// through the descriptor returned (-1 when the filter could not be
// installed): see answer_calls_on_path.
int hold_system_call(long number);

// The supervisor of a held openat: fails with `error` each call made on
// exactly `path` and lets every other one go ahead, until every process
// under the filter has ended or `until_ended` (a process descriptor) has.
void answer_calls_on_path(int listener, int until_ended, std::string_view path,
                          int error);
