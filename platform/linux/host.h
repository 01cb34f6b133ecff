// SPDX-License-Identifier: MIT
// The Linux host behind platform/os2.h: what its subsystems share, one
// section each. Only the host's own files and the tests of its parts
// include it; the drivers see only the error translation (host_error.h).
#pragma once

#include <array>
#include <csignal>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/drivers/driver_registry.h"
#include "platform/drivers/port_driver.h"
#include "platform/errors/host_error.h"
#include "platform/os2.h"
#include "platform/shared/fault_rules.h"
#include "platform/shared/request_envelope.h"
#include "platform/shared/service_list.h"
#include "platform/shared/standard_handles.h"

// The questions the host answers itself before the program starts, before
// it reads its settings (which may be what the asker needs help with):
// --help (or -h), --version or --ports as the first argument. The answer
// goes to standard output and the process ends there, with status 0, or 1
// and a line on standard error when the answer cannot be written; nothing
// is opened, traced or written but the answer. Returns when the first
// argument asks none of them.
void answer_host_question();

// --ports: the printer ports of this machine, as the kernel lists them.
// Where it looks: sysfs, the device nodes and procfs, or a test's tree.
struct PortListRoots {
  std::string sys = "/sys";
  std::string dev = "/dev";
  std::string proc = "/proc";
};

// One line a port found: the PIOPORT_DRIVER value that opens it, what it
// is, and "ok" or the one reason why this process cannot open it now, in
// the words of a failed open; then what each kind can do. When none is
// found, one line that says so and which kernel modules provide ports.
// Nothing is opened but the kernel's lists: a port could print or block.
std::string port_list(const PortListRoots& roots);

// The process's command line as the host gave it: the program name and each
// argument, each zero-ended, `*size` bytes. Read once; null when the memory
// cannot be had, empty when the host cannot tell.
const char* host_arguments(std::size_t* size);

// The host platform's own settings, read from the environment once when the
// platform starts. They belong to the stand-in operating system: the console
// never sees them.
//   PIOPORT_DRIVER  NAME[:OPTIONS], one of the driver table's
//                   (platform/drivers/driver_registry.h)
//   PIOPORT_TRACE   FILE: one line per request
//   PIOPORT_TRACE_TIME  1: each trace line starts with the time since the
//                   process started; 0: it does not (the default)
//   PIOPORT_FAIL    DosName=RC or DosName#K=RC, comma-separated

inline constexpr const char* kDriverSettingName = "PIOPORT_DRIVER";
inline constexpr const char* kTraceSettingName = "PIOPORT_TRACE";
inline constexpr const char* kTraceTimeSettingName = "PIOPORT_TRACE_TIME";
inline constexpr const char* kFailSettingName = "PIOPORT_FAIL";

struct HostSettings {
  DriverChoice driver;
  // Empty: no trace.
  std::string trace_path;
  // Each trace line starts with its time stamp.
  bool trace_timed = false;
  std::vector<FaultRule> faults;
};

struct HostSettingsResult {
  bool ok;
  HostSettings settings;
  // When not ok: the setting's name and what is wrong with it, one line.
  std::string error;
};

// Each argument is the setting's value, or null when it is unset; an empty
// value counts as unset.
HostSettingsResult parse_host_settings(const char* driver, const char* trace,
                                       const char* fail,
                                       const char* trace_time = nullptr);

// Handles 0, 1 and 2 always name the standard handles, as every OS/2
// process owns them. One that the process was started without stays taken
// by a placeholder descriptor, so that no open ever returns its number, and
// every request on it fails as on a handle that is not open.

// Takes the number of each standard handle that is not open. Runs first
// when the platform starts, before anything can open a descriptor.
void standard_handles_reserve(bool closed[kStandardHandles]);

// Closes a standard handle by putting a placeholder in its place, so its
// number stays reserved. NO_ERROR, or ERROR_INVALID_HANDLE when it is
// closed already.
APIRET standard_handle_close(int descriptor, bool closed[kStandardHandles]);

// What the host platform holds for the whole process, set up by the first
// service call: the settings, the driver behind "PIOPORT$", the trace.

struct PlatformState {
  HostSettings settings;
  // Null when no driver is loaded: "PIOPORT$" is then an ordinary name.
  std::unique_ptr<PortDriver> driver;
  // -1 without a trace. Kept far above the handles the program sees.
  int trace_descriptor = -1;
  // Each standard handle's private non-blocking description of its
  // terminal or pipe, kept as the trace is; -1 until a read needs one.
  int private_readers[kStandardHandles] = {-1, -1, -1};
  // The monotonic clock when the platform started, from which a timed
  // trace counts.
  timespec started{};
  // The fault rules (the settings' own) and the trace of every request.
  RequestEnvelope requests;
  // The standard handles the process was started without, or that were
  // closed since.
  bool standard_closed[kStandardHandles] = {};
};

// Moves a descriptor of the platform's own as high as the handle limit
// allows, so that the program's handle numbers are the same whatever the
// platform holds; returns its number, `opened` itself under a limit so low
// that no higher one is free.
int move_platform_descriptor_high(int opened);

// Starts the platform on first use. A malformed setting ends the process
// there, with status 2 and one line on standard error; without the memory
// to start, the platform answers every request ERROR_NOT_ENOUGH_MEMORY.
PlatformState& platform();

// The stamp that starts a line of a timed trace: the seconds from started
// to now with six decimals (the microseconds cut, not rounded, so that the
// stamps of later lines never sort before earlier ones), then a space.
// Returns its length; the text is not zero-ended.
inline constexpr std::size_t kTraceStampSize = 28;
std::size_t trace_stamp(const timespec& started, const timespec& now,
                        char (&stamp)[kTraceStampSize]);

// Holding back the signals that reach the handler chain while the platform
// does work that a handler must not interrupt: the heap is not safe to use
// from a handler that ends the process through the exit routines.

void hold_focus_signals(sigset_t* before);
void release_focus_signals(const sigset_t* before);

// True once the handler chain has dismissed a host signal since the newest
// DosSetExceptionHandler: a DosRead then gives up instead of waiting.
bool signal_dismissed_since_registration();

// Writes a request's line to the trace, built on the heap with the focus
// signals held: a signal that would end the process (and trace its exit
// routine) waits until the line is written, and a line that cannot be built
// for want of memory still leaves one in its place. DosExit, which no
// envelope serves, has a line of its own.
void trace_request(const RequestRecord& request) noexcept;
void trace_exit(ULONG action, ULONG result) noexcept;

// Runs a service's own host work, which may allocate (names, tables),
// and turns an allocation that fails into ERROR_NOT_ENOUGH_MEMORY, so that
// no exception leaves the platform. The work must leave nothing behind when
// it throws. Work on the way to start-up's first requests allocates
// without exceptions instead: a process short of memory may have no room
// to throw one.
template <typename Work>
APIRET host_work(Work work) noexcept {
  try {
    return work();
  } catch (...) {
    // The host's work throws only when it cannot allocate.
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// Every service: the request envelope around its work (which, when it
// allocates, runs as host_work), traced when PIOPORT_TRACE names a file.
template <typename Work, typename Line>
APIRET serve(Service service, Work work, Line line) noexcept {
  return serve_request(&platform().requests, service, work, line,
                       trace_request);
}

// The one table from a program's handle to what it is on the host: OS/2
// handles are host descriptors, used as they are, and a descriptor open on
// "PIOPORT$" is served by the port driver. Every service looks its handle
// up here once.

struct HostHandle {
  // -1 when the handle is not the program's: no descriptor can have that
  // number, a standard handle is closed (its number is held by a
  // placeholder), or the descriptor is the platform's own (the trace, a
  // standard handle's private description).
  int descriptor;
  // The driver when the handle is open on the port device, else null.
  PortDriver* driver;
};

HostHandle host_handle(HFILE handle);

// Called, when set, once DosRead's wait has seen input and the focus
// signals are open again, right before the read: where another reader of
// the same pipe or terminal may take the input first. A seam for the tests
// of that moment.
inline void (*input_seen_ready)(int descriptor) = nullptr;

// The one question the host answers about what a handle is: HANDTYPE_FILE,
// HANDTYPE_DEVICE or HANDTYPE_PIPE, with NO_ERROR; or ERROR_INVALID_HANDLE,
// with the type zero.
APIRET host_handle_type(HFILE handle, ULONG* type);

// The in-process devices: "PIOPORT$" served by the driver that the settings
// chose. Each open handle on it is a real descriptor (on /dev/null, so that
// its number is unique among the process's handles) that this table ties to
// the driver.

// True for "PIOPORT$", bare or after "\DEV\", in any case, while a driver
// is loaded.
bool names_port_device(PCSZ name);

// The driver for the loaded device (null when none is loaded).
PortDriver* port_device_driver();

// NO_ERROR, or ERROR_NOT_ENOUGH_MEMORY when the table cannot grow.
APIRET device_handle_opened(int descriptor, PortDriver* driver);
void device_handle_closed(int descriptor);

// Waiting on a standard handle that another program left in non-blocking
// mode. The flag belongs to the open file that the programs share, so it is
// left as it is: a write that meets EAGAIN waits here until the handle is
// ready and then tries again, so that it behaves as a blocking one would.
// (A read waits for its input before it reads, on any handle: files.cpp.)

// True when the write should try again on `descriptor`: a standard handle
// whose host call failed with `error` EAGAIN. Waits first until the handle
// is ready for writing; a signal does not end the wait, as a blocking
// write is never abandoned.
bool waited_until_writable(int descriptor, int error);

// The lexical part of DosQueryPathInfo's fully qualified name, on a host
// path: `directory` is absolute.
std::string absolute_name(const std::string& path,
                          const std::string& directory);

// The host's side of the exception chain: the one thread's information
// block that heads it, and how the process ends by a signal.

// The one thread's information block; tib_pexchain is the newest record.
TIB& thread_info_block();

// Ends the process by `host_signal` with its default action, so that the
// exit status is the usual one for that signal. Runs no exit routines.
[[noreturn]] void end_by_host_signal(int host_signal);

// The end of the process other than by DosExit.

// Runs the exit routines with termination_code (never TC_EXIT), then ends
// the process by host_signal. When the process is ending already, it ends
// by the signal at once. It is called with the focus signals held (in a
// signal handler, or by DosRaiseException), and they stay held to the end:
// a second signal changes nothing, the exit routines run whole and the
// process dies by the first.
[[noreturn]] void end_process_by_signal(int host_signal,
                                        ULONG termination_code);

// Whether the end has begun, so that the focus signals stay blocked until
// the process is gone, even when the focus is taken only now.
bool process_keeps_signals_out();
