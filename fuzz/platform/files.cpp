// SPDX-License-Identifier: MIT
// Files and handles: DosOpen, DosRead, DosWrite, DosClose, DosQueryHType,
// DosSetFilePtr and DosSetRelMaxFH, each sent to the standard handle or
// the device it names.
#include "fuzz/platform/fuzz_run.h"
#include "platform/shared/request_text.h"

namespace {

APIRET read_handle(HFILE handle, PVOID buffer, ULONG asked, PULONG actual) {
  if (handle == kInput && standard_open(kInput)) {
    return read_input(buffer, asked, actual);
  }
  if (handle == kDevice) {
    return read_device(buffer, asked, actual);
  }
  check(false, "read of a handle that is not read");
  return standard_open(handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
}

// Standard error takes what it is given, and keeps none of it.
APIRET write_handle(HFILE handle, const unsigned char* bytes, ULONG n,
                    PULONG actual) {
  if (handle == kOutput && standard_open(kOutput)) {
    return write_output(bytes, n, actual);
  }
  if (handle == kDevice) {
    return write_device(bytes, n, actual);
  }
  check(false, handle == kErrorOutput
                   ? "a write to standard error"
                   : "write of a handle that is not written");
  if (handle == kErrorOutput && standard_open(kErrorOutput)) {
    *actual = n;
    return NO_ERROR;
  }
  return standard_open(handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
}

APIRET close_handle(HFILE handle) {
  if (handle == kDevice) {
    return close_device();
  }
  check(false, "close of a handle other than the device's");
  if (!standard_open(handle)) {
    return ERROR_INVALID_HANDLE;
  }
  current_run().standard_closed[handle] = true;
  return NO_ERROR;
}

APIRET query_handle_type(HFILE handle, PULONG type) {
  if (handle < HFILE{kStandardHandles}) {
    return standard_handle_type(handle, type);
  }
  if (handle != kDevice) {
    fuzz_fault("handle type asked of a handle that is not open");
  }
  return device_handle_type(type);
}

// Standard input as a disk file moves one byte back; the device is
// positioned at its start.
APIRET move_file_pointer(HFILE handle, LONG offset, ULONG method,
                         PULONG position) {
  FuzzRecord& record = current_run().record;
  if (handle == kInput && standard_open(kInput) && input_is_disk_file()) {
    if (method != FILE_CURRENT || offset != -1) {
      fuzz_fault("standard input moved other than one byte back");
    }
    if (record.input_position == 0) {
      return ERROR_NEGATIVE_SEEK;
    }
    --record.input_position;
    *position = static_cast<ULONG>(record.input_position);
    return NO_ERROR;
  }
  if (handle == kDevice && record.device_open) {
    return position_device(offset, method, position);
  }
  fuzz_fault("positioning of a handle that is not a disk file");
}

// Decision: 3 fails. The limit moves by the change, never below the
// handles open.
APIRET change_handle_limit(LONG change, PULONG maximum) {
  FuzzRun& run = current_run();
  check(change == 64 && run.open_retry_pending,
        "handle limit raised other than by 64 after too many files");
  if (decision() % 4 == 3) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  run.handle_limit_raised = change > 0;
  const ULONG lowest = run.record.device_open ? kDevice + 1 : kDevice;
  run.handle_limit = moved_handle_limit(run.handle_limit, change, lowest);
  *maximum = run.handle_limit;
  return NO_ERROR;
}

}  // namespace

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
               ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode,
               PEAOP2 peaop2) {
  *phf = 0;
  *pulAction = 0;
  return serve(
      Service::DosOpen,
      [&] {
        return open_device(pszFileName, phf, pulAction, cbFile, ulAttribute,
                           fsOpenFlags, fsOpenMode, peaop2);
      },
      [&](APIRET rc) {
        return request_text::open(pszFileName, cbFile, ulAttribute, fsOpenFlags,
                                  fsOpenMode, rc, *phf, *pulAction);
      });
}

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
  *pcbActual = 0;
  return serve(
      Service::DosRead,
      [&] { return read_handle(hFile, pBuffer, cbRead, pcbActual); },
      [&](APIRET rc) {
        return request_text::read(hFile, cbRead, rc, *pcbActual);
      });
}

APIRET DosWrite(HFILE hFile, const VOID* pBuffer, ULONG cbWrite,
                PULONG pcbActual) {
  *pcbActual = 0;
  const auto* bytes = static_cast<const unsigned char*>(pBuffer);
  return serve(
      Service::DosWrite,
      [&] { return write_handle(hFile, bytes, cbWrite, pcbActual); },
      [&](APIRET rc) {
        return request_text::write(hFile, cbWrite, rc, *pcbActual);
      });
}

APIRET DosClose(HFILE hFile) {
  return serve(
      Service::DosClose, [&] { return close_handle(hFile); },
      [&](APIRET rc) { return request_text::close(hFile, rc); });
}

APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr) {
  *pType = 0;
  *pAttr = 0;
  return serve(
      Service::DosQueryHType, [&] { return query_handle_type(hFile, pType); },
      [&](APIRET rc) {
        return request_text::query_htype(hFile, rc, *pType, *pAttr);
      });
}

APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual) {
  *ibActual = 0;
  return serve(
      Service::DosSetFilePtr,
      [&] { return move_file_pointer(hFile, ib, method, ibActual); },
      [&](APIRET rc) {
        return request_text::set_file_ptr(hFile, ib, method, rc, *ibActual);
      });
}

APIRET DosSetRelMaxFH(PLONG pcbReqCount, PULONG pcbCurMaxFH) {
  *pcbCurMaxFH = 0;
  return serve(
      Service::DosSetRelMaxFH,
      [&] { return change_handle_limit(*pcbReqCount, pcbCurMaxFH); },
      [&](APIRET rc) {
        return request_text::set_rel_max_fh(*pcbReqCount, rc, *pcbCurMaxFH);
      });
}
