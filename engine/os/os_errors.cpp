/*
 * Keeps the last system code and its errno for each thread, and translates in two steps: errno to
 * system code, then system code to engine number. The pair changes only through SetLastOSError, so
 * an old failure stays readable until the next record.
 */
#include "engine/os/os_errors.h"

#include <cerrno>

#include "engine/os/error_codes.h"

namespace qorvan {

namespace {
thread_local int last_os_error = 0;
thread_local int last_os_errno = 0;
} // namespace

int LastOSError() {
  return last_os_error;
}
int LastOSErrno() {
  return last_os_errno;
}

void SetLastOSError(int os_error, int err) {
  last_os_error = os_error;
  last_os_errno = err;
}

int SetLastOSErrorFromErrno(int err) {
  // The translation itself records nothing; storing code and errno together keeps the pair
  // consistent.
  int code = OSErrorFromErrno(err);
  SetLastOSError(code, err);
  return code;
}

int OSErrorFromErrno(int err) {
  using namespace os_error;
  switch (err) {
  case 0:
    return kSuccess;
  case ENOENT:
    return kFileNotFound;
  case ENOTDIR:
    return kPathNotFound;
  case EMFILE:
  case ENFILE:
    return kTooManyOpenFiles;
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR:
    return kAccessDenied;
  case EBADF:
    return kInvalidHandle;
  case ENOMEM:
    return kNotEnoughMemory;
  case ENODEV:
  case ENXIO:
    return kInvalidDrive;
  case EXDEV:
    return kNotSameDevice;
  case EBUSY:
  case ETXTBSY:
    return kSharingViolation;
  case EAGAIN:
    return kLockViolation;
  case EINVAL:
  case EOVERFLOW:
    return kInvalidParameter;
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return kDiskFull;
  case EEXIST:
    return kAlreadyExists;
  case ENOTEMPTY:
    return kDirNotEmpty;
  case ENAMETOOLONG:
    return kFilenameTooLong;
  // An unlisted errno becomes 1117, which the second step turns into QORVAN_OSUNKNOWN.
  default:
    return kIoDevice;
  }
}

// Zero has no case, so success would also give 11047; call this only after a failure.
int OSErrorToEngineError(int os_error) {
  switch (os_error) {
  case 2:
  case 3:
    return QORVAN_OSENOENT;
  case 4:
    return QORVAN_OSEMFILE;
  case 5:
  case 32:
  case 65:
  case 183:
    return QORVAN_OSEACCES;
  case 6:
    return QORVAN_OSEBADF;
  case 8:
  case 14:
    return QORVAN_OSENOMEM;
  case 15:
    return QORVAN_OSENODEV;
  case 17:
    return QORVAN_OSENOTSAM;
  default:
    return QORVAN_OSUNKNOWN;
  }
}

} // namespace qorvan
