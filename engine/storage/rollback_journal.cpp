#include "engine/storage/rollback_journal.h"

#include "engine/os/error_codes.h"
#include "engine/os/os_errors.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/flush_files.h"
#include "engine/storage/rollback_journal_format.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>

namespace qorvan {
namespace {

namespace jf = journal_format;

bool ReadExactlyAt(int handle, uint8_t* buffer, size_t count, int64_t position) {
  return ReadOSFileAt(handle, buffer, static_cast<int>(count), position) == static_cast<int>(count);
}

// Hands the valid records of the journal open at handle to `visit` with where each begins and where
// the next would, one at a time (a journal may be far larger than what a process should hold at
// once), from `from` (-1: where its header says) up to its first commit record, or with
// `throughCommits` up to its last valid record; none that begins at `until` or later.
using TRecordVisit = std::function<void(const jf::TJournalRecord&, int64_t at, int64_t next)>;
void ForEachRecord(int handle, const std::string& path, const TRecordVisit& visit, int64_t from = -1,
                   bool throughCommits = false, int64_t until = INT64_MAX) {
  uint8_t header[jf::kHeaderSize];
  const int got = ReadOSFileAt(handle, header, sizeof header, 0);
  if (got < 0)
    RaiseFileError(QORVAN_READERR, path);
  uint32_t salt, start;
  if (!jf::DecodeHeader(header, static_cast<size_t>(got), salt, start))
    return;
  int64_t position = from >= 0 ? from : start;
  std::vector<uint8_t> bytes;
  jf::TJournalRecord record;
  while (position < until) {
    bytes.resize(jf::kRecordHeaderSize);
    if (!ReadExactlyAt(handle, bytes.data(), bytes.size(), position))
      break;
    uint32_t length;
    if (!jf::DecodeRecordHeader(bytes.data(), record, length))
      break;
    bytes.resize(jf::kRecordHeaderSize + length + jf::kCheckSize);
    if (!ReadExactlyAt(handle, bytes.data() + jf::kRecordHeaderSize, length + jf::kCheckSize,
                       position + static_cast<int64_t>(jf::kRecordHeaderSize)))
      break;
    if (!jf::RecordCheckMatches(salt, bytes.data(), jf::kRecordHeaderSize + length))
      break;
    record.Payload.assign(bytes.begin() + jf::kRecordHeaderSize,
                          bytes.begin() + jf::kRecordHeaderSize + length);
    const int64_t next = position + static_cast<int64_t>(bytes.size());
    visit(record, position, next);
    if (record.Kind == jf::kCommitRecord && !throughCommits)
      break;
    position = next;
  }
}

// A name a journal may restore: a plain file name inside the journal's folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// A commit that kept more ranges than this gives their nodes back when it ends.
constexpr size_t kKeptRangeNodes = 1024;

// Emptying a journal keeps this much of its file (a longer one is cut to it) for the next commit to
// write over.
constexpr int64_t kKeptJournalBytes = 1 << 20;

std::atomic<size_t> pieceBytes{kJournalPieceBytes};

size_t PieceBytes() {
  return pieceBytes.load(std::memory_order_relaxed);
}

// Adds [start, end) to the ranges already journaled, merged with the ranges it touches, so that a
// commit rewriting a whole file keeps one range rather than one per block.
void KeepRange(std::pmr::map<int64_t, int64_t>& kept, int64_t start, int64_t end) {
  auto next = kept.lower_bound(start);
  if (next != kept.begin()) {
    auto previous = std::prev(next);
    if (previous->second >= start) {
      start = previous->first;
      end = std::max(end, previous->second);
      next = kept.erase(previous);
    }
  }
  while (next != kept.end() && next->first <= end) {
    end = std::max(end, next->second);
    next = kept.erase(next);
  }
  kept.emplace_hint(next, start, end);
}

// Empties the journal open at handle, whose bytes end at `size`: afterwards it holds no valid header.
// The header is wiped in place, so that the next commit writes its journal over blocks the file
// already has and flushing it need not allocate blocks nor change the file's length (a flush that
// must would also wait for every other change the file system has pending). A big journal then gives
// back what lies past kKeptJournalBytes, but only once its wiped header is on the disk (durable): cut
// first, a crash could leave a valid header over a journal shortened under it, and rolling that back
// would undo part of a finished commit. Not flushed, records [liveStart, liveEnd) that may still be
// live go into the cleared header, and the file keeps them. `wiped` tells a failure after the header
// was written over (every process then reads the journal as empty) from one before.
bool EmptyJournal(int handle, int64_t size, bool durable, int64_t liveStart = 0, int64_t liveEnd = 0,
                  bool* wiped = nullptr) {
  const bool keepsLive = !durable && liveEnd > liveStart &&
                         liveStart >= static_cast<int64_t>(jf::kHeaderSize) && liveEnd <= UINT32_MAX;
  if (size > 0) {
    uint8_t header[jf::kHeaderSize];
    jf::EncodeClearedHeader(header, keepsLive ? static_cast<uint32_t>(liveStart) : 0,
                            keepsLive ? static_cast<uint32_t>(liveEnd) : 0);
    if (WriteOSFileAt(handle, header, sizeof header, 0) != static_cast<int>(sizeof header))
      return false;
  }
  if (wiped != nullptr)
    *wiped = true;
  if (durable && !FlushOSFile(handle))
    return false;
  return keepsLive || size <= kKeptJournalBytes ||
         (SeekOSFile(handle, 0, kKeptJournalBytes) == kKeptJournalBytes && TruncateOSFile(handle));
}

// Reads [position, position + count) of the file open at handle and answers whether it has this
// CRC-32 (false when it cannot be read whole).
bool RangeHasCrc(int handle, int64_t position, uint32_t count, uint32_t crc) {
  std::vector<uint8_t> bytes(std::min<uint32_t>(count, 1u << 20));
  uint32_t sum = 0;
  while (count > 0) {
    const auto take = static_cast<uint32_t>(std::min<size_t>(count, bytes.size()));
    if (!ReadExactlyAt(handle, bytes.data(), take, position))
      return false;
    sum = jf::Crc32(sum, bytes.data(), take);
    position += take;
    count -= take;
  }
  return sum == crc;
}

// Hands the records gathered in `bytes` (whole, as AppendRecord made them) to `visit`.
void ForEachGatheredRecord(const TRawBytes& bytes,
                           const std::function<void(const jf::TJournalRecord&)>& visit) {
  size_t position = 0;
  jf::TJournalRecord record;
  while (position + jf::kRecordHeaderSize <= bytes.size()) {
    uint32_t length = 0;
    if (!jf::DecodeRecordHeader(bytes.data() + position, record, length) ||
        position + jf::kRecordHeaderSize + length + jf::kCheckSize > bytes.size())
      return;
    const uint8_t* payload = bytes.data() + position + jf::kRecordHeaderSize;
    record.Payload.assign(payload, payload + length);
    visit(record);
    position += jf::kRecordHeaderSize + length + jf::kCheckSize;
  }
}

} // namespace

// ---- Writing ----

TRollbackJournal::TRollbackJournal(std::string folder, const std::string& fileName)
    : FFolder(std::move(folder)), FPath(FFolder + fileName) {
}

TRollbackJournal::~TRollbackJournal() = default;

void TRollbackJournal::RaiseJournalError(uint16_t code) const {
  RaiseFileError(code, FPath);
}

void TRollbackJournal::Reset() {
  FActive = false;
  FPending.clear();
  FWritten = 0;
  FCapturesUnsynced = false;
  FCommitLogged = false;
  FDeferred.clear();
  FDeferredBytes.clear();
  FImages.clear();
  size_t ranges = 0;
  for (size_t i = 0; i < FFileCount; ++i) {
    TFileState& state = *FFiles[i];
    ranges += state.Kept.size() + state.Written.size();
    state.Kept.clear();
    state.Written.clear();
    state.File = nullptr;
  }
  // A big commit's nodes go back to the system rather than stay with the object.
  if (ranges > kKeptRangeNodes)
    FRangeNodes.release();
  FFileCount = 0;
  FLastFile = 0;
  FFileOrder.clear();
  FCreated.clear();
}

TRollbackJournal::TFileState* TRollbackJournal::FindState(const TEngineFile& file) {
  if (FLastFile < FFileCount && FFiles[FLastFile]->File == &file)
    return FFiles[FLastFile].get();
  for (size_t i = 0; i < FFileCount; ++i) {
    if (FFiles[i]->File == &file) {
      FLastFile = i;
      return FFiles[i].get();
    }
  }
  return nullptr;
}

TRollbackJournal::TFileState& TRollbackJournal::StateOf(TEngineFile& file) {
  if (TFileState* known = FindState(file))
    return *known;
  if (FFileCount >= 0xFFFF)
    RaiseJournalError(QORVAN_WRITEERR);
  if (FFileCount == FFiles.size())
    FFiles.push_back(std::make_unique<TFileState>(&FRangeNodes));
  FFileOrder.reserve(FFileCount + 1);
  TFileState& state = *FFiles[FFileCount];
  state.Number = static_cast<uint16_t>(FFileCount + 1);
  // What the file object knows from its own writes since it last asked: a change by any other writer
  // makes it ask again (see TEngineFile::KnownSize).
  state.Created = std::find(FCreated.begin(), FCreated.end(), file.FileName()) != FCreated.end();
  state.OldLength = state.Created ? 0 : file.KnownSize();
  state.NewLength = state.OldLength;
  const std::string& fullName = file.FileName();
  const size_t slash = fullName.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  jf::AppendRecord(FPending, FSalt, jf::kFileRecord, state.Number, state.OldLength,
                   reinterpret_cast<const uint8_t*>(fullName.data() + nameStart),
                   static_cast<uint32_t>(fullName.size() - nameStart));
  FCapturesUnsynced = true;
  // Counted in only once its record is gathered: a failure above leaves the file unknown.
  state.File = &file;
  FFileOrder.push_back(&file);
  FLastFile = FFileCount++;
  return state;
}

void TRollbackJournal::OpenFile(bool durable) {
  // Kept open from the last commit while it is still the file in the folder: one look at the name
  // instead of a search, an open and a close per commit.
  if (FHandle.IsOpen() && OSFileIsAt(FHandleId, FPath))
    return;
  FHandle.Reset();
  FHandleId = {};
  // Shared: the folder's journal lock keeps other writers out, and a reader checking whether the
  // journal is hot may hold it open for a moment.
  FHandle = OSFile(OpenOSFile(FPath));
  if (!FHandle.IsOpen() && LastOSError() == os_error::kFileNotFound) {
    // Created unshared, then opened again shared: it stays open after the commit.
    FHandle = OSFile(CreateOSFile(FPath, {.SyncFolder = durable}));
    if (FHandle.IsOpen()) {
      FHandle.Reset();
      FHandle = OSFile(OpenOSFile(FPath));
    }
  }
  if (!FHandle.IsOpen())
    RaiseJournalError(static_cast<uint16_t>(OSErrorToEngineError()));
  FHandleId = OSFileIdOf(FHandle.Get());
}

bool TRollbackJournal::OpenAndCheckHot(bool durable) {
  FCheckedCold = false;
  OpenFile(durable);
  uint8_t header[jf::kHeaderSize];
  const int got = ReadOSFileAt(FHandle.Get(), header, sizeof header, 0);
  uint32_t salt, start;
  if (LogLive() && HeaderIsLog(header, got)) {
    // This object's own log, not a journal left hot.
    FCheckedCold = true;
    FLiveStart = FLiveEnd = 0;
    return false;
  }
  // Someone who found the log hot did its commits again and flushed their files.
  ForgetLog();
  const bool hot = got < 0 || jf::DecodeHeader(header, static_cast<size_t>(got), salt, start);
  FCheckedCold = !hot;
  if (!hot)
    ReadLiveRecords(header, got);
  return hot;
}

bool TRollbackJournal::HeaderIsLog(const uint8_t* header, int got) const {
  uint32_t salt = 0, start = 0;
  return got >= 0 && jf::DecodeHeader(header, static_cast<size_t>(got), salt, start) && salt == FLogSalt &&
         start == FLogStart;
}

bool TRollbackJournal::OwnsLiveLog() {
  if (!LogLive() || !FHandle.IsOpen() || !OSFileIsAt(FHandleId, FPath))
    return false;
  uint8_t header[jf::kHeaderSize];
  return HeaderIsLog(header, ReadOSFileAt(FHandle.Get(), header, sizeof header, 0));
}

void TRollbackJournal::ForgetLog() {
  FLogFiles.clear();
  FLogSalt = 0;
  FLogStart = FLogEnd = 0;
}

void TRollbackJournal::KeepForCheckpoint(TEngineFile& file) {
  TBaseFile* base = file.BaseFile();
  const int handle = base != nullptr ? base->OSHandle() : -1;
  if (handle < 0) {
    // Not a file of its own on the disk: flushed (or refused) by itself, now.
    if (!file.Flush())
      RaiseFileError(QORVAN_WRITEERR, file.ProperFileName());
    return;
  }
  const TOSFileId id = OSFileIdOf(handle);
  for (const TLogFile& kept : FLogFiles)
    if (id.Known && kept.Id.Known && kept.Id.Device == id.Device && kept.Id.Number == id.Number)
      return;
  TLogFile kept;
  kept.Id = id;
  kept.Handle = OSFile(OpenOSFileForFlush(handle));
  if (!id.Known || !kept.Handle.IsOpen()) {
    if (!FlushOSFile(handle))
      RaiseFileError(QORVAN_WRITEERR, file.ProperFileName());
    return;
  }
  kept.Name = file.ProperFileName();
  FLogFiles.push_back(std::move(kept));
}

void TRollbackJournal::CheckpointLog() {
  if (!LogLive())
    return;
  bool wiped = false;
  std::vector<int> handles;
  handles.reserve(FLogFiles.size());
  for (const TLogFile& file : FLogFiles)
    handles.push_back(file.Handle.Get());
  const int failed = FlushOSFiles(handles.data(), static_cast<int>(handles.size()));
  if (failed >= 0)
    RaiseFileError(QORVAN_WRITEERR, FLogFiles[static_cast<size_t>(failed)].Name);
  // Flushed: a log found again after a power loss would write its commits over later ones.
  const bool emptied =
      EmptyJournal(FHandle.Get(), std::max<int64_t>(SeekOSFile(FHandle.Get(), 2, 0), 1), true, 0, 0, &wiped);
  if (wiped) {
    // Nobody reads the log's commits, nor this commit's record, from the journal any more.
    FCommitHeld = false;
    FHeaderWiped = true;
  }
  if (!emptied)
    RaiseJournalError(QORVAN_WRITEERR);
  ForgetLog();
  FLiveStart = FLiveEnd = 0;
}

void TRollbackJournal::ReadLiveRecords(const uint8_t* header, int got) {
  uint32_t start = 0, end = 0;
  const bool live = got > 0 && jf::LiveRecords(header, static_cast<size_t>(got), start, end);
  FLiveStart = live ? start : 0;
  FLiveEnd = live ? end : 0;
}

void TRollbackJournal::Begin(bool durable, bool defersWrites) {
  // A journal just found cold is still the file in the folder (the caller holds the journal lock):
  // looking for it again would cost two more system calls per commit. After a rollback of a hot one,
  // or without that check, it is looked for again.
  const bool checked = FCheckedCold && FHandle.IsOpen();
  FCheckedCold = false;
  Reset();
  FCommitHeld = false;
  FLateFailure = nullptr;
  FDurable = durable;
  // Only a durable commit gains by it: the journal and the writes then need one flush less.
  FDefersWrites = durable && defersWrites;
  if (!checked) {
    OpenFile(durable);
    uint8_t header[jf::kHeaderSize];
    const int got = ReadOSFileAt(FHandle.Get(), header, sizeof header, 0);
    if (!HeaderIsLog(header, got))
      ForgetLog();
    ReadLiveRecords(header, got);
  }
  // Only a commit that keeps its writes joins the log; any other journal starts from table files that
  // hold every earlier commit. A long log is ended before it grows further.
  if (LogLive() &&
      (!FDefersWrites || FLogEnd - FLogStart >= kLogCheckpointBytes || FLogFiles.size() >= kMostLogFiles))
    CheckpointLog();
  if (FLiveEnd >= kJournalWrapBytes) {
    // Put the emptied header on the disk: the records it covered are dead, and the front of the file
    // can take this journal.
    if (!EmptyJournal(FHandle.Get(), SeekOSFile(FHandle.Get(), 2, 0), true))
      RaiseJournalError(QORVAN_WRITEERR);
    FLiveStart = FLiveEnd = 0;
  }
  FActive = true;
  static thread_local std::mt19937 generator{std::random_device{}()};
  FSalt = LogLive() ? FLogSalt : static_cast<uint32_t>(generator());
  // Placed when its first bytes go out (PlaceJournal).
  FWritten = -1;
}

void TRollbackJournal::PlaceJournal(bool whole) {
  // Right after the header, in one write with it, unless live records lie there: then only a whole
  // journal that ends before them goes there, and any other behind them.
  if (LogLive()) {
    // After the log's last commit, under its header.
    FStart = FWritten = FLogEnd;
    return;
  }
  const auto header = static_cast<int64_t>(jf::kHeaderSize);
  const bool front = FLiveEnd == 0 || (whole && header + static_cast<int64_t>(FPending.size()) <= FLiveStart);
  FStart = front ? header : FLiveEnd;
  uint8_t bytes[jf::kHeaderSize];
  jf::EncodeHeader(bytes, FSalt, static_cast<uint32_t>(FStart));
  if (front) {
    FPending.insert(FPending.begin(), bytes, bytes + sizeof bytes);
    FWritten = 0;
    return;
  }
  if (WriteOSFileAt(FHandle.Get(), bytes, sizeof bytes, 0) != static_cast<int>(sizeof bytes))
    RaiseJournalError(QORVAN_WRITEERR);
  FWritten = FStart;
}

void TRollbackJournal::Capture(TEngineFile& file, int64_t offset, int64_t length) {
  if (!FActive || length <= 0)
    return;
  TFileState& state = StateOf(file);
  const int64_t end = std::min(offset + length, state.OldLength);
  int64_t position = offset;
  while (position < end) {
    // Skip what an earlier capture kept; keep the gap up to the next kept range.
    auto next = state.Kept.upper_bound(position);
    if (next != state.Kept.begin()) {
      auto previous = std::prev(next);
      if (previous->second > position) {
        position = previous->second;
        continue;
      }
    }
    // A long range goes in several records of at most a piece each (far below the largest record a
    // reader of the journal accepts), so that one record never holds more than a piece in memory.
    const int64_t gapEnd = std::min(next == state.Kept.end() ? end : std::min(end, next->first),
                                    position + static_cast<int64_t>(PieceBytes()));
    // The bytes go straight from the file into the pending record; what is gathered goes to the
    // file first when this record would take it past a piece.
    const auto count = static_cast<int32_t>(gapEnd - position);
    // While the commit keeps its writes they stay in memory: a commit that ends so never needs them on
    // the disk (its journal names every new byte before one is written), only one that writes
    // otherwise does, and they go out then.
    const bool inMemory = FDefersWrites && FImages.size() + static_cast<size_t>(count) <= PieceBytes();
    if (!inMemory) {
      MoveImagesToPending();
      if (FPending.size() + static_cast<size_t>(count) > PieceBytes())
        WritePending();
    }
    TRawBytes& records = inMemory ? FImages : FPending;
    const size_t start = records.size();
    uint8_t* image =
        jf::StartRecord(records, jf::kImageRecord, state.Number, position, static_cast<uint32_t>(count));
    int32_t got = -1;
    try {
      // The file object may know those bytes without reading them (a header it read or wrote last).
      got = file.CopyKnownBytes(position, image, count) ? count : file.ReadAt(position, image, count, true);
    } catch (...) {
      records.resize(start);
      throw;
    }
    if (got != count) {
      records.resize(start);
      RaiseJournalError(QORVAN_READERR);
    }
    jf::EndRecord(records, start, FSalt);
    FPendingHighWater = std::max(FPendingHighWater, FPending.size() + FImages.size());
    FCapturesUnsynced = true;
    KeepRange(state.Kept, position, gapEnd);
    position = gapEnd;
  }
}

void TRollbackJournal::NoteCreated(const std::string& path) {
  if (!FActive)
    return;
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  jf::AppendRecord(FPending, FSalt, jf::kCreatedRecord, 0, 0, reinterpret_cast<const uint8_t*>(name.data()),
                   static_cast<uint32_t>(name.size()));
  FCreated.push_back(path);
  // On the disk before the file can be: a journal that does not name it could not remove it.
  WritePending();
  if (FDurable && !FlushOSFile(FHandle.Get()))
    RaiseJournalError(QORVAN_WRITEERR);
}

void TRollbackJournal::SetPieceBytes(size_t bytes) {
  pieceBytes.store(bytes == 0 ? kJournalPieceBytes : bytes, std::memory_order_relaxed);
}

void TRollbackJournal::WritePending() {
  if (FPending.empty())
    return;
  if (FWritten < 0)
    PlaceJournal(false);
  // Nothing a written piece covers has been overwritten yet: a process dying now leaves a hot
  // journal whose pre-images equal what the files hold, and rolling it back changes nothing.
  if (WriteOSFileAt(FHandle.Get(), FPending.data(), static_cast<int>(FPending.size()), FWritten) !=
      static_cast<int>(FPending.size()))
    RaiseJournalError(QORVAN_WRITEERR);
  FWritten += static_cast<int64_t>(FPending.size());
  FPending.clear();
}

void TRollbackJournal::MoveImagesToPending() {
  if (FImages.empty())
    return;
  if (FPending.size() + FImages.size() > PieceBytes())
    WritePending();
  FPending.insert(FPending.end(), FImages.begin(), FImages.end());
  FImages.clear();
}

void TRollbackJournal::Sync() {
  // Only what Capture kept must be on the disk before a table byte is overwritten, and while writes are
  // kept none is.
  if (!FActive || !FCapturesUnsynced || FDefersWrites)
    return;
  MoveImagesToPending();
  WritePending();
  if (FDurable && !FlushOSFile(FHandle.Get()))
    RaiseJournalError(QORVAN_WRITEERR);
  FCapturesUnsynced = false;
}

bool TRollbackJournal::DeferWrite(TEngineFile& file, int64_t position, const uint8_t* bytes, int32_t count) {
  if (!FActive || !FDefersWrites)
    return false;
  TFileState* state = FindState(file);
  const int64_t end = position + count;
  bool keep = state != nullptr && count > 0 && position >= 0 &&
              FDeferredBytes.size() + static_cast<size_t>(count) <= PieceBytes();
  if (keep) {
    // The same bytes written again (a header) go out in order; a write over part of another would
    // need the order of the two on the disk, so it goes now, after the rest.
    auto next = state->Written.lower_bound(position);
    const bool sameRange = next != state->Written.end() && next->first == position && next->second == end;
    if (!sameRange) {
      keep = (next == state->Written.end() || next->first >= end) &&
             (next == state->Written.begin() || std::prev(next)->second <= position);
      if (keep)
        state->Written.emplace_hint(next, position, end);
    }
  }
  if (!keep) {
    WriteDeferred();
    return false;
  }
  FDeferred.push_back({state, position, FDeferredBytes.size(), count});
  FDeferredBytes.insert(FDeferredBytes.end(), bytes, bytes + count);
  state->NewLength = std::max(state->NewLength, end);
  return true;
}

void TRollbackJournal::WriteKept(bool startWriteBack) {
  for (size_t i = 0; i < FDeferred.size(); ++i) {
    const TDeferredWrite& write = FDeferred[i];
    write.State->File->WriteAtNow(write.Position, FDeferredBytes.data() + write.Offset, write.Count);
    // Each file starts on its way to the disk as soon as its last write is out.
    if (startWriteBack && (i + 1 == FDeferred.size() || FDeferred[i + 1].State != write.State))
      write.State->File->StartWriteBack();
  }
  FDeferred.clear();
  FDeferredBytes.clear();
}

void TRollbackJournal::WriteDeferred() {
  if (!FActive || !FDefersWrites)
    return;
  FDefersWrites = false;
  // A kept write may run past the ranges captured for it (a cache block wider than its changed part):
  // what each covers is kept first, from the files, which hold none of the commit's bytes yet, so that
  // undoing the commit puts back every byte it writes.
  for (const TDeferredWrite& write : FDeferred)
    Capture(*write.State->File, write.Position, write.Count);
  Sync();
  WriteKept(false);
}

void TRollbackJournal::AppendRedoRecords() {
  // Done again in order from the log's start, the changed bytes give every byte its last value
  // whatever the disk kept of the table writes: a byte no commit of the log changed is as the last
  // checkpoint flushed it, and each commit's changes are taken against the files as the commits
  // before it left them. Kept writes cover disjoint ranges or the same one again (DeferWrite), so
  // they go by file and position; the same range keeps its order.
  FRedoOrder.resize(FDeferred.size());
  for (size_t i = 0; i < FRedoOrder.size(); ++i)
    FRedoOrder[i] = i;
  std::stable_sort(FRedoOrder.begin(), FRedoOrder.end(), [&](size_t x, size_t y) {
    const TDeferredWrite &left = FDeferred[x], &right = FDeferred[y];
    return left.State->Number != right.State->Number ? left.State->Number < right.State->Number
                                                     : left.Position < right.Position;
  });
  const size_t before = FPending.size();
  const TDeferredWrite* previous = nullptr;
  for (const size_t index : FRedoOrder) {
    const TDeferredWrite& write = FDeferred[index];
    const uint8_t* now = FDeferredBytes.data() + write.Offset;
    const uint16_t number = write.State->Number;
    if (previous != nullptr && previous->State == write.State && previous->Position == write.Position) {
      AppendChangedRuns(number, write.Position, now, FDeferredBytes.data() + previous->Offset, write.Count);
    } else {
      FFileBytes.resize(static_cast<size_t>(write.Count));
      const int32_t held = write.State->File->ReadAt(write.Position, FFileBytes.data(), write.Count, true);
      AppendChangedRuns(number, write.Position, now, FFileBytes.data(), held);
      if (held < write.Count)
        AppendChangedRuns(number, write.Position + held, now + held, nullptr, write.Count - held);
    }
    previous = &write;
  }
  // A commit that changed no byte still names one, so that whoever finds it in the log does it again
  // rather than undo it.
  if (FPending.size() == before && !FDeferred.empty())
    AppendChangedRuns(FDeferred.front().State->Number, FDeferred.front().Position,
                      FDeferredBytes.data() + FDeferred.front().Offset, nullptr, 1);
}

void TRollbackJournal::AppendChangedRuns(uint16_t fileNumber, int64_t position, const uint8_t* now,
                                         const uint8_t* was, int32_t count) {
  if (count <= 0)
    return;
  if (was == nullptr) {
    jf::AppendRecord(FPending, FSalt, jf::kRedoRecord, fileNumber, position, now,
                     static_cast<uint32_t>(count));
    return;
  }
  // Runs apart by fewer unchanged bytes than a record adds go in one record.
  constexpr int32_t kJoinGap = static_cast<int32_t>(jf::kRecordHeaderSize + jf::kCheckSize);
  int32_t i = 0;
  while (i < count) {
    while (i < count && now[i] == was[i])
      ++i;
    if (i == count)
      return;
    const int32_t start = i;
    int32_t end = i + 1;
    for (int32_t j = end; j < count && j - end <= kJoinGap; ++j)
      if (now[j] != was[j])
        end = j + 1;
    jf::AppendRecord(FPending, FSalt, jf::kRedoRecord, fileNumber, position + start, now + start,
                     static_cast<uint32_t>(end - start));
    i = end;
  }
}

void TRollbackJournal::FinishDeferred() {
  AppendRedoRecords();
  for (size_t i = 0; i < FFileCount; ++i)
    jf::AppendRecord(FPending, FSalt, jf::kLengthRecord, FFiles[i]->Number, FFiles[i]->NewLength, nullptr, 0);
  jf::AppendRecord(FPending, FSalt, jf::kCommitRecord, 0, 0, nullptr, 0);
  if (FWritten < 0)
    PlaceJournal(true);
  // One flush puts every byte the commit writes on the disk, in the journal: from there the commit
  // holds, and the table files may take their time. Its pre-images stay in memory until the writes
  // are out, for a rollback in this process should one fail.
  FDefersWrites = false;
  WritePending();
  // Every process that reads the journal now finds the commit in it, and whoever finds it hot does it.
  FCommitHeld = true;
  if (!FlushOSFile(FHandle.Get()))
    RaiseJournalError(QORVAN_WRITEERR);
  FCapturesUnsynced = false;
  FCommitLogged = true;
  WriteKept(false);
  for (TEngineFile* file : FFileOrder)
    KeepForCheckpoint(*file);
  if (!LogLive()) {
    FLogSalt = FSalt;
    FLogStart = FStart;
  }
  FLogEnd = FWritten;
  Reset();
}

void TRollbackJournal::MakeDurable() {
  if (!FActive || FDurable)
    return;
  FDurable = true;
  // What went out unsynced must reach the disk with the next Sync.
  FCapturesUnsynced = FCapturesUnsynced || FWritten > 0;
}

void TRollbackJournal::Finish() {
  if (!FActive)
    return;
  if (FDurable && FDefersWrites) {
    FinishDeferred();
    return;
  }
  if (FDurable) {
    if (TEngineFile* failed = FlushEngineFiles(FFileOrder))
      RaiseFileError(QORVAN_WRITEERR, failed->ProperFileName());
  }
  // The header written over, every process reads the files as the commit left them: a failure after
  // that (its flush) no longer undoes the commit, and the caller learns it as a late failure.
  FHeaderWiped = false;
  try {
    if (LogLive()) {
      // A commit behind the log's (its writes could not wait): the checkpoint flushes the log's files
      // and empties the journal with both.
      CheckpointLog();
    } else {
      // Still whole when this fails: the commit does not count and the caller rolls back. Not flushed,
      // live records stay live, with this journal's beside them.
      const bool keepLive = !FDurable && FLiveEnd > 0;
      const int64_t liveStart = FWritten > 0 ? std::min(FLiveStart, FStart) : FLiveStart;
      const int64_t liveEnd = std::max(FLiveEnd, FWritten);
      if (!EmptyJournal(FHandle.Get(), std::max<int64_t>(FWritten, 0), FDurable, keepLive ? liveStart : 0,
                        keepLive ? liveEnd : 0, &FHeaderWiped))
        RaiseJournalError(QORVAN_WRITEERR);
    }
  } catch (...) {
    if (!FHeaderWiped)
      throw;
    FLateFailure = std::current_exception();
    ForgetLog();
    FLiveStart = FLiveEnd = 0;
  }
  Reset();
}

void TRollbackJournal::RollBack() {
  if (!FActive)
    return;
  if (!FHandle.IsOpen())
    RaiseJournalError(QORVAN_WRITEERR);
  // Kept writes never reached a table file: they are simply dropped.
  FDefersWrites = false;
  FDeferred.clear();
  FDeferredBytes.clear();
  // What the file objects knew of the files is the state being undone. A file this commit created
  // goes whole, by its name: its object may be gone already.
  for (size_t i = 0; i < FFileCount; ++i)
    if (!FFiles[i]->Created)
      FFiles[i]->File->ForgetKnownBytes();
  const auto putBack = [&](const jf::TJournalRecord& record) {
    if (record.Kind != jf::kImageRecord)
      return;
    // File numbers count from 1 in the order of FFileOrder.
    if (record.FileNumber == 0 || record.FileNumber > FFileCount || FFiles[record.FileNumber - 1]->Created)
      return;
    TEngineFile& target = *FFileOrder[record.FileNumber - 1];
    TFileSectionGuard guard(target);
    target.Seek(record.Position, 0);
    target.Write(record.Payload.data(), static_cast<int32_t>(record.Payload.size()));
  };
  // This commit's records from where they begin (behind a log's), and the pre-images still in memory.
  if (FWritten > FStart)
    ForEachRecord(
        FHandle.Get(), FPath, [&](const jf::TJournalRecord& record, int64_t, int64_t) { putBack(record); },
        FStart, true);
  ForEachGatheredRecord(FImages, putBack);
  FImages.clear();
  for (size_t i = 0; i < FFileCount; ++i) {
    if (FFiles[i]->Created)
      continue;
    TEngineFile* file = FFiles[i]->File;
    const int64_t oldLength = FFiles[i]->OldLength;
    if (file->GetSize() > oldLength) {
      TFileSectionGuard guard(*file);
      file->Seek(oldLength, 0);
      file->Write(nullptr, 0);
    }
    if (!file->Flush())
      RaiseFileError(QORVAN_WRITEERR, file->ProperFileName());
  }
  for (const std::string& path : FCreated)
    if (!DeleteOSFile(path) && LastOSError() != os_error::kFileNotFound)
      RaiseFileError(QORVAN_WRITEERR, path);
  // The log's commits stay: its files are flushed before the journal that held them is emptied (this
  // commit's own records, even a commit record, go with it).
  if (FCommitLogged && !LogLive()) {
    FLogSalt = FSalt;
    FLogStart = FStart;
  }
  if (LogLive()) {
    FLogEnd = std::max(FLogEnd, FStart);
    CheckpointLog();
  } else {
    bool wiped = false;
    const bool emptied = EmptyJournal(FHandle.Get(), std::max<int64_t>(FWritten, 1), true, 0, 0, &wiped);
    if (wiped)
      FCommitHeld = false;
    if (!emptied)
      RaiseJournalError(QORVAN_WRITEERR);
  }
  Reset();
}

void TRollbackJournal::Abandon() {
  // The files may be half written: nothing their objects knew of them holds.
  for (size_t i = 0; i < FFileCount; ++i)
    if (!FFiles[i]->Created)
      FFiles[i]->File->ForgetKnownBytes();
  Reset();
  ForgetLog();
  FHandle.Reset();
  FHandleId = {};
}

std::vector<TEngineFile*> TRollbackJournal::Files() const {
  return FFileOrder;
}

// ---- Hot journals ----

bool JournalFileHot(const std::string& path) {
  if (OSFileSize(path) <= 0)
    return false;
  OSFile journal(OpenOSFile(path, {.ReadOnly = true}));
  if (!journal.IsOpen())
    return OSFileSize(path) > 0; // cannot tell: whoever rolls it back looks at its records
  uint8_t header[jf::kHeaderSize];
  const int got = ReadOSFileAt(journal.Get(), header, sizeof header, 0);
  uint32_t salt, start;
  return got < 0 || jf::DecodeHeader(header, static_cast<size_t>(got), salt, start);
}

namespace {

// One commit of a hot journal: its records [Begin, End), the commit record last (none in the one cut
// short at the end).
struct TJournalSegment {
  int64_t Begin = 0, End = 0;
  bool Committed = false, Redo = false;
};

std::vector<TJournalSegment> ReadSegments(int journal, const std::string& path) {
  std::vector<TJournalSegment> segments;
  ForEachRecord(
      journal, path,
      [&](const jf::TJournalRecord& record, int64_t at, int64_t next) {
        if (segments.empty() || segments.back().Committed)
          segments.push_back({at, at, false, false});
        TJournalSegment& segment = segments.back();
        segment.End = next;
        segment.Redo = segment.Redo || record.Kind == jf::kRedoRecord;
        segment.Committed = record.Kind == jf::kCommitRecord;
      },
      -1, true);
  return segments;
}

// The table files a recovery wrote again, by name: flushed together at its end.
using TRedoneFiles = std::map<std::string, OSFile>;

// A run of logged commits done again writes each byte it names once, with its last value, after
// reading them all: done commit by commit, an older commit's bytes would stand in the files until a
// later one put its own back, and the log's owner, alive and reading the files while another process
// finds its log hot, would see that older state for a moment (a table header with fewer records,
// say) and build on it. Its owner alive, the files hold every last value already and nothing they
// hold changes.
class TRedoImage {
public:
  TRedoImage(const std::string& folder, TRedoneFiles& files) : FFolder(folder), FFiles(files) {}

  // Gathers the bytes a committed segment names, over what earlier ones named.
  void AddSegment(int journal, const std::string& path, const TJournalSegment& segment);
  // Writes every gathered byte and forgets them.
  void WriteOut();

private:
  // [start, start + bytes.size()) of a file, apart from each other.
  using TRanges = std::map<int64_t, std::vector<uint8_t>>;
  void Put(TRanges& ranges, int64_t position, std::vector<uint8_t>&& bytes);

  // Past this many gathered bytes the image is written before more is read (a log is far smaller).
  static constexpr size_t kMostBytes = 64 << 20;
  const std::string& FFolder;
  TRedoneFiles& FFiles;
  std::map<std::string, TRanges> FImage;
  size_t FBytes = 0;
};

void TRedoImage::Put(TRanges& ranges, int64_t position, std::vector<uint8_t>&& bytes) {
  const int64_t end = position + static_cast<int64_t>(bytes.size());
  auto next = ranges.upper_bound(position);
  if (next != ranges.begin()) {
    // A range that begins before this one keeps its head, and its tail past this one's end.
    auto previous = std::prev(next);
    std::vector<uint8_t>& held = previous->second;
    const int64_t heldEnd = previous->first + static_cast<int64_t>(held.size());
    if (heldEnd > end)
      next = ranges.emplace_hint(next, end, std::vector<uint8_t>(held.end() - (heldEnd - end), held.end()));
    if (heldEnd > position) {
      FBytes -= static_cast<size_t>(std::min(heldEnd, end) - position);
      held.resize(static_cast<size_t>(position - previous->first));
      if (held.empty())
        ranges.erase(previous);
    }
  }
  // Ranges that begin inside this one go, but for their tail past its end.
  while (next != ranges.end() && next->first < end) {
    std::vector<uint8_t>& held = next->second;
    const int64_t heldEnd = next->first + static_cast<int64_t>(held.size());
    if (heldEnd > end) {
      FBytes -= static_cast<size_t>(end - next->first);
      std::vector<uint8_t> tail(held.end() - (heldEnd - end), held.end());
      next = ranges.erase(next);
      next = ranges.emplace_hint(next, end, std::move(tail));
      break;
    }
    FBytes -= held.size();
    next = ranges.erase(next);
  }
  FBytes += bytes.size();
  ranges.emplace_hint(next, position, std::move(bytes));
}

void TRedoImage::AddSegment(int journal, const std::string& path, const TJournalSegment& segment) {
  std::map<uint16_t, std::string> names;
  ForEachRecord(
      journal, path,
      [&](const jf::TJournalRecord& record, int64_t, int64_t) {
        if (record.Kind == jf::kFileRecord) {
          std::string name(record.Payload.begin(), record.Payload.end());
          if (!IsPlainFileName(name))
            RaiseFileError(QORVAN_READERR, path);
          names[record.FileNumber] = std::move(name);
          return;
        }
        if (record.Kind != jf::kRedoRecord || record.Payload.empty())
          return;
        auto name = names.find(record.FileNumber);
        if (name == names.end())
          RaiseFileError(QORVAN_READERR, path);
        if (FBytes + record.Payload.size() > kMostBytes)
          WriteOut();
        std::vector<uint8_t> bytes = record.Payload;
        Put(FImage[name->second], record.Position, std::move(bytes));
      },
      segment.Begin, true, segment.End);
}

void TRedoImage::WriteOut() {
  for (auto& [name, ranges] : FImage) {
    auto file = FFiles.find(name);
    if (file == FFiles.end()) {
      file = FFiles.emplace(name, OSFile(OpenOSFile(FFolder + name))).first;
      // A file deleted since its commit (a table dropped) takes nothing.
      if (!file->second.IsOpen() && LastOSError() != os_error::kFileNotFound)
        RaiseFileError(static_cast<uint16_t>(OSErrorToEngineError()), FFolder + name);
    }
    if (!file->second.IsOpen())
      continue;
    for (const auto& [position, bytes] : ranges)
      if (WriteOSFileAt(file->second.Get(), bytes.data(), static_cast<int>(bytes.size()), position) !=
          static_cast<int>(bytes.size()))
        RaiseFileError(QORVAN_WRITEERR, FFolder + name);
  }
  FImage.clear();
  FBytes = 0;
}

// Undoes a segment with its pre-images and old lengths and deletes the files it created; one with
// written records (an earlier writer's single commit) is kept when every write it names is on the disk.
void UndoSegment(int journal, const std::string& path, const std::string& folder,
                 const TJournalSegment& segment) {
  struct TTarget {
    std::string Name;
    int64_t OldLength = 0;
    int64_t NewLength = -1; // after the commit, when its records name it
    OSFile Handle;
  };
  struct TWrite {
    uint32_t Count = 0, Crc = 0;
  };
  std::map<uint16_t, TTarget> targets;
  std::map<std::pair<uint16_t, int64_t>, TWrite> writes;
  std::vector<std::string> created;
  bool committed = false;
  ForEachRecord(
      journal, path,
      [&](const jf::TJournalRecord& record, int64_t, int64_t) {
        switch (record.Kind) {
        case jf::kFileRecord: {
          TTarget& target = targets[record.FileNumber];
          target.Name = std::string(record.Payload.begin(), record.Payload.end());
          target.OldLength = record.Position;
          if (!IsPlainFileName(target.Name))
            RaiseFileError(QORVAN_READERR, path);
          target.Handle = OSFile(OpenOSFile(folder + target.Name));
          if (!target.Handle.IsOpen() && LastOSError() != os_error::kFileNotFound)
            RaiseFileError(static_cast<uint16_t>(OSErrorToEngineError()), folder + target.Name);
          break;
        }
        case jf::kWrittenRecord: {
          TWrite write;
          if (jf::DecodeWritten(record.Payload, write.Count, write.Crc))
            writes[{record.FileNumber, record.Position}] = write;
          break;
        }
        case jf::kLengthRecord:
          if (auto target = targets.find(record.FileNumber); target != targets.end())
            target->second.NewLength = record.Position;
          break;
        case jf::kCommitRecord:
          committed = true;
          break;
        case jf::kCreatedRecord: {
          std::string name(record.Payload.begin(), record.Payload.end());
          if (!IsPlainFileName(name))
            RaiseFileError(QORVAN_READERR, path);
          created.push_back(std::move(name));
          break;
        }
        default:
          break;
        }
      },
      segment.Begin, true, segment.End);
  // A commit that named its writes and flushed them with these records may have happened whole,
  // its emptied header lost: then every write it names is on the disk, and undoing it would lose it.
  const auto onDisk = [&] {
    for (const auto& [number, target] : targets)
      if (!target.Handle.IsOpen() || target.NewLength < 0 ||
          SeekOSFile(target.Handle.Get(), 2, 0) != target.NewLength)
        return false;
    for (const auto& [where, write] : writes) {
      auto target = targets.find(where.first);
      if (target == targets.end() ||
          !RangeHasCrc(target->second.Handle.Get(), where.second, write.Count, write.Crc))
        return false;
    }
    return true;
  };
  if (committed && onDisk())
    return;
  ForEachRecord(
      journal, path,
      [&](const jf::TJournalRecord& record, int64_t, int64_t) {
        if (record.Kind != jf::kImageRecord)
          return;
        auto target = targets.find(record.FileNumber);
        if (target == targets.end() || !target->second.Handle.IsOpen())
          return;
        const int handle = target->second.Handle.Get();
        if (WriteOSFileAt(handle, record.Payload.data(), static_cast<int>(record.Payload.size()),
                          record.Position) != static_cast<int>(record.Payload.size()))
          RaiseFileError(QORVAN_WRITEERR, folder + target->second.Name);
      },
      segment.Begin, true, segment.End);
  for (auto& [number, target] : targets) {
    if (!target.Handle.IsOpen())
      continue;
    const int handle = target.Handle.Get();
    const int64_t size = SeekOSFile(handle, 2, 0);
    if (size > target.OldLength &&
        (SeekOSFile(handle, 0, target.OldLength) != target.OldLength || !TruncateOSFile(handle)))
      RaiseFileError(QORVAN_WRITEERR, folder + target.Name);
    if (!FlushOSFile(handle))
      RaiseFileError(QORVAN_WRITEERR, folder + target.Name);
  }
  targets.clear();
  // A file the commit created goes: a table cut short in its making is no table.
  for (const std::string& name : created)
    if (!DeleteOSFile(folder + name) && LastOSError() != os_error::kFileNotFound)
      RaiseFileError(QORVAN_WRITEERR, folder + name);
}

} // namespace

void RollBackJournalFile(const std::string& folder, const std::string& path) {
  OSFile journal(OpenOSFile(path));
  if (!journal.IsOpen()) {
    if (LastOSError() == os_error::kFileNotFound)
      return; // another process rolled it back first
    RaiseFileError(static_cast<uint16_t>(OSErrorToEngineError()), path);
  }
  // The log's commits are done again in order, then whatever follows the last one is undone.
  TRedoneFiles redone;
  TRedoImage image(folder, redone);
  for (const TJournalSegment& segment : ReadSegments(journal.Get(), path)) {
    if (segment.Committed && segment.Redo) {
      image.AddSegment(journal.Get(), path, segment);
      continue;
    }
    // Undone over the files as the commits before it left them.
    image.WriteOut();
    UndoSegment(journal.Get(), path, folder, segment);
  }
  image.WriteOut();
  for (auto& [name, file] : redone)
    if (file.IsOpen() && !FlushOSFile(file.Get()))
      RaiseFileError(QORVAN_WRITEERR, folder + name);
  redone.clear();
  if (!EmptyJournal(journal.Get(), std::max<int64_t>(SeekOSFile(journal.Get(), 2, 0), 1), true))
    RaiseFileError(QORVAN_WRITEERR, path);
}

} // namespace qorvan
