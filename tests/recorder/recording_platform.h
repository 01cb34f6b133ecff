// SPDX-License-Identifier: MIT
// The recording platform: an implementation of every service in
// platform/os2.h for tests. A test scripts the answers the services give,
// runs the code under test, and then states the exact requests it made: each
// request is recorded as one line in the host trace's form (request_text),
// in the order issued.
//
// Handles 0, 1 and 2 start out open as character devices (the console).
// Every other handle is unknown until DosOpen opens it or set_handle_type
// makes it known; requests on an unknown handle answer ERROR_INVALID_HANDLE.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/shared/service_list.h"

namespace recording {

// Forgets every request and every scripted answer, empties the exception
// chain and the exit list, and starts handle and call numbering afresh.
void reset();

// ---- Handles

// Makes the handle known, with the type DosQueryHType reports for it.
void set_handle_type(HFILE handle, ULONG type);

struct ReadAnswer {
  APIRET rc;
  // Handed out as the bytes read, whatever rc. When the request asks for
  // fewer, that read answers 0 and the rest stays queued, with rc, as the
  // next answer.
  std::vector<unsigned char> bytes;
};
// Answers for successive DosRead calls on the handle. With nothing queued a
// read answers rc 0 with 0 bytes (end of data).
void queue_read(HFILE handle, ReadAnswer answer);

inline constexpr ULONG kTakeAll = 0xFFFFFFFF;
struct WriteAnswer {
  APIRET rc;
  // How many of the bytes the handle takes (at most the count asked).
  ULONG taken;
};
// Answers for successive DosWrite calls on the handle. With nothing queued a
// write answers rc 0 and takes every byte.
void queue_write(HFILE handle, WriteAnswer answer);

// Every byte the handle took, in order. A failed or short write adds the
// bytes it reported taken, no more.
std::vector<unsigned char> written(HFILE handle);

// DosSetFilePtr on the handle answers rc and moves nothing.
void fail_file_pointer(HFILE handle, APIRET rc);

// ---- Names

// Names that the platform knows as character devices: DosQueryPathInfo
// expands such a name to "\DEV\" + name, and DosOpen of that expanded name
// opens a device. Any other name expands to "C:\WORK\" + name and opens a
// disk file.
void register_device(const std::string& name);

// DosQueryPathInfo of the name yields full (still subject to the buffer
// size: a name that does not fit is ERROR_BUFFER_OVERFLOW).
void answer_path_info(const std::string& name, const std::string& full);
// DosQueryPathInfo of the name answers rc.
void fail_path_info(const std::string& name, APIRET rc);

struct OpenAnswer {
  APIRET rc;
  HFILE handle;
  ULONG type;
};
// DosOpen of the (expanded) name answers this instead of the default, which
// opens the lowest free handle from 3 upwards.
void answer_open(const std::string& name, OpenAnswer answer);
// Return codes for successive DosOpen calls, whatever the name: a non-zero
// one fails that call; 0 lets it open as otherwise scripted.
void queue_open_rc(APIRET rc);

// ---- Any service

// The services as the host names them: one list for every platform.
using Service = ::Service;

// The call_number-th call of the service (counting from 1 since the reset)
// returns rc and does nothing else; its outputs are zero.
void fail_call(Service service, unsigned call_number, APIRET rc);
// Every call of the service returns rc and does nothing else.
void fail_every_call(Service service, APIRET rc);

// ---- Signals (XCPT_SIGNAL_INTR, XCPT_SIGNAL_BREAK, XCPT_SIGNAL_KILLPROC)
//
// A signal goes through the exception chain from the newest handler. One
// that no handler dismisses would end the process: here the line
// "ended by signal N" is recorded and the code goes on, so that a test can
// assert where it happened.

// A signal that a handler dismissed keeps every later DosRead from reading
// (it answers ERROR_INTERRUPT with 0 bytes, its queued answer stays queued)
// until the next DosSetExceptionHandler, as the host's reads do not wait
// then.
void deliver_signal(ULONG signal);
// The signal arrives while the next DosRead on the handle waits. That read
// is abandoned: it answers ERROR_INTERRUPT with 0 bytes and its queued
// answer stays queued. Signals scripted for the same call arrive during it
// one after the other, in the order scripted.
void deliver_signal_during_read(HFILE handle, ULONG signal);
// The signal arrives during the next call of the service, which then
// completes as scripted (a DosRead is abandoned as above).
void deliver_signal_during(Service service, ULONG signal);
// The signal arrives during the call_number-th call of the service
// (counting from 1 since the reset, as fail_call does) once its work is
// done, just before it returns: after a DosUnsetExceptionHandler has taken
// its record off the chain, say. A call that a fault rule answers does no
// work, and the signal does not arrive.
void deliver_signal_after_work(Service service, unsigned call_number,
                               ULONG signal);
// The signal arrives during the call_number-th call of the service just
// before its work begins: a DosUnsetExceptionHandler's record is still on
// the chain then. As after the work, a call that a fault rule answers does
// no work, and the signal does not arrive.
void deliver_signal_before_work(Service service, unsigned call_number,
                                ULONG signal);

// ---- Process

// What DosExit throws after running the exit list, in place of ending the
// process. Only the recording platform throws it; run_process catches it.
struct ProcessExit {
  ULONG result;
};
// Runs body as a process would run: the result DosExit was given, or none
// when body returned without calling it.
std::optional<ULONG> run_process(const std::function<void()>& body);

// What is thrown in place of the end of the process by a signal that no
// handler dismissed, when signals end the process (below).
struct ProcessSignalled {
  ULONG signal;
};
// From now until the reset, a signal that no handler dismisses ends the
// process as on the host, after its "ended by signal N" line: at once when
// the focus was never taken (the signal's default action), else once the
// exit routines have run with the signal's termination code. The end
// throws ProcessSignalled.
void let_signals_end_the_process();

// The environment block DosGetInfoBlocks reports: NAME=VALUE entries.
void set_environment(const std::vector<std::string>& entries);

// ---- Reading back

// Every request since the reset (or since forget_requests), in order.
const std::vector<std::string>& requests();
// The same without the exception services (DosSetExceptionHandler,
// DosUnsetExceptionHandler, DosUnwindException, DosRaiseException), which
// most tests do not state. "ended by signal N" lines stay.
std::vector<std::string> file_requests();
void forget_requests();

// The lines a signal leaves in requests(): its report raised again (signal
// as the report's first parameter), and the process ended by it when
// nobody handles it.
inline std::string raised_signal_line(ULONG signal) {
  return "DosRaiseException num=0xc0010003 signal=" + std::to_string(signal) +
         " -> rc=0";
}
inline std::string ended_by_signal_line(ULONG signal) {
  return "ended by signal " + std::to_string(signal);
}

}  // namespace recording
