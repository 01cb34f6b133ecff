// SPDX-License-Identifier: MIT
// The Linux host behind platform/os2.h: what its files share, one section
// each, named for the file that holds it. Only the host's own files and
// the tests of its parts include it; the drivers see only the error
// translation (host_error.h), and only start-up sees the settings and the
// driver table (settings.h).
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

#include "platform/drivers/port_driver.h"
#include "platform/errno/host_error.h"
#include "platform/host/trace_stamp.h"
#include "platform/os2.h"
#include "platform/shared/request_envelope.h"
#include "platform/shared/service_list.h"
#include "platform/shared/standard_handles.h"

// The two directions of a standard handle's private description.
inline constexpr int kPrivateForReading = 0;
inline constexpr int kPrivateForWriting = 1;
inline constexpr int kPrivateDirections = 2;

// platform_state.cpp: what the host platform holds for the whole process,
// set up by the first service call from the settings: the driver behind
// "PIOPORT$", the trace, the envelope.

// The platform's start, as the first request makes it (platform() below).
void start_platform();

struct PlatformState {
  // Null when no driver is loaded: "PIOPORT$" is then an ordinary name.
  std::unique_ptr<PortDriver> driver;
  // -1 without a trace. Kept far above the handles the program sees.
  int trace_descriptor = -1;
  // Each trace line starts with its time stamp.
  bool trace_timed = false;
  // Each standard handle's private description (files_transfer.cpp), for
  // reading and for writing: its terminal or pipe opened again,
  // non-blocking, so that a transfer never waits outside the one wait
  // while the handle's own description, shared with other processes, stays
  // as it is. Kept as the trace is; -1 until a transfer needs one.
  int private_descriptions[kPrivateDirections][kStandardHandles] = {
      {-1, -1, -1}, {-1, -1, -1}};
  // The monotonic clock when the platform started, from which a timed
  // trace counts.
  timespec started{};
  // The fault rules (the settings' own, which start-up keeps) and the trace
  // of every request. Watched until the platform has started, which the
  // first request's count does.
  RequestEnvelope envelope{.rules = {},
                           .calls = {},
                           .traced = false,
                           .watched = true,
                           .request = {},
                           .start = start_platform};
  // The standard handles the process was started without, or that were
  // closed since.
  bool standard_closed[kStandardHandles] = {};
};

// Starts the platform on first use. A malformed setting ends the process
// there, with status 2 and one line on standard error; without the memory
// to start, the platform answers every request ERROR_NOT_ENOUGH_MEMORY.
PlatformState& platform();

// The platform's state whether it has started or not: for the envelope,
// which starts it.
extern PlatformState host_platform;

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
// The first request starts the platform, on the envelope's watched path.
void trace_request(const RequestRecord& request) noexcept;
template <typename Work, typename Line>
APIRET serve(Service service, Work work, Line line) noexcept {
  return serve_request(&host_platform.envelope, service, work, line,
                       trace_request);
}

// host_usage.cpp: the questions the host answers itself before the program
// starts, before it reads its settings (which may be what the asker needs
// help with): --help (or -h), --version or --ports as the first argument.
// The answer goes to standard output and the process ends there, with
// status 0, or 1 and a line on standard error when the answer cannot be
// written; nothing is opened, traced or written but the answer. Returns
// when the first argument asks none of them, after one line on standard
// error for each argument that looks like an option (--NAME) and is none
// here, since the program ignores every argument.
void answer_host_question();

// port_list.cpp: --ports, the printer ports of this machine, as the kernel
// lists them. Where it looks: sysfs, the device nodes and procfs, or a
// test's tree.
struct PortListRoots {
  std::string sys = "/sys";
  std::string dev = "/dev";
  std::string proc = "/proc";
};

// What --ports writes: `ports` for standard output, one line per port
// whose node is there, three fields by tabs: the PIOPORT_DRIVER value that
// opens it, what it is, and "ok" or the one reason why this process cannot
// open it now, in the words of a failed open (its device file check
// first). `note`, for standard error: each port the kernel lists whose
// node is missing, with the modules that make it, and what each kind can
// do; when none is found, one line that says so and which kernel modules
// provide ports. Nothing is opened but the kernel's lists: a port could
// print or block.
struct PortListing {
  std::string ports;
  std::string note;
};
PortListing port_list(const PortListRoots& roots);

// info_blocks.cpp: the process's own facts in OS/2's form.

// The program's arguments as the host started it, the program's name
// first, as main gets them; none when the host did not hand them over.
struct HostArguments {
  int count;
  char* const* vector;
};
HostArguments host_argument_vector();

// The same command line in one block: the program name and each argument,
// each zero-ended, `*size` bytes. Built once; null when the memory cannot
// be had.
const char* host_arguments(std::size_t* size);

// The process's information block, with its environment and command line,
// built on the first call without exceptions (start-up asks for it first
// of all). Null until both could be built; a failed attempt is made again
// at the next call.
PIB* process_info_block();

// handle_table.cpp: the one table from a program's handle to what it is on
// the host. OS/2 handles are host descriptors, used as they are, and a
// descriptor open on "PIOPORT$" is served by the port driver. Every service
// looks its handle up here once.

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

struct HostHandle {
  // -1 when the handle is not the program's: no descriptor can have that
  // number, a standard handle is closed (its number is held by a
  // placeholder), or the descriptor is the platform's own (the trace, a
  // standard handle's private description, the wake pipe).
  int descriptor;
  // The driver when the handle is open on the port device, else null.
  PortDriver* driver;
};

// Any handle but a standard one (below): the device list, then the
// platform's own descriptors.
HostHandle host_handle_beyond_standard(HFILE handle);

// A standard handle is never on the port device: while it is open no open
// can be given its number, and once closed it answers as not open. Nor is
// it ever the platform's own: those are opened once the standard handles
// are reserved (one that could not be held by a placeholder counts as
// closed). So standard output's writes, the frequent kind, ask nothing but
// whether it is closed; and, as every service's work, only once the
// platform has started (serve).
inline HostHandle host_handle(HFILE handle) {
  if (handle < kStandardHandles) {
    if (host_platform.standard_closed[handle]) {
      return {-1, nullptr};
    }
    return {static_cast<int>(handle), nullptr};
  }
  return host_handle_beyond_standard(handle);
}

// The one question the host answers about what a handle is: HANDTYPE_FILE,
// HANDTYPE_DEVICE or HANDTYPE_PIPE, with NO_ERROR; or ERROR_INVALID_HANDLE,
// with the type zero.
APIRET host_handle_type(HFILE handle, ULONG* type);

// The in-process devices: "PIOPORT$" served by the driver that the settings
// chose. Each open handle on it is a real descriptor (on /dev/null, so that
// its number is unique among the process's handles) that this table ties to
// the driver.

// The driver for the loaded device (null when none is loaded).
PortDriver* port_device_driver();

// NO_ERROR, or ERROR_NOT_ENOUGH_MEMORY when the table cannot grow.
APIRET device_handle_opened(int descriptor, PortDriver* driver);
void device_handle_closed(int descriptor);

// files_open.cpp: DosOpen's host files.

struct OpenedFile {
  APIRET rc;
  int descriptor;
  ULONG action;
};

inline OpenedFile open_failed(APIRET rc) { return {rc, -1, 0}; }

// The rules of the open flags and the open mode, the same for devices and
// files: NO_ERROR, ERROR_INVALID_PARAMETER or ERROR_INVALID_ACCESS.
APIRET files_check_open_arguments(ULONG flags, ULONG mode);

// Opens the host file that `name` names, as the flags and mode ask, at
// `size` when it is new or replaced.
OpenedFile files_open_host_file(PCSZ name, ULONG size, ULONG flags, ULONG mode);

// files_transfer.cpp: the reads and writes of DosRead and DosWrite on a
// host descriptor, each of which waits only in the one wait
// (platform/drivers/signal_wait.h).

// One read of the descriptor: NO_ERROR with the count (0 at the end of the
// input), ERROR_INTERRUPT when a focus signal ended its wait, or the host's
// refusal.
APIRET files_read_descriptor(int descriptor, PVOID buffer, ULONG size,
                             ULONG* actual);

// Writes until every byte is taken, the host refuses or a focus signal
// ends a wait for room; bytes taken before a refusal or a signal count,
// with NO_ERROR.
APIRET files_write_descriptor(int descriptor, const VOID* bytes, ULONG size,
                              ULONG* actual);

// A write that the host refused with `error`: true when it should try
// again, once there is room. A write of a handle that may wait (any but
// one of the program's own in non-blocking mode) that meets EAGAIN waits
// for room in the one wait (platform/drivers/signal_wait.h); a plain write
// that a signal interrupted tries again. A focus signal ends both: false
// with errno EINTR. Any other error: false. Kept out of DosWrite's loop,
// which seldom needs it.
[[gnu::noinline]] bool waited_for_room(int descriptor, bool may_wait,
                                       int error);

// Closes a standard handle's private descriptions, as the handle closes.
void files_close_private_descriptions(int descriptor);

// Called, when set, once DosRead's wait has seen input and the focus
// signals are open again, right before the read: where another reader of
// the same pipe or terminal may take the input first. A seam for the tests
// of that moment.
inline void (*input_seen_ready)(int descriptor) = nullptr;

// names.cpp: names stay in OS/2 form until host_path turns one into a host
// path, there and nowhere else.

// An OS/2 name on the host's file system: backslashes become slashes.
std::string host_path(const char* os2_name);

// True for "PIOPORT$", bare or after "\DEV\", in any case, while a driver
// is loaded.
bool names_port_device(PCSZ name);

// The lexical part of DosQueryPathInfo's fully qualified name, on a host
// path: `directory` is absolute.
std::string absolute_name(const std::string& path,
                          const std::string& directory);

// trace_file.cpp: the trace of PIOPORT_TRACE.

// Creates the trace file afresh at `path`, appending, and moves its
// descriptor out of the program's way. The descriptor, or -1 with errno
// set when the file cannot be created.
int open_trace(const std::string& path);

// Writes a request's line to the trace (trace_request, above), built on the
// heap with the focus signals held: a signal that would end the process
// (and trace its exit routine) waits until the line is written, and a line
// that cannot be built for want of memory still leaves one in its place.
// DosExit, which no envelope serves, has a line of its own.
void trace_exit(ULONG action, ULONG result) noexcept;

// Moves a descriptor of the platform's own (the trace's, a standard
// handle's private description) as high as the handle limit allows, so
// that the program's handle numbers are the same whatever the platform
// holds; returns its number, `opened` itself under a limit so low that no
// higher one is free.
int move_platform_descriptor_high(int opened);

// exceptions.cpp: the host's side of the exception chain: the one thread's
// information block that heads it.

// The one thread's information block; tib_pexchain is the newest record.
TIB& thread_info_block();

// signals.cpp: the host signals that reach the handler chain, their OS/2
// numbers, and the end of the process by one.

// Ends the process for a report that nobody handled: the exit routines run
// with its termination code, then the process dies by the host signal the
// report came from (SIGABRT for an exception that is no signal).
[[noreturn]] void end_process_for_unhandled_report(
    const EXCEPTIONREPORTRECORD& report);

// The process dies at once by `host_signal`'s default action, so that the
// exit status is the usual one for that signal. Runs no exit routines.
[[noreturn]] void die_by_host_signal_now(int host_signal);

// Holding back the signals that reach the handler chain while the platform
// does work that a handler must not interrupt: the heap is not safe to use
// from a handler that ends the process through the exit routines.
void hold_focus_signals(sigset_t* before);
void release_focus_signals(const sigset_t* before);
// Unblocks the focus signals, whatever held them.
void let_focus_signals_through();

// The mark the signal handler leaves, from signal context, when the chain
// has dismissed a host signal; each DosSetExceptionHandler starts it
// afresh.
volatile std::sig_atomic_t* signal_dismissed_mark();

// True once the handler chain has dismissed a host signal since the newest
// DosSetExceptionHandler: a DosRead then gives up instead of waiting.
bool signal_dismissed_since_registration();

// What every wait looks at: a signal dismissed since the newest
// registration, or one that came once the end had begun (which reaches no
// handler, but ends the end's waits).
bool focus_signal_came();

// signal_wait.cpp: the one wait (platform/drivers/signal_wait.h) on the
// host, which the signal handler always wakes.

// Opens the pipe through which the signal handler wakes every wait, out of
// the program's way as the trace is. Runs at start, once the standard
// handles are reserved; without a descriptor left the waits hold the focus
// signals around their look at the flag instead.
void open_signal_wake_pipe();
bool signal_wake_descriptor(int descriptor);

// Called, when set, in every wait right after its look at the flag and
// before it blocks: where a signal that lands must still end the wait. A
// seam for the tests of that moment.
inline void (*wait_looked_at_flag)() = nullptr;

// Signal context, once a signal is handled: ends every wait under way or
// about to block, and leaves the blocking_transfer under way at once.
// escape_blocking_transfer does not return when it leaves one, so it goes
// last.
void wake_every_wait();
void escape_blocking_transfer();

// A read or a write of `descriptor` that may block in the host and that
// nothing keeps from waiting (a terminal that cannot be opened again, for
// one): the host call, unless a focus signal has come or comes before it
// returns, which leaves it at once, from the signal handler, with -1 and
// errno EINTR (what a read took or a write gave by then is lost). So a
// signal that lands after the last look at the flag still ends it.
enum class HostTransfer { read, write };
ssize_t blocking_transfer(HostTransfer transfer, int descriptor, void* bytes,
                          std::size_t size);

// process.cpp: the end of the process other than by DosExit.

// Runs the exit routines with termination_code (never TC_EXIT), then the
// process dies by host_signal (die_by_host_signal_now). When the process
// is ending already, it dies by the signal at once. It is called with the
// focus signals held (in a signal handler, or by DosRaiseException), and
// they stay held to the end: a second signal changes nothing, the exit
// routines run whole and the process dies by the first.
[[noreturn]] void run_exit_routines_then_die_by_signal(int host_signal,
                                                       ULONG termination_code);

// Whether the end has begun, so that the focus signals stay blocked until
// the process is gone, even when the focus is taken only now.
bool process_keeps_signals_out();
