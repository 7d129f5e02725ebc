#pragma once

// The file side of a table's record writes: the checks and values a new or changed record gets (auto-
// increment, validity, record ID, hash), the unique-key checks, the record slot and the free chain,
// the record count, the key of every index, the full-text words and, through TRecordBlobs, the BLOB
// chains. A cursor wraps these in its locks, triggers and flushes.
//
// Every check that ordinary input can fail (validity 9730-9732, duplicate key 9729) runs before the
// first change. When a later step fails (an index page or I/O error), what was already changed — keys,
// words, the slot, the free chain, the record count and the header counters — is undone before the
// error passes on, so the table never keeps half a record. BLOB chains already rewritten stay (their
// old contents are gone); the record still points at its old chains.
//
// The writer holds references to the table's files, which must outlive it; it reads the index
// definitions when made and again on Reload. One thread at a time, under the table's write lock.

#include "engine/index/index_file.h"
#include "engine/index/index_keys.h"
#include "engine/index/page_tree.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/tables/record_rules.h"
#include "engine/tables/text_index_words.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorvan {

enum class TBlobWriteKind { Insert, Update, Delete };

class TUniqueKeyCheck;

// What the record writes need of the cursor's open BLOB buffers.
class TRecordBlobs {
public:
  virtual ~TRecordBlobs() = default;
  // Opens every BLOB of a record that is being deleted and empties it (its old text stays readable
  // through DirtyMemoTexts).
  virtual void DeleteAllBlobs(const uint8_t* record) = 0;
  // For each dirty open buffer of the field: its text as opened and its text now.
  virtual std::vector<std::pair<std::string, std::string>> DirtyMemoTexts(uint16_t fieldNum) = 0;
  // The text a memo of a stored record holds (read from its chain, the record buffer left as it is).
  virtual std::string StoredText(const TFieldDefinition& field, const uint8_t* record) = 0;
  // Stores the record's BLOBs for the write (block chains, signatures, handles freed) and puts the
  // block numbers and signatures into `record`; true when the BLOB file's header changed.
  virtual bool StoreBlobs(uint8_t* record, TBlobWriteKind kind) = 0;
};

struct TAppendOptions {
  bool SetRecordHash = true;
  bool SkipKeyChecks = false;
  bool SkipAutoInc = false;
  bool CopyRecordNo = false;
  bool SuppressRecordIDs = false;
  bool CachedUpdates = false; // the table holds a cursor's cached updates
  bool IsResultSet = false;
  // The index whose key of the new record the caller wants back (InsertedKey), -1 for none: the
  // append builds it anyway.
  int KeyBackOf = -1;
  // Inside a transaction: the entries of non-unique indexes (but KeyBackOf's) may wait in the writer's
  // batch, to go in sorted when anything else needs those indexes (see TIndexFile::NoteWaitingEntries).
  bool KeysMayWait = false;
  // Unique indexes being built in bulk (their trees hold none of the keys yet): this check decides the
  // record's unique keys in place of the trees, at the same step and with the same 9729. The caller
  // keeps the record's keys in it (Keep) once the append returned.
  TUniqueKeyCheck* UniqueCheck = nullptr;
};

class TRecordWriter : private TWaitingIndexEntries {
public:
  TRecordWriter(TDataFile& data, TIndexFile& index, TBlobFile* blob);
  ~TRecordWriter();

  // Reads the index definitions and the full-text parameters again.
  void Reload();
  void SetRecordBlobs(TRecordBlobs* blobs) { FBlobs = blobs; }
  // Splits words with these parameters from now on (Reload reads the index file's again).
  void SetTextIndexParams(const TTextIndexParams& params);

  const TRecordFields& Fields() const { return FFields; }
  size_t RecordLength() const { return FData.GetHeader().RecordLength; }
  bool HasBlobFields() const { return FData.BlobFieldCount() > 0; }
  TIndexKeyDescription& Keys(uint8_t indexPos);
  TIndexPageTree& Tree(uint8_t indexPos);
  const TTextWordRules& WordRules() const { return *FWordRules; }

  // A new record from the caller's buffer (RecordLength bytes read): auto-increment, validity, ID,
  // hash and unique checks, then stored. `record` gets the stored bytes (its number in bytes 1-4).
  // Returns the record number.
  int32_t Append(uint8_t* record, const TAppendOptions& options);
  // A table filled in one go (a statement's result) takes its records one after the other at the end of
  // the file. While an insert batch gathers every index's entries and the table has no text index,
  // BLOB field, validity check or free slot, AppendRunRecord stores a record with these options exactly
  // as Append would (record bytes, status, ID, slot, header counters, batch entries) but without
  // Append's per-record checks and undo steps: whatever can fail (applying a full batch, room for the
  // entries, the new slot) comes before the record changes anything. Whether it may now:
  bool AppendsRun(const TAppendOptions& options);
  // An index whose tree has a key sink takes the run's entries through the sink, which may raise after
  // the record is stored: the caller then throws the table's indexes away (a result being made).
  // Append for one record of such a run, after AppendsRun answered true for the same options: the record must
  // carry its hash (no SetRecordHash) and keep its auto-increment values (SkipAutoInc), and nothing else may
  // write the table during the run. A slot freed meanwhile sends the record through Append. Returns the
  // record number, as Append.
  // `slotWithinLimits`: the record is one of the first RunSlotsWithinLimits(rows) of the run's rows, so
  // that a new slot at the file's end needs no look at the file's limits. `primaryKey`, when given, is
  // the record's key of the primary index as the record will be stored, which is then not made again.
  int32_t AppendRunRecord(uint8_t* record, const TAppendOptions& options, bool slotWithinLimits,
                          const uint8_t* primaryKey = nullptr);
  // How many of a run's next `rows` records may take new slots before the file's limits refuse one.
  int32_t RunSlotsWithinLimits(size_t rows);
  // Puts into each of `count` records the hash an Append that keeps its auto-increment values
  // (SkipAutoInc) would give it, so that it can go in without SetRecordHash. The hash covers the
  // fields alone: the record's number and ID may still change. Records of one block once padded are
  // digested four at a time.
  void PutRecordHashes(uint8_t* const* records, size_t count, bool isResultSet);
  // PutRecordHashes for the fields as they are now, as a function that several threads may call at
  // once (each with records of its own) while the writer and its table's definitions stay.
  std::function<void(uint8_t* const* records, size_t count)> RecordHashing(bool isResultSet);
  // Where the last Append put the record's entry in the index at `indexPos` (all zero for an index it
  // did not insert into, or after any other write).
  TInsertedEntry InsertedEntry(uint8_t indexPos) const {
    return indexPos < FInserted.size() ? FInserted[indexPos] : TInsertedEntry{};
  }
  // The key the last Append inserted into the index at `indexPos` when its options asked for it
  // (KeyBackOf), else nullptr; KeySize bytes, valid until the next write.
  const uint8_t* InsertedKey(uint8_t indexPos) const {
    return FInsertedKeyPos == indexPos ? FInsertedKey.data() : nullptr;
  }
  // Writes `record` over the record `number`, whose bytes are `oldRecord`: validity, the old ID, the
  // hash (not in a cached-updates table), the unique checks of changed keys, then stored. `record` gets
  // the stored bytes. True when any index changed.
  bool Modify(int32_t number, const uint8_t* oldRecord, uint8_t* record, const TAppendOptions& options);
  // Removes the record `number` whose bytes are `record`: keys, words, BLOBs, count, free chain. The
  // index at `skipIndexPos` (an index being built, which never got the record's key) is left alone.
  void Delete(int32_t number, const uint8_t* record, bool cachedUpdates, int skipIndexPos = -1);
  // As Delete, leaving alone every index for which `skipIndex` answers true (indexes being rebuilt).
  void DeleteSkipping(int32_t number, const uint8_t* record, bool cachedUpdates,
                      const std::function<bool(int)>& skipIndex);

  // A key batch: from BeginKeyBatch on, Delete leaves each removed record's index entries to the batch
  // instead of taking them out one descent each; ApplyKeyBatch sorts every index's keys and removes them
  // leaf by leaf. Nothing may read or change the indexes in between but this writer, which applies the
  // batch itself before any other write and whenever the batch grows past a few MiB: the caller
  // applies it before anything else can look at the table and before the transaction commits, or drops
  // it when the transaction rolls back. A failing apply drops the batch and raises: the records already
  // removed are then still in the indexes, and only a rollback makes the table whole again.
  //
  // An insert batch (`inserts`) gathers Append's index entries instead: ApplyKeyBatch sorts every
  // index's keys and inserts them leaf by leaf (an index still empty is filled left to right, its
  // pages as full as they go for a result set, whose rows are all in once it is built; any other
  // table's leaves keep room for the inserts that follow). Appends join it without applying it; any
  // other write applies it first. The same rules hold: nothing else may read the indexes until it is
  // applied.
  //
  // Appends with KeysMayWait start a waiting batch of their own when none is active: it holds only the
  // entries of non-unique indexes (unique keys are checked and inserted at once) and the index file
  // keeps it in sight, so that any use of those indexes, by any cursor, the commit and a changed
  // definition insert them first, and the rollback forgets them. KeyBatchActive and InsertBatchActive
  // answer for the caller's batches only.
  void BeginKeyBatch(bool inserts = false, bool resultSet = false);
  void ApplyKeyBatch();
  void DropKeyBatch();
  bool KeyBatchActive() const { return FKeyBatchActive && !FWaitingBatch; }
  bool InsertBatchActive() const { return FKeyBatchActive && FInsertBatch && !FWaitingBatch; }

  // A hash batch: from BeginHashBatch until EndHashBatch, Modify leaves the hash of each record it
  // changes but the first (often the only one, which gets its hash at once) to the batch when the
  // table's indexes hold no hash and it has no BLOB field: the slot keeps the hash the caller's record
  // had, and ApplyHashBatch digests the waiting records side by side and writes each hash into its
  // slot. One digest of a record's bytes waits on its own steps; sixteen side by side take little
  // longer. The batch applies itself once it holds as many records as the widest digest takes and
  // before a waiting record is changed again; whatever reads stored hashes (change detection, a
  // commit, another cursor, the host) must come after ApplyHashBatch. A slot that no longer holds what
  // Modify put there (a rollback gave it back its old bytes) is left alone.
  void BeginHashBatch() {
    FHashBatchActive = true;
    FHashBatchModifies = 0;
  }
  void ApplyHashBatch();
  // Applies what waits and ends the batch, also when the apply raises.
  void EndHashBatch();
  bool HashesWait() const { return !FHashBatchNumbers.empty(); }

  // The full-text words of a record as the table stores it (memos read from their chains), for repair
  // and structure changes: added with the record's number (the fields' positions in place of their
  // numbers with useFieldPositions), or checked (true when every word has its key pointing at it).
  void AddStoredRecordWords(int32_t number, const uint8_t* record, bool useFieldPositions = false);
  bool VerifyStoredRecordWords(int32_t number, const uint8_t* record);

  // 9729 when a unique index holds the record's key already (for a change: only keys that differ
  // from oldRecord's).
  void CheckUniqueKeys(const uint8_t* record, const uint8_t* oldRecord);
  // Copies RecordLength bytes of the record slot `number`.
  void ReadRecord(int32_t number, uint8_t* record);
  // Whether the BLOB header changed in the last write.
  bool BlobHeaderChanged() const { return FBlobHeaderChanged; }

  TErrorContext Context() const;

private:
  class TUndo;
  // TWaitingIndexEntries: the index file asks for the waiting batch, or forgets it.
  void InsertWaitingEntries() override;
  void ForgetWaitingEntries() override;
  // Applies the batch here, without asking the index file.
  void ApplyBatchNow();
  // The positions whose entries an append with these options leaves waiting (a bit each).
  uint32_t WaitingIndexMask(const TAppendOptions& options) const;
  // The index entries a modify or delete changed so far, for its undo: per entry the index, the key
  // it now has and, for a modify, the key it had. Kept by the writer and refilled by each write, so
  // that a write allocates nothing for them once the buffers reached their size.
  class TUndoKeys {
  public:
    struct TEntry {
      uint8_t IndexPos;
      const uint8_t* Key;
      const uint8_t* OtherKey; // null when the write noted only one key
    };
    void Clear() {
      FBytes.clear();
      FEntries.clear();
    }
    void Add(uint8_t indexPos, const uint8_t* key, const uint8_t* otherKey, size_t keySize) {
      FEntries.push_back({indexPos, FBytes.size(), keySize, otherKey != nullptr});
      FBytes.insert(FBytes.end(), key, key + keySize);
      if (otherKey != nullptr)
        FBytes.insert(FBytes.end(), otherKey, otherKey + keySize);
    }
    size_t Count() const { return FEntries.size(); }
    // Valid until the next Add or Clear.
    TEntry Entry(size_t i) const {
      const TStored& stored = FEntries[i];
      const uint8_t* key = FBytes.data() + stored.Offset;
      return {stored.IndexPos, key, stored.HasOtherKey ? key + stored.KeySize : nullptr};
    }

  private:
    struct TStored {
      uint8_t IndexPos;
      size_t Offset;
      size_t KeySize;
      bool HasOtherKey;
    };
    std::vector<uint8_t> FBytes;
    std::vector<TStored> FEntries;
  };

  // The record's text of a text-indexed string field ("" when null).
  std::string FieldText(uint16_t fieldNum, const uint8_t* record) const;
  // A text-indexed field's (old, new) texts as a change sees them: a string's from each record image
  // (none gives ""), a memo's from its pending writes.
  std::vector<std::pair<std::string, std::string>>
  ChangedTexts(const TFieldDefinition& field, const uint8_t* oldRecord, const uint8_t* record) const;
  void AddRecordWords(int32_t number, const uint8_t* record, TUndo& undo);
  bool UpdateRecordWords(int32_t number, const uint8_t* oldRecord, const uint8_t* record, TUndo& undo);
  void DeleteRecordWords(const uint8_t* record, TUndo& undo);
  // The stored text of a text-indexed field: a string's, or a memo's through TRecordBlobs.
  std::string StoredFieldText(const TFieldDefinition& field, const uint8_t* record);
  // With keepPaths each unique tree keeps the path of its check for the insertion that follows.
  void CheckUniqueKeys(const uint8_t* record, const uint8_t* oldRecord, bool keepPaths);
  // Every BLOB field's chain and signature, from one record image into another (from none: no chains).
  void CopyBlobChains(const uint8_t* from, uint8_t* to) const;
  // Puts the slot at the head of the free chain, marked deleted; with chainsFrom it keeps that record
  // image's BLOB chains and signatures.
  void FreeSlot(int32_t number, const uint8_t* chainsFrom = nullptr);
  // Inserts the gathered entries of an insert batch, each index's in its key order.
  void InsertBatchKeys(const std::vector<std::vector<uint8_t>>& batches);
  // Gives `batches` one empty batch per index position, keeping the room of the small ones.
  static void EmptyBatches(std::vector<std::vector<uint8_t>>& batches);
  bool HasTextIndex() const;
  TTextIndexer& Indexer();
  // The field list and the rules it gives every write, read again once the data file's definitions
  // changed (set, read again or updated in place: an alter, a restructure, a reopen).
  void RefreshFields();
  void RefreshFieldsIfChanged() {
    if (FData.DefinitionsStamp() != FFieldsStamp)
      RefreshFields();
  }
  void ForgetInsertedEntries() {
    if (std::exchange(FInsertedAny, false))
      FInserted.fill(TInsertedEntry{});
    FInsertedKeyPos = -1;
  }

  TDataFile& FData;
  TIndexFile& FIndex;
  TBlobFile* FBlob;
  TRecordBlobs* FBlobs = nullptr;
  TRecordFields FFields;
  uint64_t FFieldsStamp = 0;
  bool FHasAutoIncFields = false;
  bool FHasValidityChecks = false;
  std::vector<std::unique_ptr<TIndexKeyDescription>> FKeys;
  std::vector<std::unique_ptr<TIndexPageTree>> FTrees;
  std::unique_ptr<TTextWordRules> FWordRules;
  std::unique_ptr<TTextIndexer> FIndexer;
  bool FBlobHeaderChanged = false;
  // Room for a key and the key it replaces, reused by every write.
  std::vector<uint8_t> FKeyScratch = std::vector<uint8_t>(kMaxIndexKeySize);
  std::vector<uint8_t> FOldKeyScratch = std::vector<uint8_t>(kMaxIndexKeySize);
  // The key an append kept for InsertedKey, and its index (-1: none).
  std::vector<uint8_t> FInsertedKey = std::vector<uint8_t>(kMaxIndexKeySize);
  int FInsertedKeyPos = -1;
  // The record an append stores and the bytes its hash digests, kept so that appends reuse them.
  std::vector<uint8_t> FRecordScratch;
  std::vector<uint8_t> FHashScratch;
  // The hash bytes of each record PutRecordHashes digests side by side.
  std::vector<std::vector<uint8_t>> FHashLanes;
  // PutRecordHashes with the scratch of the calling thread's digests.
  void DigestRecords(uint8_t* const* records, size_t count, bool isResultSet,
                     std::vector<std::vector<uint8_t>>& lanes) const;
  // The slot's bytes before a modify or delete, which its undo puts back.
  std::vector<uint8_t> FPreviousScratch;
  TUndoKeys FUndoKeys;
  // The length of each index's batch before the current delete or append joined it, for its undo.
  std::array<size_t, kIndexSlots> FBatchSizesBefore{};
  std::array<TInsertedEntry, kIndexSlots> FInserted{};
  bool FInsertedAny = false; // whether FInserted holds an entry (appends into a key batch set none)
  // The batch: per index position the keys still to remove, KeySize bytes each, one after the other;
  // for an insert batch each key is followed by its record number (4 bytes).
  bool FKeyBatchActive = false;
  bool FInsertBatch = false;
  // Empty indexes filled by the insert batch keep room in their leaves (see BeginKeyBatch).
  bool FBatchLeavesRoom = true;
  bool FWaitingBatch = false; // the batch is the one KeysMayWait appends started
  uint32_t FWaitingMask = 0;  // the positions whose entries the waiting batch holds
  bool FNotedToIndex = false; // the index file holds this writer as the owner of waiting entries
  std::vector<std::vector<uint8_t>> FBatchKeys;
  size_t FBatchBytes = 0;
  // Emptied batches and sort room kept from the last apply for the next one.
  std::vector<std::vector<uint8_t>> FSpareBatchKeys;
  std::vector<TIndexPageTree::TKeyEntry> FSortedEntries;
  // The hash batch: the records whose hashes wait (RecordLength bytes each, as Modify stored them)
  // and their numbers; whether some index holds the record hash (Reload), so that none may wait.
  bool FHashBatchActive = false;
  size_t FHashBatchModifies = 0; // records Modify changed since BeginHashBatch
  std::vector<uint8_t> FHashBatchRecords;
  std::vector<int32_t> FHashBatchNumbers;
  bool FIndexesHoldHash = false;
  // The indexes with keys, as AppendsRun found them for the run's records; Sink is the tree of an index
  // whose key sink takes the entries (TIndexPageTree::SetKeySink), else null.
  struct TRunIndex {
    uint8_t Pos;
    TIndexKeyDescription* Keys;
    TIndexPageTree* Sink;
  };
  std::array<TRunIndex, kIndexSlots> FRunIndexes{};
  size_t FRunIndexCount = 0;
};

} // namespace qorvan
