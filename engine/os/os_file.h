#pragma once

// File routines of the OS layer. Every file the engine touches is opened, read, written, locked,
// renamed and deleted through these, on 8-bit file names of at most kMaxOSFileName bytes. They
// reproduce the semantics the engine was designed for on top of Linux:
//  - Share modes: an open that shares the file coexists with other sharing opens; an exclusive open
//    or a create is refused while any other handle (of this or another process) has the file open,
//    and blocks every later open. Delete and rename are refused while the file is open anywhere.
//  - Byte-range locks never wait and are exclusive: a range overlapping one held through any other
//    handle, or through the same handle, is refused. Unlock takes exactly a range that the same handle
//    locked. Locks vanish when their handle closes or their process dies. A handle on a file this
//    process may not open for writing at all (permissions, read-only media) can only hold shared
//    kernel locks: other processes' read-only handles on that file are then not kept out of its
//    ranges or its exclusive open (within the process they still are).
//  - A file whose permissions carry no write bit has the read-only attribute: it cannot be opened for
//    writing, truncated by a create, or deleted (access denied), whoever the user is.
//  - Names are found without regard to case: the exact name first, else one scan of its folder; two
//    names differing only in case are an error. A create reuses the one existing spelling.
// Failures return -1 (or false) and leave the reason for LastOSError / OSErrorToEngineError
// (engine/core/os_errors.h). Handles are descriptors closed on exec; any thread may call any routine,
// but a handle has one file position shared by all its users. The temporary and hidden attributes
// have no Linux counterpart: they are accepted and ignored, except that a temporary create refuses an
// existing name. Names starting with '.' count as hidden.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

class TOSHeadView;
class TOSFileView;

inline constexpr int kInvalidOSHandle = -1;
inline constexpr size_t kMaxOSFileName = 260;

// 1 when the file carries the read-only attribute, 0 when not, -1 (last error 2) when it does not exist.
int FileReadOnlyState(const std::string& name);

// Last-write time of a file (not a folder) as a local DOS date-time, date in the high 16 bits;
// -1 when there is no such file or its time has no DOS form (before 1980, after 2107).
int32_t FileDOSAge(const std::string& name);

// FileDOSAge(name) != -1.
bool OSFileExists(const std::string& name);

// Whether the name as it stands names anything (a file, a folder, a link), without a search for other
// cases: one question to the system.
bool OSNameTaken(const std::string& name);

// The size in bytes of a file (not a folder); -1 when there is none.
int64_t OSFileSize(const std::string& name);

// The file an open handle is on; it stays the handle's as long as the handle is open (an open file
// keeps its number, so no file created later gets it). Unknown (Known false) when the system cannot
// tell.
struct TOSFileId {
  uint64_t Device = 0;
  uint64_t Number = 0;
  bool Known = false;
};
TOSFileId OSFileIdOf(int handle);

// Whether `name` names now the very file `id` was taken of (not one deleted or put in its place
// since). The name is taken as it stands, without a search for other cases.
bool OSFileIsAt(const TOSFileId& id, const std::string& name);

// How OpenOSFile opens a file: one named value per call instead of a row of true and false. A
// default-made value opens it for reading and writing, shared with other opens.
struct TOSFileOpenOptions {
  bool ReadOnly = false;
  // Not shared for reading or writing with other opens of the file.
  bool Exclusive = false;
  // Accepted for the callers' sake; an open does not treat these files differently here.
  bool Temporary = false;
  bool Hidden = false;
};

// How CreateOSFile creates a file. A default-made value creates or truncates it and syncs a new
// file's folder entry.
struct TOSFileCreateOptions {
  // An existing name is refused (183).
  bool Temporary = false;
  // Accepted for the callers' sake; the file's attributes are not changed here.
  bool Hidden = false;
  // Sync the folder entry of a newly made file (false where losing the name on a crash is harmless).
  bool SyncFolder = true;
};

// Opens an existing file for reading (ReadOnly) or reading and writing, shared for reading and writing
// unless Exclusive. Returns the handle or -1: 2 not found, 5 access denied (read-write open of a
// read-only file, a folder), 32 refused by another open, 123 two names differ only in case.
int OpenOSFile(const std::string& name, const TOSFileOpenOptions& options = {});

// Creates the file, or truncates the existing one, for reading and writing, not shared. Returns the
// handle or -1 (32 when the file is open elsewhere; the file is then left as it was).
int CreateOSFile(const std::string& name, const TOSFileCreateOptions& options = {});

// Creates a file with no name in the process's private temporary folder (GetTempDirectoryStr), for
// reading and writing by this process alone: it vanishes when its handle closes or the process dies,
// so nothing is left behind whatever happens. Returns the handle or -1.
int CreateNamelessTempOSFile();

// Closes the handle, dropping its byte-range locks. False (6) for a handle that is not open.
bool CloseOSFile(int handle);

// Deletes the file; refused (32) while it is open anywhere, 5 when it is read-only. The folder is
// synced afterwards unless sync_folder is false.
bool DeleteOSFile(const std::string& name, bool sync_folder = true);

// Moves the file; refused while it is open anywhere (32) or when the new name exists (183); across file
// systems 17.
bool RenameOSFile(const std::string& old_name, const std::string& new_name);

// Locks `length` bytes from `offset` without waiting (note the order: length, then offset). False (33)
// on a conflict, 87 for a length <= 0, a negative offset or a range reaching 2^63 - 1 (reserved).
bool LockOSFileRegion(int handle, int64_t length, int64_t offset);

// Locks the `length` bytes from `offset` as that many one-byte ranges, with one call to the system:
// each is then unlocked on its own or in runs, as if locked on its own. False, nothing locked, as
// LockOSFileRegion (33 when any byte is held by another handle or process).
bool LockOSFileRegions(int handle, int64_t length, int64_t offset);

// Unlocks exactly a range this handle locked; false (158) for any other range.
bool UnlockOSFileRegion(int handle, int64_t length, int64_t offset);

// The calls to the system this thread has made to lock or unlock byte ranges so far: what a caller
// compares before and after an operation.
int64_t OSRangeLockCalls();

// Unlocks, with one call to the system, every range this handle locked inside `length` bytes from
// `offset`, when those ranges fill them without a gap or a range of another handle; otherwise false
// (158), nothing unlocked. Same as unlocking each of the ranges on its own.
bool UnlockOSFileRegions(int handle, int64_t length, int64_t offset);

// Unlocks the one-byte ranges at `offsets` (`count` of them, ascending) with one call to the system,
// when this handle holds every one of them and no other byte between the first and the last; bytes
// between that other handles or processes hold stay theirs. Otherwise false (158), nothing unlocked:
// the caller unlocks them one by one. Same as unlocking each on its own. An empty list, or one that
// does not ascend, is refused (87).
bool UnlockOSFileBytes(int handle, const int64_t* offsets, int count);

// Moves the position: origin 0 from the start, 1 from the current position, 2 from the end. Returns
// the new position, -1 on failure (87 for a bad origin or a negative result).
int64_t SeekOSFile(int handle, int origin, int64_t offset);

// The size of the file `handle` is open on, asked without moving its position; -1 on failure.
int64_t OpenOSFileSize(int handle);

// The seeks and size queries this thread has asked the system for so far (SeekOSFile, OpenOSFileSize
// and the truncation's own seek): what a caller compares before and after an operation.
int64_t OSSeekAndSizeCalls();

// Reads up to `count` bytes at the position; fewer only at the end of the file. -1 on failure.
int ReadOSFile(int handle, void* buffer, int count);

// The most bytes one system call should write of a file that is later rewritten in place a block at
// a time (tables, spill files). The system caches a file in pieces as large as the writes that filled
// them, and every later small write into such a piece, and its flush, costs time in proportion to the
// whole piece: after a file was written 1 MiB at a time, a dozen 4 KiB writes and a flush took twice as
// long as in a file written 16 KiB at a time, which costs no more than 4 KiB. A file written once from
// start to end (a journal, an export) writes in calls as large as it likes.
inline constexpr size_t kInPlaceFileWriteBytes = 16 * 1024;

// Writes all `count` bytes at the position, or fails with -1 (a write that comes up short is a
// failure, 112 when the disk is full); 5 on a handle opened read-only. With mostPerCall, no system
// call writes more than that many bytes (0: as many as the system takes).
int WriteOSFile(int handle, const void* buffer, int count, size_t mostPerCall = 0);

// As ReadOSFile and WriteOSFile, at `offset` (>= 0, else 87) and in one call each: the handle's
// position neither counts nor moves.
int ReadOSFileAt(int handle, void* buffer, int count, int64_t offset);
int WriteOSFileAt(int handle, const void* buffer, int count, int64_t offset, size_t mostPerCall = 0);
// As ReadOSFileAt; a read of the file's first bytes takes them from `view` (a view of the same handle's
// file) when it holds them, and with `fileView` a read of at most kViewedReadBytes anywhere in the file
// takes them from that view when it holds them.
inline constexpr int kViewedReadBytes = 8 * 1024;
int ReadOSFileAt(int handle, TOSHeadView& view, void* buffer, int count, int64_t offset,
                 TOSFileView* fileView = nullptr);

// Bytes held in one place, one of several that a write puts one after another in the file.
struct OSWritePiece {
  const void* bytes;
  size_t count;
};
// As WriteOSFileAt, for the bytes of `pieceCount` pieces in a row: what a caller holds in several
// places goes out without being gathered into one buffer first.
int WriteOSFilePiecesAt(int handle, const OSWritePiece* pieces, int pieceCount, int64_t offset,
                        size_t mostPerCall = 0);

// Ends the file at the current position.
bool TruncateOSFile(int handle);

// Forces the file's data to the disk (fdatasync).
bool FlushOSFile(int handle);
// The calls this process has made to the system to force data to the disk so far (a file's
// fdatasync, a file system's sync, a folder's fsync): what a caller compares before and after an
// operation.
int64_t OSFlushCalls();
// Forces the data of `count` files to the disk. Where they all lie on one local file system whose
// sync waits for every file's data and then empties the disk's cache once (ext4, XFS, Btrfs), one
// sync of that file system does it: one cache flush in place of one per file. That sync also writes
// out whatever else is waiting on the file system, so it is chosen only while the system holds
// little unwritten data. Otherwise each is flushed as FlushOSFile in turn.
// Returns the index of the first file that failed, with its error set as FlushOSFile's, or -1 when
// all are on the disk.
int FlushOSFiles(const int* handles, int count);
// Asks the system to start writing the file's changed bytes to the disk without waiting for them,
// so that a FlushOSFile of it soon after finds them written or on their way. Promises nothing about
// what is on the disk; where the system has no such request it does nothing.
void StartOSFileWriteBack(int handle);

// A second handle on the file open at `handle`, only to flush it later: it takes and holds no lock,
// so it may stay open after the file's own handles close without keeping anyone out, and it flushes
// the file even once the file is renamed or deleted. -1 (last error set) when it cannot be opened.
int OpenOSFileForFlush(int handle);

// Clears `list` and fills it with the names of the regular files matching `mask` ("folder/*.dat";
// '*' and '?' wildcards, without regard to case; "name.*" also matches "name"), sorted, without
// folders or hidden files, each without its extension unless with_extension.
void ListFiles(std::vector<std::string>& list, const std::string& mask, bool with_extension);

enum class FoundFileState { kMissing, kFound, kAmbiguous };

struct FoundFile {
  FoundFileState state = FoundFileState::kMissing;
  std::string name;  // the name as it is on disk when found
  uint32_t mode = 0; // the lstat mode of `name` when the exact name was found; 0 when a scan found it
};

// Finds a file without regard to the case of its last component: the exact name first, else one scan
// of its folder. kMissing sets the last error to 2 (3 when the folder is missing), kAmbiguous to 123.
FoundFile FindOSFile(const std::string& name);

// Owns a handle of the routines above and closes it when it goes.
class OSFile {
public:
  OSFile() = default;
  explicit OSFile(int handle) : handle_(handle) {}
  ~OSFile() { Reset(); }
  OSFile(OSFile&& other) noexcept : handle_(other.Release()) {}
  OSFile& operator=(OSFile&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  OSFile(const OSFile&) = delete;
  OSFile& operator=(const OSFile&) = delete;

  int Get() const { return handle_; }
  bool IsOpen() const { return handle_ >= 0; }
  int Release() {
    int handle = handle_;
    handle_ = kInvalidOSHandle;
    return handle;
  }
  void Reset() {
    if (handle_ >= 0)
      CloseOSFile(handle_);
    handle_ = kInvalidOSHandle;
  }

private:
  int handle_ = kInvalidOSHandle;
};

} // namespace qorvan
