#pragma once

// The rollback journal of one commit (format in rollback_journal_format.h). Before the first byte of a
// table file is overwritten, Capture keeps the bytes it replaces and the file's length before the
// commit; Sync puts them into the journal file (and, for a durable commit, onto the disk) before the
// caller writes the table files. A big commit's pre-images do not wait in memory for Sync: whenever
// the gathered records pass kJournalPieceBytes they are appended to the journal file at once (not yet
// synced; no table byte is overwritten before Sync), so a commit's memory stays bounded whatever it
// rewrites. Finish flushes the written files (durable), then empties the journal (wipes its header
// and flushes it): that emptying is the moment the commit happened. The file stays in the folder for
// the next commit, so no commit pays for a folder entry appearing or vanishing (the folder is synced
// when the file is first created), and the next journal is written over blocks the file already has,
// so syncing it need not change the file's length; after a big commit the file keeps its first
// MiB for that. Records left behind a new journal carry an older salt and end it. RollBack
// undoes the writes from the journal.
//
// A durable commit whose owner hands it every write (DeferWrite) waits for one flush: its writes wait
// in memory until Finish, which appends the bytes they change to the journal (redo records) with each
// file's new length and a commit record, flushes the journal, and writes them to the table files without
// flushing those. Its pre-images stay in memory (for a rollback in this process) and never reach the
// journal: whoever finds a journal hot writes every commit it holds again, each byte once with the
// last value its commits give it (never an older one, even for a moment: the log's owner may be alive
// and reading), so no table byte needs putting back. Such commits follow each other in one journal, the log,
// until a checkpoint flushes the table files they wrote (through handles of its own, kept open without locks
// so that closed, renamed or deleted files are flushed as well) and empties the journal with a flush:
// when the log passes kLogCheckpointBytes or kMostLogFiles files, before any other kind of journal,
// after a rollback, and when the folder is closed (CheckpointLog). A commit that must write
// otherwise (a truncation, more than a piece kept) writes its pre-images after the log's commits,
// flushes them, writes, flushes the files and checkpoints.
//
// A journal with a valid header while nobody commits is a log waiting for its checkpoint or was left
// by a process that died while committing: it is "hot" to anyone but the log's owner, and
// RollBackJournalFile does its commits again, undoes what follows them and empties it. Callers hold
// the folder's journal lock from Begin to Finish or RollBack, around a rollback and around
// CheckpointLog, so that a valid journal whose lock is free is hot or its owner's log.
//
// Owned by the database directory that commits; used on its session's thread. Errors: 9217 when the
// pre-images or the journal cannot be read, 9218 when the journal or a table file cannot be written or
// flushed, with the journal's name as the table in the error's context.

#include "engine/os/os_file.h"
#include "engine/runtime/raw_bytes.h"
#include "engine/storage/engine_file.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

namespace qorvan {

// Gathered journal records are written out before they pass this many bytes; no pre-image record
// is longer.
inline constexpr size_t kJournalPieceBytes = 1 << 20;

// A journal begins at the front of its file again, after flushing the emptied header before it, once
// the records that may still be live reach this far.
inline constexpr int64_t kJournalWrapBytes = 512 << 10;

// A log of commits that wait for one flush each is checkpointed once it holds this many bytes or
// names this many files.
inline constexpr int64_t kLogCheckpointBytes = 256 << 10;
inline constexpr size_t kMostLogFiles = 32;

// The journal's name in a database folder, beside the lock file: no table file extension ends it.
inline constexpr const char* kJournalFileName = "qorvan.jnl";

class TRollbackJournal {
public:
  // folder ends with its separator; the journal is folder + fileName.
  TRollbackJournal(std::string folder, const std::string& fileName);
  ~TRollbackJournal();
  TRollbackJournal(const TRollbackJournal&) = delete;
  TRollbackJournal& operator=(const TRollbackJournal&) = delete;

  bool Active() const { return FActive; }
  bool Durable() const { return FDurable; }
  // Whether table writes are being kept for Finish (nothing reaches a table file before it).
  bool DefersWrites() const { return FActive && FDefersWrites; }
  const std::string& Path() const { return FPath; }

  // Opens the journal file, creating it when missing (its folder entry synced when durable), and
  // answers whether it starts with a valid header (hot: a commit left it unfinished). The file stays
  // open between commits while it is the one at Path().
  bool OpenAndCheckHot(bool durable);
  // Starts a journal in the file (opened as above; right after OpenAndCheckHot found it cold, the file
  // it opened is used without looking again). `defersWrites`: the owner offers every positioned write
  // of a captured file to DeferWrite and calls WriteDeferred before any other write of one.
  void Begin(bool durable, bool defersWrites = false);
  // Keeps what [offset, offset + length) of the file holds now, unless already kept; bytes past the
  // file's length before the commit need nothing (the length is kept).
  void Capture(TEngineFile& file, int64_t offset, int64_t length);
  // Before the file at `path` (in the journal's folder, not there yet) is created: names it in the
  // journal and puts that on the disk (durable) first, so that undoing the commit deletes it. The
  // journal never touches that file's object again (a failed creation may free it before RollBack).
  void NoteCreated(const std::string& path);
  // Appends what Capture gathered to the journal file; durable: syncs it.
  void Sync();
  // In a durable commit begun with `defersWrites`: keeps a write of `count` bytes at `position` of a
  // captured file for Finish (true). False when it must go now (not such a commit, a file not
  // captured, a write over part of a kept one, more than a piece kept): then everything kept so far
  // went out first (WriteDeferred) and the commit finishes the usual way.
  bool DeferWrite(TEngineFile& file, int64_t position, const uint8_t* bytes, int32_t count);
  // Syncs the journal and writes every kept write: a write that cannot wait comes next.
  void WriteDeferred();
  // The most journal bytes this object has held in memory at once since it was made.
  size_t PendingHighWater() const { return FPendingHighWater; }
  // How many gathered bytes make a piece, for every journal of this process (tests make pieces small
  // so that a small commit is written in many); 0 restores kJournalPieceBytes.
  static void SetPieceBytes(size_t bytes);
  // Makes a running journal durable from here on: the next Sync flushes it, Finish flushes the files.
  void MakeDurable();
  // After the last table write: flushes every file written (durable), then empties the journal. Raises
  // when the commit did not happen, or when it may still be taken out (CommitHeld); a failure after the
  // commit happened for good (the emptied header written, its flush failing) is kept instead
  // (LateFailure).
  void Finish();
  // Whether the journal file, as every process reads it, holds the running or last commit's commit
  // record: whoever finds it hot does that commit. Cleared once the header is written over.
  bool CommitHeld() const { return FCommitHeld; }
  // What failed after the last Finish's commit happened; null when nothing did.
  std::exception_ptr LateFailure() const { return FLateFailure; }
  // Puts every captured file back as it was (through the same file objects), flushes them and
  // empties the journal. When that fails the journal stays (hot) and the error is raised.
  void RollBack();
  // Forgets the journal without touching any file and closes it (after a failure); a log left on the
  // disk is hot and done again by whoever finds it.
  void Abandon();
  // Between commits: flushes every table file the log's commits wrote, then empties the journal and
  // flushes it. Nothing to do without a log.
  void CheckpointLog();
  // Whether commits of this object wait in the journal for their checkpoint, the journal's header
  // still being theirs (nobody else found it hot and did it meanwhile).
  bool OwnsLiveLog();
  // The files Capture saw, in order.
  std::vector<TEngineFile*> Files() const;

private:
  struct TFileState {
    explicit TFileState(std::pmr::memory_resource* nodes) : Kept(nodes), Written(nodes) {}
    TEngineFile* File = nullptr;
    uint16_t Number = 0;
    int64_t OldLength = 0;
    std::pmr::map<int64_t, int64_t> Kept;    // start -> end of ranges already in the journal
    std::pmr::map<int64_t, int64_t> Written; // start -> end of the writes DeferWrite kept
    int64_t NewLength = 0;                   // with the kept writes
    bool Created = false;                    // made by this commit (NoteCreated): deleted to undo it
  };
  struct TDeferredWrite {
    TFileState* State = nullptr;
    int64_t Position = 0;
    size_t Offset = 0; // in FDeferredBytes
    int32_t Count = 0;
  };
  struct TLogFile {
    TOSFileId Id;
    OSFile Handle; // OpenOSFileForFlush
    std::string Name;
  };
  [[noreturn]] void RaiseJournalError(uint16_t code) const;
  bool LogLive() const { return FLogEnd > 0; }
  // Whether the header read from the journal is the live log's.
  bool HeaderIsLog(const uint8_t* header, int got) const;
  // Forgets the log without flushing anything (done by whoever emptied the journal, or left hot).
  void ForgetLog();
  // Makes sure a checkpoint flushes `file`: a handle of the log's own, or a flush now when none opens.
  void KeepForCheckpoint(TEngineFile& file);
  // Moves the pre-images kept in memory to the records that go out (a commit that writes otherwise).
  void MoveImagesToPending();
  // Forgets the running journal's state (the file stays open). The states and their ranges' nodes
  // stay for the next journal, so that a small commit allocates nothing for them.
  void Reset();
  // The state of `file` in the running journal, made (with its file record) on its first capture.
  TFileState& StateOf(TEngineFile& file);
  void OpenFile(bool durable);
  // The state of `file` in the running journal; null when it was not captured.
  TFileState* FindState(const TEngineFile& file);
  // Appends the gathered records to the journal file without syncing it (placing the journal first).
  void WritePending();
  // Decides where this journal's records go, before its first bytes are written: `whole` when every
  // record it will hold is gathered.
  void PlaceJournal(bool whole);
  void ReadLiveRecords(const uint8_t* header, int got);
  // Finish for a commit that kept its writes: the journal that names them goes out with one flush,
  // then the writes, and the commit stays in the log.
  void FinishDeferred();
  // Appends the redo records of the kept writes: only the bytes each changes against what its range
  // of the file holds now (no table byte of the commit is out yet), or against the last kept write of
  // the same range; bytes past the file's end whole.
  void AppendRedoRecords();
  // Appends the runs of `now` that differ from `was` (all of `now` when `was` is null) as redo records.
  void AppendChangedRuns(uint16_t fileNumber, int64_t position, const uint8_t* now, const uint8_t* was,
                         int32_t count);
  // Writes what DeferWrite kept, in order; with `startWriteBack` each file is started on its way to
  // the disk after its last write.
  void WriteKept(bool startWriteBack);
  // Writes the emptied header: all zeros when `flush` (and flushes it), else a cleared header naming
  // where the next journal may begin; cuts a long file back once the zeros are on the disk.
  bool Empty(bool flush);

  std::string FFolder, FPath;
  OSFile FHandle;
  TOSFileId FHandleId; // the file FHandle is open on, taken once at its opening
  bool FActive = false;
  bool FDurable = false;
  bool FCheckedCold = false;      // OpenAndCheckHot found the open file cold and nothing came since
  bool FDefersWrites = false;     // every write of this commit has been kept (DeferWrite) so far
  bool FCapturesUnsynced = false; // Capture gathered records that Sync has not put on the disk yet
  // The records an emptied header that may not be on the disk still covers, [FLiveStart, FLiveEnd)
  // (both 0 when none), as the header read last says; this journal keeps clear of them.
  int64_t FLiveStart = 0, FLiveEnd = 0;
  int64_t FStart = 0; // where this journal's records begin once placed
  uint32_t FSalt = 0;
  TRawBytes FPending;
  TRawBytes FImages;          // pre-image records kept in memory while the commit keeps its writes
  bool FCommitLogged = false; // this commit's records are on the disk up to its commit record
  bool FCommitHeld = false;   // see CommitHeld
  bool FHeaderWiped = false;  // the last emptying wrote the header over (whatever failed after it)
  std::exception_ptr FLateFailure;
  // The log: commits in the journal since its header was written, [FLogStart, FLogEnd) (FLogEnd 0:
  // none), under FLogSalt, and the files their writes must reach before the journal is emptied.
  uint32_t FLogSalt = 0;
  int64_t FLogStart = 0, FLogEnd = 0;
  std::vector<TLogFile> FLogFiles;
  std::vector<TDeferredWrite> FDeferred;
  TRawBytes FDeferredBytes;
  std::vector<size_t> FRedoOrder; // indexes into FDeferred, by file and position (AppendRedoRecords)
  TRawBytes FFileBytes;           // what a kept write's range of the file holds before it
  size_t FPendingHighWater = 0;
  int64_t FWritten = 0;
  // Before the states whose ranges it holds: it must outlive them.
  std::pmr::unsynchronized_pool_resource FRangeNodes;
  // FFiles[0, FFileCount) belong to the running journal, in the order Capture first saw them (their
  // numbers 1, 2, ...); the rest wait, empty, for a later one.
  std::vector<std::unique_ptr<TFileState>> FFiles;
  size_t FFileCount = 0;
  size_t FLastFile = 0; // where the last lookup found its file: captures come in runs per file
  std::vector<TEngineFile*> FFileOrder;
  std::vector<std::string> FCreated; // paths NoteCreated named in the running journal
};

// Whether the journal at path starts with a valid header (a commit is running or was cut short).
bool JournalFileHot(const std::string& path);

// Undoes the hot journal at path (its files lie in folder, which ends with its separator): writes
// every pre-image back, cuts every file to its old length, flushes them, then empties the journal and
// flushes it. A journal that ends before its first valid record is only emptied. Raises 9217 / 9218
// (the journal then stays) and the open errors of the table files.
void RollBackJournalFile(const std::string& folder, const std::string& path);

} // namespace qorvan
