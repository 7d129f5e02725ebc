#pragma once

// Operating-system error codes as the engine sees them. The engine was written against a system whose
// error numbers differ from Linux errno values; every routine of the OS layer records, per thread, the
// code of that system (file not found = 2, access denied = 5, ...) alongside the errno it came from,
// and OSErrorToEngineError turns the code into the engine's error numbers (11010 ...).

namespace qorvan {

// The system error codes the OS layer produces.
namespace os_error {
inline constexpr int kSuccess = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kOutOfMemory = 14;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
inline constexpr int kSharingViolation = 32;
inline constexpr int kLockViolation = 33;
inline constexpr int kHandleEof = 38;
inline constexpr int kNetworkAccessDenied = 65;
inline constexpr int kInvalidParameter = 87;
inline constexpr int kDiskFull = 112;
inline constexpr int kInvalidName = 123;
inline constexpr int kDirNotEmpty = 145;
inline constexpr int kNotLocked = 158;
inline constexpr int kAlreadyExists = 183;
inline constexpr int kFilenameTooLong = 206;
inline constexpr int kIoDevice = 1117;
} // namespace os_error

// The calling thread's last operating-system error code (0 when the last failing routine left none).
int LastOSError();

// The Linux errno behind the last error (0 when the error did not come from a system call). Messages
// that show "the operating system's own error number" can show both.
int LastOSErrno();

// Records `os_error` (a code of the list above) as the thread's last error, with errno `err`.
void SetLastOSError(int os_error, int err = 0);

// Records the system code for errno `err` and returns it.
int SetLastOSErrorFromErrno(int err);

// The system code for a Linux errno: ENOENT 2, ENOTDIR 3, EMFILE/ENFILE 4, EACCES/EPERM/EROFS/EISDIR 5,
// EBADF 6, ENOMEM 8, ENODEV/ENXIO 15, EXDEV 17, EBUSY/ETXTBSY 32, EAGAIN 33, EINVAL 87, ENOSPC/EDQUOT 112,
// EEXIST 183, ENAMETOOLONG 206, anything else 1117 (input/output error of a device).
int OSErrorFromErrno(int err);

// Maps a system code to the engine's error number: 2, 3 -> 11010; 4 -> 11012; 5, 32, 65, 183 -> 11013;
// 6 -> 11014; 8, 14 -> 11016; 15 -> 11023; 17 -> 11025; anything else -> 11047.
int OSErrorToEngineError(int os_error);

// The same for the calling thread's last error.
inline int OSErrorToEngineError() {
  return OSErrorToEngineError(LastOSError());
}

} // namespace qorvan
