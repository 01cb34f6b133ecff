// SPDX-License-Identifier: MIT
// The operating-system services piotest is written against, under their OS/2
// names and with OS/2's documented constant values. This is the only header
// that code above platform/ may use to reach the host: the Linux
// implementation lives in platform/linux, and the tests link a recording
// implementation of the same functions instead.
#pragma once

#include <cstdint>

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL32 = ULONG;
using APIRET = ULONG;
using HFILE = ULONG;
using VOID = void;
using PVOID = void*;
using PPVOID = void**;
using PULONG = ULONG*;
using PLONG = LONG*;
using PHFILE = HFILE*;
using PCHAR = char*;
using PSZ = char*;
using PCSZ = const char*;

// Return codes.
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_FUNCTION = 1;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_INVALID_ACCESS = 12;
inline constexpr APIRET ERROR_NOT_READY = 21;
inline constexpr APIRET ERROR_WRITE_FAULT = 29;
inline constexpr APIRET ERROR_READ_FAULT = 30;
inline constexpr APIRET ERROR_GEN_FAILURE = 31;
inline constexpr APIRET ERROR_SHARING_VIOLATION = 32;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_INTERRUPT = 95;
inline constexpr APIRET ERROR_DEVICE_IN_USE = 99;
inline constexpr APIRET ERROR_BROKEN_PIPE = 109;
inline constexpr APIRET ERROR_OPEN_FAILED = 110;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_DISK_FULL = 112;
inline constexpr APIRET ERROR_INVALID_LEVEL = 124;
inline constexpr APIRET ERROR_NEGATIVE_SEEK = 131;
inline constexpr APIRET ERROR_SEEK_ON_DEVICE = 132;
inline constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr APIRET ERROR_INVALID_ADDRESS = 487;

// DosOpen: what to do when the file exists (low nibble) or is new (high
// nibble).
inline constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;

// DosOpen: access, sharing and handle flags of the open mode.
inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
inline constexpr ULONG OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
inline constexpr ULONG OPEN_FLAGS_WRITE_THROUGH = 0x4000;

// DosOpen: the action taken, reported through the action word.
inline constexpr ULONG FILE_EXISTED = 1;
inline constexpr ULONG FILE_CREATED = 2;
inline constexpr ULONG FILE_TRUNCATED = 3;

// File attribute for DosOpen.
inline constexpr ULONG FILE_NORMAL = 0x0000;

// DosSetFilePtr: where the move starts.
inline constexpr ULONG FILE_BEGIN = 0;
inline constexpr ULONG FILE_CURRENT = 1;
inline constexpr ULONG FILE_END = 2;

// DosQueryHType: the handle type, in the low byte of the type result.
inline constexpr ULONG HANDTYPE_FILE = 0x0000;
inline constexpr ULONG HANDTYPE_DEVICE = 0x0001;
inline constexpr ULONG HANDTYPE_PIPE = 0x0002;

// DosQueryPathInfo information level that yields the fully qualified name.
inline constexpr ULONG FIL_QUERYFULLNAME = 5;
// Longest fully qualified name, terminating zero included.
inline constexpr ULONG CCHMAXPATH = 260;

// DosAllocMem attributes.
inline constexpr ULONG PAG_READ = 0x0001;
inline constexpr ULONG PAG_WRITE = 0x0002;
inline constexpr ULONG PAG_EXECUTE = 0x0004;
inline constexpr ULONG PAG_COMMIT = 0x0010;

// Exceptions.
inline constexpr ULONG XCPT_CONTINUE_SEARCH = 0x00000000;
inline constexpr ULONG XCPT_CONTINUE_EXECUTION = 0xFFFFFFFF;
inline constexpr ULONG XCPT_ASYNC_PROCESS_TERMINATE = 0xC0010002;
inline constexpr ULONG XCPT_SIGNAL = 0xC0010003;
// The report handed to unwound handlers when the caller gives none.
inline constexpr ULONG XCPT_UNWIND = 0xC0000026;
// The signal an XCPT_SIGNAL carries, in ExceptionInfo[0].
inline constexpr ULONG XCPT_SIGNAL_INTR = 1;
inline constexpr ULONG XCPT_SIGNAL_KILLPROC = 3;
inline constexpr ULONG XCPT_SIGNAL_BREAK = 4;
// fHandlerFlags of a report record.
inline constexpr ULONG EH_NONCONTINUABLE = 0x01;
inline constexpr ULONG EH_UNWINDING = 0x02;
inline constexpr ULONG EH_EXIT_UNWIND = 0x04;
inline constexpr ULONG EXCEPTION_MAXIMUM_PARAMETERS = 4;

// DosSetSignalExceptionFocus.
inline constexpr BOOL32 SIG_UNSETFOCUS = 0;
inline constexpr BOOL32 SIG_SETFOCUS = 1;

// DosExitList: the function in the low byte, the invocation order above it.
inline constexpr ULONG EXLST_ADD = 1;
inline constexpr ULONG EXLST_REMOVE = 2;
inline constexpr ULONG EXLST_EXIT = 3;

// DosExit.
inline constexpr ULONG EXIT_THREAD = 0;
inline constexpr ULONG EXIT_PROCESS = 1;

// Termination codes handed to an exit-list routine.
inline constexpr ULONG TC_EXIT = 0;
inline constexpr ULONG TC_HARDERROR = 1;
inline constexpr ULONG TC_TRAP = 2;
inline constexpr ULONG TC_KILLPROCESS = 3;
inline constexpr ULONG TC_EXCEPTION = 4;

struct EAOP2;  // Extended attributes; piotest never passes any.
using PEAOP2 = EAOP2*;

struct CONTEXTRECORD;  // Register state; never inspected by piotest.
using PCONTEXTRECORD = CONTEXTRECORD*;

struct EXCEPTIONREPORTRECORD {
  ULONG ExceptionNum;
  ULONG fHandlerFlags;
  EXCEPTIONREPORTRECORD* NestedExceptionReportRecord;
  PVOID ExceptionAddress;
  ULONG cParameters;
  ULONG ExceptionInfo[EXCEPTION_MAXIMUM_PARAMETERS];
};
using PEXCEPTIONREPORTRECORD = EXCEPTIONREPORTRECORD*;

struct EXCEPTIONREGISTRATIONRECORD;
using PEXCEPTIONREGISTRATIONRECORD = EXCEPTIONREGISTRATIONRECORD*;

// Returns XCPT_CONTINUE_EXECUTION to dismiss the exception, or
// XCPT_CONTINUE_SEARCH to hand it to the next handler in the chain.
using ERR = ULONG (*)(PEXCEPTIONREPORTRECORD report,
                      PEXCEPTIONREGISTRATIONRECORD registration,
                      PCONTEXTRECORD context, PVOID dispatcher_context);

// One link of the thread's handler chain. Callers embed it as the first
// member of a larger record to find their own state from the handler.
struct EXCEPTIONREGISTRATIONRECORD {
  EXCEPTIONREGISTRATIONRECORD* prev_structure;
  ERR ExceptionHandler;
};

struct TIB {
  PVOID tib_pexchain;  // Innermost EXCEPTIONREGISTRATIONRECORD.
  PVOID tib_pstack;
  PVOID tib_pstacklimit;
  PVOID tib_ptib2;
  ULONG tib_version;
  ULONG tib_ordinal;
};
using PTIB = TIB*;

struct PIB {
  ULONG pib_ulpid;
  ULONG pib_ulppid;
  ULONG pib_hmte;
  PCHAR pib_pchcmd;  // Program name, then the arguments, each zero-ended.
  PCHAR pib_pchenv;  // NAME=VALUE strings, each zero-ended; a zero ends them.
  ULONG pib_flstatus;
  ULONG pib_ultype;
};
using PPIB = PIB*;

using PFNEXITLIST = void (*)(ULONG termination_code);

// File services.
APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
               ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode,
               PEAOP2 peaop2);
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
APIRET DosWrite(HFILE hFile, const VOID* pBuffer, ULONG cbWrite,
                PULONG pcbActual);
APIRET DosClose(HFILE hFile);
APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr);
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf,
                        ULONG cbInfoBuf);
APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual);
APIRET DosSetRelMaxFH(PLONG pcbReqCount, PULONG pcbCurMaxFH);

// Memory services.
APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag);
APIRET DosFreeMem(PVOID pb);

// Exception services.
APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec);
APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec);
APIRET DosUnwindException(PEXCEPTIONREGISTRATIONRECORD phandler,
                          PVOID pTargetIP, PEXCEPTIONREPORTRECORD pERepRec);
APIRET DosRaiseException(PEXCEPTIONREPORTRECORD pexcept);
APIRET DosSetSignalExceptionFocus(BOOL32 flag, PULONG pulTimes);

// Process services.
APIRET DosGetInfoBlocks(PTIB* pptib, PPIB* pppib);
APIRET DosExitList(ULONG ordercode, PFNEXITLIST pfn);
[[noreturn]] VOID DosExit(ULONG action, ULONG result);
