#include "engine/tables/record_writer.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/at_exit.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/invariant.h"
#include "engine/runtime/md5.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/key_entry_sort.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/text_index_param_pages.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace qorvan {
namespace {

// Records and their keys change only under the table's write lock, or its transaction's lock while
// the table is in one (checked in debug builds, see invariant.h).
void CheckRecordChangeRight(const TDataFile& data) {
  QORVAN_INVARIANT(data.DataTable().HoldsChangeRight(),
                   "a table's records change under its write lock or its transaction's lock");
}

} // namespace

// The steps that undo what a write changed so far, run last first when the write fails. An undo step
// that fails itself is passed over so that the others still run. The first few steps live inside the
// object, so that a write that succeeds (the usual case) costs no heap allocation for its undo steps.
class TRecordWriter::TUndo {
public:
  TUndo() = default;
  ~TUndo() {
    if (!FDone)
      Run();
    for (size_t i = FInlineCount; i > 0; --i)
      if (FInline[i - 1].Destroy != nullptr)
        FInline[i - 1].Destroy(FInline[i - 1].Storage);
  }
  TUndo(const TUndo&) = delete;
  TUndo& operator=(const TUndo&) = delete;

  template <typename Step> void Add(Step step) {
    if constexpr (sizeof(Step) <= kInlineBytes && alignof(Step) <= alignof(std::max_align_t) &&
                  std::is_nothrow_move_constructible_v<Step>) {
      // Once a step went to the heap list every later one follows it there, keeping the order.
      if (FInlineCount < kInlineSteps && FOverflow.empty()) {
        TInlineStep& slot = FInline[FInlineCount];
        new (slot.Storage) Step(std::move(step));
        slot.Call = [](void* storage) { (*static_cast<Step*>(storage))(); };
        // Most steps hold only numbers, pointers and references: nothing to call when they go.
        if constexpr (std::is_trivially_destructible_v<Step>)
          slot.Destroy = nullptr;
        else
          slot.Destroy = [](void* storage) { static_cast<Step*>(storage)->~Step(); };
        ++FInlineCount;
        return;
      }
    }
    FOverflow.emplace_back(std::move(step));
  }
  void Commit() { FDone = true; }

private:
  static constexpr size_t kInlineSteps = 6;
  static constexpr size_t kInlineBytes = 64;
  struct TInlineStep {
    alignas(std::max_align_t) unsigned char Storage[kInlineBytes];
    void (*Call)(void*) = nullptr;
    void (*Destroy)(void*) = nullptr;
  };

  void Run() {
    for (auto step = FOverflow.rbegin(); step != FOverflow.rend(); ++step)
      RunStep([&] { (*step)(); });
    for (size_t i = FInlineCount; i > 0; --i)
      RunStep([&] { FInline[i - 1].Call(FInline[i - 1].Storage); });
  }
  template <typename Action> static void RunStep(Action action) { BestEffortCleanup(action); }

  TInlineStep FInline[kInlineSteps];
  size_t FInlineCount = 0;
  std::vector<std::function<void()>> FOverflow;
  bool FDone = false;
};

namespace {

using TKey = std::vector<uint8_t>;

// The key bytes a batch gathers before it is applied on its own.
constexpr size_t kKeyBatchBytes = size_t(8) << 20;
// The bound of a transaction's waiting batch: lower, since the transaction's caches and spill transfers
// hold memory of their own meanwhile (sorting takes about as much again as the batch).
constexpr size_t kWaitingBatchBytes = size_t(4) << 20;
// A batch's room up to this size stays with the writer for its next batch (a transaction's few
// appends then allocate nothing for their entries); a bigger one goes back.
constexpr size_t kKeptBatchBytes = size_t(64) << 10;

// Drops the insert paths of every tree on scope exit, when the unique checks may have kept any.
struct TForgetPaths {
  std::vector<std::unique_ptr<TIndexPageTree>>& Trees;
  bool PathsKept;
  ~TForgetPaths() {
    if (PathsKept)
      for (auto& tree : Trees)
        tree->ForgetInsertPath();
  }
};

// True when every field of the index's key has the same bytes (null flag and value) in both records,
// so both give the same key; a key on the record ID or hash is always worked out.
bool SameKeyFieldBytes(const TIndexKeyDescription& keys, const uint8_t* record, const uint8_t* other) {
  for (const TIndexKeyDescription::TKeyPart& part : keys.Parts()) {
    if (part.Hidden || part.Field == nullptr || part.Field->DataType == dtBlob)
      return false;
    const size_t size = size_t(1) + part.Field->DataSize;
    if (std::memcmp(record + part.Field->Offset, other + part.Field->Offset, size) != 0)
      return false;
  }
  return true;
}

// A record slot taken from the data file's cache and given back on scope exit.
class TSlot {
public:
  TSlot(TDataFile& file, int32_t number, bool changes = true)
      : FFile(file), FNumber(number), FChanges(changes) {
    TBuffer* buffer = nullptr;
    file.GetBuffer(nullptr, 0, number, false, 0, buffer);
    FRecord = static_cast<TRecord*>(buffer);
  }
  // The file's next new slot, when the caller checked the file's limits for it already.
  struct TCheckedNew {};
  TSlot(TDataFile& file, int32_t number, TCheckedNew)
      : FFile(file), FNumber(number), FChanges(true),
        FRecord(static_cast<TRecord*>(file.GetCheckedNewBlock(0))) {}
  // Cursors keeping a set of live records catch up by rereading the slots noted here.
  ~TSlot() {
    if (FChanges)
      FFile.ChangedBlocks().Note(FNumber);
    FFile.PutBuffer(FRecord);
  }
  TSlot(const TSlot&) = delete;
  TSlot& operator=(const TSlot&) = delete;
  TRecord* operator->() const { return FRecord; }
  // The slot's bytes, into a buffer the caller keeps so that a write copying slot after slot reuses it.
  void CopyTo(std::vector<uint8_t>& bytes) const {
    bytes.assign(FRecord->Buffer(), FRecord->Buffer() + FRecord->Size());
  }
  void Put(const uint8_t* bytes) { FRecord->CopyBuffer(bytes); }

private:
  TDataFile& FFile;
  int32_t FNumber;
  bool FChanges;
  TRecord* FRecord;
};

} // namespace

TRecordWriter::TRecordWriter(TDataFile& data, TIndexFile& index, TBlobFile* blob)
    : FData(data), FIndex(index), FBlob(blob) {
  Reload();
}

TRecordWriter::~TRecordWriter() {
  // Only a file that knows this writer is touched: a writer may outlive the files it was made for.
  if (FNotedToIndex)
    FIndex.ReleaseWaitingEntries(*this);
}

void TRecordWriter::Reload() {
  ApplyKeyBatch();
  RefreshFields();
  const TFieldLookup lookup = [this](uint16_t number) -> const TFieldDefinition* {
    return FData.GetFieldDefinitionByNumber(number);
  };
  FIndexer.reset();
  FTrees.clear();
  FKeys.clear();
  const uint32_t locale = static_cast<uint32_t>(FData.LocaleID());
  for (int pos = 0; pos < kIndexSlots; ++pos) {
    const TIndexDefinition& definition = FIndex.GetIndexDefinition(static_cast<uint8_t>(pos));
    FKeys.push_back(
        std::make_unique<TIndexKeyDescription>(static_cast<uint8_t>(pos), definition, lookup, locale));
    FTrees.push_back(std::make_unique<TIndexPageTree>(FIndex, static_cast<uint8_t>(pos),
                                                      FIndex.KeyAttributes(pos), FKeys.back()->Compare()));
  }
  const TFieldDefinition* hashField = FData.GetFieldDefinitionByNumber(kRecordHashFieldNum);
  FIndexesHoldHash = std::any_of(FKeys.begin(), FKeys.end(), [hashField](const auto& keys) {
    return std::any_of(
        keys->Parts().begin(), keys->Parts().end(),
        [hashField](const TIndexKeyDescription::TKeyPart& part) { return part.Field == hashField; });
  });
  FWordRules = std::make_unique<TTextWordRules>(ReadTextIndexParams(FIndex), locale);
}

void TRecordWriter::RefreshFields() {
  FFields.clear();
  for (int pos = 1; pos <= FData.FieldCount(); ++pos)
    FFields.push_back(FData.GetFieldDefinitionByPos(pos));
  FHasAutoIncFields = HasAutoIncFields(FFields);
  FHasValidityChecks = HasValidityChecks(FFields);
  FFieldsStamp = FData.DefinitionsStamp();
}

void TRecordWriter::SetTextIndexParams(const TTextIndexParams& params) {
  FIndexer.reset();
  FWordRules = std::make_unique<TTextWordRules>(params, static_cast<uint32_t>(FData.LocaleID()));
}

TIndexKeyDescription& TRecordWriter::Keys(uint8_t indexPos) {
  return *FKeys.at(indexPos);
}
TIndexPageTree& TRecordWriter::Tree(uint8_t indexPos) {
  return *FTrees.at(indexPos);
}

TErrorContext TRecordWriter::Context() const {
  TErrorContext context;
  context.TableName = FData.TableName();
  context.DatabaseName = FData.ProperDataDirectoryName();
  return context;
}

bool TRecordWriter::HasTextIndex() const {
  return FIndex.GetIndexDefinition(kTextIndexPos).KeyFields[0] != 0;
}

TTextIndexer& TRecordWriter::Indexer() {
  if (!FIndexer)
    FIndexer = std::make_unique<TTextIndexer>(Tree(kTextIndexPos), *FWordRules, FData.TableName());
  return *FIndexer;
}

void TRecordWriter::ReadRecord(int32_t number, uint8_t* record) {
  TSlot slot(FData, number, false);
  std::memcpy(record, slot->Buffer(), RecordLength());
}

void TRecordWriter::CheckUniqueKeys(const uint8_t* record, const uint8_t* oldRecord) {
  ApplyKeyBatch();
  CheckUniqueKeys(record, oldRecord, false);
}

void TRecordWriter::CheckUniqueKeys(const uint8_t* record, const uint8_t* oldRecord, bool keepPaths) {
  TKey& key = FKeyScratch;
  TKey& oldKey = FOldKeyScratch;
  for (int pos = 0; pos <= FIndex.IndexCount(); ++pos) {
    const TIndexDefinition& definition = FIndex.GetIndexDefinition(static_cast<uint8_t>(pos));
    if (!definition.KeyUnique || definition.KeySize == 0)
      continue;
    TIndexKeyDescription& keys = Keys(static_cast<uint8_t>(pos));
    if (oldRecord != nullptr && SameKeyFieldBytes(keys, record, oldRecord))
      continue;
    keys.GetKeyValues(record, key.data());
    if (oldRecord != nullptr) {
      keys.GetKeyValues(oldRecord, oldKey.data());
      if (keys.CompareKeys(key.data(), oldKey.data()) == 0)
        continue;
    }
    TIndexPageTree& tree = Tree(static_cast<uint8_t>(pos));
    // A new record's check leaves the path for the insertion of the same key.
    const bool exists = keepPaths ? tree.FindInsertPath(key.data()) : tree.IndexKeyExists(key.data());
    if (exists)
      tree.RaiseKeyViolation(definition.IndexName);
  }
}

std::string TRecordWriter::FieldText(uint16_t fieldNum, const uint8_t* record) const {
  const TFieldDefinition* field = FData.GetFieldDefinitionByNumber(fieldNum);
  if (field == nullptr || FieldIsNull(*field, record))
    return std::string();
  const char* text = reinterpret_cast<const char*>(FieldData(*field, record));
  return std::string(text, strnlen(text, field->DataSize));
}

namespace {

// The text-indexed fields in key order (the key field list up to its first 0), with their definitions.
template <typename Visit> void ForEachTextField(TIndexFile& index, TDataFile& data, Visit visit) {
  const TIndexDefinition& definition = index.GetIndexDefinition(kTextIndexPos);
  for (int i = 0; i < kMaxKeyFields; ++i) {
    const uint16_t number = definition.KeyFields[static_cast<size_t>(i)];
    if (number == 0)
      break;
    if (const TFieldDefinition* field = data.GetFieldDefinitionByNumber(number))
      visit(*field);
  }
}

} // namespace

std::vector<std::pair<std::string, std::string>> TRecordWriter::ChangedTexts(const TFieldDefinition& field,
                                                                             const uint8_t* oldRecord,
                                                                             const uint8_t* record) const {
  if (field.DataType == dtBlob)
    return FBlobs ? FBlobs->DirtyMemoTexts(field.FieldNum)
                  : std::vector<std::pair<std::string, std::string>>();
  return {{oldRecord ? FieldText(field.FieldNum, oldRecord) : std::string(),
           record ? FieldText(field.FieldNum, record) : std::string()}};
}

void TRecordWriter::AddRecordWords(int32_t number, const uint8_t* record, TUndo& undo) {
  if (!HasTextIndex())
    return;
  const int32_t id = GetRecordID(record);
  ForEachTextField(FIndex, FData, [&](const TFieldDefinition& field) {
    for (const auto& [oldText, newText] : ChangedTexts(field, nullptr, record)) {
      if (newText.empty())
        continue;
      undo.Add([this, &field, id, text = newText] {
        Indexer().DeleteWords(field.FieldNum, field.FieldName, id, text);
      });
      Indexer().AddWords(field.FieldNum, field.FieldName, number, id, newText);
    }
  });
}

bool TRecordWriter::UpdateRecordWords(int32_t number, const uint8_t* oldRecord, const uint8_t* record,
                                      TUndo& undo) {
  if (!HasTextIndex())
    return false;
  bool changed = false;
  const int32_t oldID = GetRecordID(oldRecord), id = GetRecordID(record);
  ForEachTextField(FIndex, FData, [&](const TFieldDefinition& field) {
    for (const auto& pair : ChangedTexts(field, oldRecord, record)) {
      const std::string& oldText = pair.first;
      const std::string& newText = pair.second;
      if (oldText.empty() && newText.empty())
        continue;
      // Captured by copy under names of their own: structured bindings cannot be captured portably.
      undo.Add([this, &field, number, oldID, id, oldText = oldText, newText = newText] {
        Indexer().UpdateWords(field.FieldNum, field.FieldName, number, id, oldID, newText, oldText);
      });
      changed = Indexer().UpdateWords(field.FieldNum, field.FieldName, number, oldID, id, oldText, newText);
    }
  });
  return changed;
}

void TRecordWriter::DeleteRecordWords(const uint8_t* record, TUndo& undo) {
  if (!HasTextIndex())
    return;
  const int32_t id = GetRecordID(record);
  const int32_t number = GetRecordNo(record);
  ForEachTextField(FIndex, FData, [&](const TFieldDefinition& field) {
    for (const auto& [oldText, newText] : ChangedTexts(field, record, nullptr)) {
      if (oldText.empty())
        continue;
      undo.Add([this, &field, number, id, text = oldText] {
        Indexer().AddWords(field.FieldNum, field.FieldName, number, id, text);
      });
      Indexer().DeleteWords(field.FieldNum, field.FieldName, id, oldText);
    }
  });
}

std::string TRecordWriter::StoredFieldText(const TFieldDefinition& field, const uint8_t* record) {
  if (field.DataType != dtBlob)
    return FieldText(field.FieldNum, record);
  if (!FBlobs || GetBlobReference(field, record) <= 0)
    return std::string();
  return FBlobs->StoredText(field, record);
}

void TRecordWriter::AddStoredRecordWords(int32_t number, const uint8_t* record, bool useFieldPositions) {
  ApplyKeyBatch();
  if (!HasTextIndex())
    return;
  const int32_t id = GetRecordID(record);
  ForEachTextField(FIndex, FData, [&](const TFieldDefinition& field) {
    const std::string text = StoredFieldText(field, record);
    if (text.empty())
      return;
    uint16_t keyField = field.FieldNum;
    if (useFieldPositions)
      for (size_t pos = 0; pos < FFields.size(); ++pos)
        if (FFields[pos] == &field)
          keyField = static_cast<uint16_t>(pos + 1);
    Indexer().AddWords(keyField, field.FieldName, number, id, text);
  });
}

bool TRecordWriter::VerifyStoredRecordWords(int32_t number, const uint8_t* record) {
  if (!HasTextIndex())
    return true;
  bool sound = true;
  const int32_t id = GetRecordID(record);
  ForEachTextField(FIndex, FData, [&](const TFieldDefinition& field) {
    if (sound)
      sound =
          Indexer().VerifyWords(field.FieldNum, field.FieldName, number, id, StoredFieldText(field, record));
  });
  return sound;
}

void TRecordWriter::CopyBlobChains(const uint8_t* from, uint8_t* to) const {
  for (const TFieldDefinition* field : FFields)
    if (field->DataType == dtBlob) {
      PutBlobReference(*field, to, from ? GetBlobReference(*field, from) : 0);
      PutBlobSignature(*field, to, from ? GetBlobSignature(*field, from) : 0);
    }
}

void TRecordWriter::FreeSlot(int32_t number, const uint8_t* chainsFrom) {
  TSlot slot(FData, number);
  if (chainsFrom)
    CopyBlobChains(chainsFrom, slot->Buffer());
  const int32_t head = FData.GetHeader().NextFreeRecord;
  slot->SetStatus(record_layout::kDeleted);
  slot->SetNextFreeNumber(head);
  FData.SetNextFreeRecordNumber(number);
}

void TRecordWriter::PutRecordHashes(uint8_t* const* records, size_t count, bool isResultSet) {
  RefreshFieldsIfChanged();
  DigestRecords(records, count, isResultSet, FHashLanes);
}

std::function<void(uint8_t* const*, size_t)> TRecordWriter::RecordHashing(bool isResultSet) {
  RefreshFieldsIfChanged();
  return [this, isResultSet](uint8_t* const* records, size_t count) {
    std::vector<std::vector<uint8_t>> lanes;
    DigestRecords(records, count, isResultSet, lanes);
  };
}

void TRecordWriter::DigestRecords(uint8_t* const* records, size_t count, bool isResultSet,
                                  std::vector<std::vector<uint8_t>>& lanes) const {
  const size_t length = RecordLength();
  // Fields that all count and lie end to end are taken where they lie too, while the bytes after
  // them are zeros.
  const size_t fieldsEnd = (!HasBlobFields() && !isResultSet) || length <= record_layout::kFirstField
                               ? 0
                               : RecordHashFieldsEnd(FFields, length, HasBlobFields(), isResultSet);
  // As many records at once as the widest side-by-side digest takes; the scratch of each grows once.
  constexpr size_t kAtOnce = kMD5MostLanes;
  lanes.resize(kAtOnce);
  for (size_t start = 0; start < count; start += kAtOnce) {
    const size_t group = std::min(kAtOnce, count - start);
    TMD5Input inputs[kAtOnce];
    TMD5Digest digests[kAtOnce];
    for (size_t i = 0; i < group; ++i)
      inputs[i] = RecordHashInput(FFields, records[start + i], length, HasBlobFields(), isResultSet,
                                  fieldsEnd, lanes[i]);
    MD5Buffers(inputs, group, digests);
    for (size_t i = 0; i < group; ++i)
      PutRecordHash(records[start + i], digests[i]);
  }
}

int32_t TRecordWriter::Append(uint8_t* record, const TAppendOptions& options) {
  CheckRecordChangeRight(FData);
  ForgetInsertedEntries();
  RefreshFieldsIfChanged();
  const uint32_t waitMask =
      options.KeysMayWait && (!FKeyBatchActive || FWaitingBatch) ? WaitingIndexMask(options) : 0;
  // A waiting batch takes the same indexes from every append: an index it holds entries of must not be
  // descended by the append itself.
  if (FWaitingBatch && (waitMask != FWaitingMask || FBatchBytes >= kWaitingBatchBytes))
    ApplyKeyBatch();
  if (waitMask != 0) {
    if (!FKeyBatchActive) {
      BeginKeyBatch(true, options.IsResultSet);
      FWaitingBatch = true;
      FWaitingMask = waitMask;
    }
    // Before the first change: raises the failure of an earlier insert of waiting entries.
    FIndex.NoteWaitingEntries(*this, waitMask);
    FNotedToIndex = true;
  } else if (!FInsertBatch || !options.SkipKeyChecks || FBatchBytes >= kKeyBatchBytes) {
    // An insert batch is joined, not applied, unless unique checks must see every key; it is bounded
    // before this record joins it.
    ApplyKeyBatch();
  }
  const size_t length = RecordLength();
  std::vector<uint8_t>& stored = FRecordScratch;
  // The scratch keeps its size from append to append: a plain copy, no reallocation check per byte run.
  stored.resize(length);
  std::memcpy(stored.data(), record, length);
  PutRecordStatus(stored.data(),
                  options.CachedUpdates ? record_layout::kCachedUpdate : record_layout::kActive);
  if (!options.CopyRecordNo)
    PutRecordNo(stored.data(), 0);
  // The header's counters as they stand before the write (a copy of the whole header would copy its
  // description too).
  const TDataHeader& current = FData.GetHeader();
  const int32_t headerLastAutoInc = current.LastAutoIncID, headerLastRecordID = current.LastRecordID;
  const int32_t headerNextFree = current.NextFreeRecord, headerNextEnding = current.NextEndingRecord;
  if (!options.SkipAutoInc && FHasAutoIncFields) {
    int32_t last = headerLastAutoInc;
    SetAutoIncFields(FFields, stored.data(), false, last);
  }
  if (FHasValidityChecks)
    CheckRecordValidity(FFields, stored.data(), static_cast<uint32_t>(FData.LocaleID()), Context());
  int32_t lastID = headerLastRecordID;
  SetRecordID(stored.data(), false, lastID, options.SuppressRecordIDs);
  if (options.SetRecordHash)
    PutRecordHash(stored.data(), CalcRecordHash(FFields, stored.data(), length, HasBlobFields(),
                                                options.IsResultSet, FHashScratch));
  // The paths the unique checks leave serve the insertions below and nothing after this write.
  const bool checkTrees = !options.SkipKeyChecks && options.UniqueCheck == nullptr;
  TForgetPaths forgetPaths{FTrees, checkTrees};
  if (checkTrees)
    CheckUniqueKeys(stored.data(), nullptr, true);
  if (options.UniqueCheck != nullptr) {
    const int refusedBy = options.UniqueCheck->Violated(stored.data());
    if (refusedBy >= 0) {
      const auto position = static_cast<uint8_t>(refusedBy);
      Tree(position).RaiseKeyViolation(FIndex.GetIndexDefinition(position).IndexName);
    }
  }

  // From here on every change is undone when a later step fails. What the key step below has done so
  // far is kept in bits that its undo step reads, so they outlive the undo steps.
  uint32_t keysInserted = 0, keysBatched = 0;
  TUndo undo;
  undo.Add([this, lastAutoInc = headerLastAutoInc, lastRecordID = headerLastRecordID] {
    FData.SetLastAutoIncID(lastAutoInc);
    FData.SetLastRecordID(lastRecordID);
  });
  const int32_t number = FData.GetNextFreeRecordNumber();
  {
    const bool fromChain = headerNextFree != 0;
    if (fromChain && number >= headerNextEnding)
      FData.BufferCorruptError();
    TSlot slot(FData, number);
    if (fromChain) {
      slot.CopyTo(FPreviousScratch);
      const std::vector<uint8_t>& previous = FPreviousScratch;
      if (slot->Status() != record_layout::kDeleted)
        FData.BufferCorruptError();
      FData.SetNextFreeRecordNumber(slot->NextFreeNumber());
      undo.Add([this, number, head = headerNextFree] {
        TSlot(FData, number).Put(FPreviousScratch.data());
        FData.SetNextFreeRecordNumber(head);
      });
      CopyBlobChains(previous.data(), stored.data());
    } else {
      // A new slot holds no chains: the record's BLOB fields start from none (its buffers, matched by
      // field, give them their chains), so no handle of the caller's reaches the slot.
      if (HasBlobFields())
        CopyBlobChains(nullptr, stored.data());
      undo.Add([this, number] { FreeSlot(number); });
    }
    slot.Put(stored.data());
  }
  FData.IncRecordCount();
  undo.Add([this] { FData.DecRecordCount(); });
  if (FHasAutoIncFields) {
    int32_t last = FData.GetLastAutoIncID();
    SetAutoIncFields(FFields, stored.data(), true, last);
    FData.SetLastAutoIncID(last);
  }
  lastID = FData.GetLastRecordID();
  SetRecordID(stored.data(), true, lastID);
  FData.SetLastRecordID(lastID);

  // One undo step for all keys: it cuts every insert batch the record joined back to its length before,
  // and takes the keys inserted so far out again, built from the stored record (a bit per index).
  undo.Add([this, &stored, &keysInserted, &keysBatched] {
    for (size_t pos = 0; pos < FBatchKeys.size(); ++pos) {
      std::vector<uint8_t>& batch = FBatchKeys[pos];
      if ((keysBatched & (uint32_t(1) << pos)) != 0 && batch.size() > FBatchSizesBefore[pos]) {
        FBatchBytes -= batch.size() - FBatchSizesBefore[pos];
        batch.resize(FBatchSizesBefore[pos]);
      }
    }
    if (keysInserted == 0)
      return;
    TKey key(kMaxIndexKeySize);
    for (int pos = 0; pos < kIndexSlots; ++pos) {
      if ((keysInserted & (uint32_t(1) << pos)) == 0)
        continue;
      BestEffortCleanup([&] {
        Keys(static_cast<uint8_t>(pos)).GetKeyValues(stored.data(), key.data());
        Tree(static_cast<uint8_t>(pos)).DeleteIndexKey(key.data());
      });
    }
  });
  TKey& key = FKeyScratch;
  for (int pos = 0; pos <= FIndex.IndexCount(); ++pos) {
    if (FIndex.GetIndexDefinition(static_cast<uint8_t>(pos)).KeySize == 0)
      continue;
    TIndexKeyDescription& keys = Keys(static_cast<uint8_t>(pos));
    const uint32_t bit = uint32_t(1) << pos;
    // An index whose tree has a key sink takes its entries through the sink, never through a batch.
    const bool batched = (FWaitingBatch ? (waitMask & bit) != 0 : FInsertBatch) &&
                         !Tree(static_cast<uint8_t>(pos)).HasKeySink();
    const bool keyBack = pos == options.KeyBackOf && !batched;
    uint8_t* const keyBytes = keyBack ? FInsertedKey.data() : key.data();
    keys.GetKeyValues(stored.data(), keyBytes);
    if (batched) {
      std::vector<uint8_t>& batch = FBatchKeys[static_cast<size_t>(pos)];
      const size_t before = batch.size();
      FBatchSizesBefore[static_cast<size_t>(pos)] = before;
      keysBatched |= bit;
      const size_t size = keys.KeySize();
      batch.resize(before + size + sizeof(number));
      std::memcpy(batch.data() + before, key.data(), size);
      std::memcpy(batch.data() + before + size, &number, sizeof(number));
      FBatchBytes += batch.size() - before;
      continue;
    }
    const TInsertedEntry entry = Tree(static_cast<uint8_t>(pos)).InsertIndexKey(keyBytes, number);
    keysInserted |= bit;
    FInserted[static_cast<size_t>(pos)] = entry;
    FInsertedAny = true;
    if (keyBack)
      FInsertedKeyPos = pos;
  }
  AddRecordWords(number, stored.data(), undo);
  FBlobHeaderChanged = false;
  if (HasBlobFields() && FBlobs) {
    FBlobHeaderChanged = FBlobs->StoreBlobs(stored.data(), TBlobWriteKind::Insert);
    TSlot(FData, number).Put(stored.data());
  }
  undo.Commit();
  std::memcpy(record, stored.data(), length);
  PutRecordNo(record, number);
  return number;
}

bool TRecordWriter::AppendsRun(const TAppendOptions& options) {
  ForgetInsertedEntries();
  RefreshFieldsIfChanged();
  if (!InsertBatchActive() || !options.SkipKeyChecks || !options.SkipAutoInc || options.SetRecordHash ||
      options.KeysMayWait || options.KeyBackOf >= 0 || options.CopyRecordNo || options.CachedUpdates ||
      HasBlobFields() || FHasValidityChecks || HasTextIndex() || FData.GetHeader().NextFreeRecord != 0)
    return false;
  FRunIndexCount = 0;
  for (int pos = 0; pos <= FIndex.IndexCount(); ++pos) {
    const auto slot = static_cast<uint8_t>(pos);
    if (FIndex.GetIndexDefinition(slot).KeySize == 0)
      continue;
    TIndexPageTree& tree = Tree(slot);
    FRunIndexes[FRunIndexCount++] = {slot, &Keys(slot), tree.HasKeySink() ? &tree : nullptr};
  }
  return true;
}

int32_t TRecordWriter::RunSlotsWithinLimits(size_t rows) {
  return FData.NewRecordsWithinLimits(static_cast<int32_t>(std::min<size_t>(rows, INT32_MAX)));
}

int32_t TRecordWriter::AppendRunRecord(uint8_t* record, const TAppendOptions& options, bool slotWithinLimits,
                                       const uint8_t* primaryKey) {
  if (FData.GetHeader().NextFreeRecord != 0 || !InsertBatchActive())
    return Append(record, options);
  CheckRecordChangeRight(FData);
  if (FBatchBytes >= kKeyBatchBytes)
    ApplyKeyBatch();
  // Room for the record's entries before its slot is taken: past that point nothing fails.
  const std::span<const TRunIndex> indexes(FRunIndexes.data(), FRunIndexCount);
  for (const TRunIndex& index : indexes) {
    if (index.Sink != nullptr)
      continue;
    std::vector<uint8_t>& batch = FBatchKeys[index.Pos];
    const size_t needed = batch.size() + index.Keys->KeySize() + sizeof(int32_t);
    // Grown as push_back grows it: a reserve of the exact size would reallocate for every record.
    if (needed > batch.capacity())
      batch.reserve(std::max(needed, batch.capacity() * 2));
  }
  const int32_t number = FData.GetNextFreeRecordNumber();
  {
    TSlot slot = slotWithinLimits && number == FData.IOBlocksUsed() + 1
                     ? TSlot(FData, number, TSlot::TCheckedNew())
                     : TSlot(FData, number);
    PutRecordStatus(record, record_layout::kActive);
    PutRecordNo(record, 0);
    int32_t lastID = FData.GetLastRecordID();
    SetRecordID(record, false, lastID, options.SuppressRecordIDs);
    slot.Put(record);
  }
  FData.IncRecordCount();
  if (FHasAutoIncFields) {
    int32_t last = FData.GetLastAutoIncID();
    SetAutoIncFields(FFields, record, true, last);
    FData.SetLastAutoIncID(last);
  }
  int32_t lastID = FData.GetLastRecordID();
  SetRecordID(record, true, lastID);
  FData.SetLastRecordID(lastID);
  TKey& key = FKeyScratch;
  for (const TRunIndex& index : indexes) {
    const uint8_t* made = key.data();
    if (index.Pos == kPrimaryIndexPos && primaryKey != nullptr)
      made = primaryKey;
    else
      index.Keys->GetKeyValues(record, key.data());
    if (index.Sink != nullptr) {
      index.Sink->InsertIndexKey(made, number);
      continue;
    }
    std::vector<uint8_t>& batch = FBatchKeys[index.Pos];
    const size_t before = batch.size(), size = index.Keys->KeySize();
    batch.resize(before + size + sizeof(number));
    std::memcpy(batch.data() + before, made, size);
    std::memcpy(batch.data() + before + size, &number, sizeof(number));
    FBatchBytes += size + sizeof(number);
  }
  FBlobHeaderChanged = false;
  PutRecordNo(record, number);
  return number;
}

bool TRecordWriter::Modify(int32_t number, const uint8_t* oldRecord, uint8_t* record,
                           const TAppendOptions& options) {
  CheckRecordChangeRight(FData);
  ForgetInsertedEntries();
  RefreshFieldsIfChanged();
  ApplyKeyBatch();
  const bool hashWaits = FHashBatchActive && FHashBatchModifies++ > 0 && !options.CachedUpdates &&
                         !options.IsResultSet && !FIndexesHoldHash && !HasBlobFields();
  if (hashWaits &&
      std::find(FHashBatchNumbers.begin(), FHashBatchNumbers.end(), number) != FHashBatchNumbers.end())
    ApplyHashBatch();
  const size_t length = RecordLength();
  std::vector<uint8_t>& stored = FRecordScratch;
  stored.assign(record, record + length);
  PutRecordStatus(stored.data(),
                  options.CachedUpdates ? record_layout::kCachedUpdate : record_layout::kActive);
  if (FHasValidityChecks)
    CheckRecordValidity(FFields, stored.data(), static_cast<uint32_t>(FData.LocaleID()), Context());
  if (!options.SuppressRecordIDs)
    PutRecordID(stored.data(), GetRecordID(oldRecord));
  if (!options.CachedUpdates && !hashWaits)
    PutRecordHash(stored.data(), CalcRecordHash(FFields, stored.data(), length, HasBlobFields(),
                                                options.IsResultSet, FHashScratch));
  if (!options.SkipKeyChecks)
    CheckUniqueKeys(stored.data(), oldRecord);

  TUndo undo;
  const int32_t lastID = FData.GetLastRecordID();
  {
    TSlot slot(FData, number);
    if (slot->Status() == record_layout::kDeleted)
      RaiseError(QORVAN_KEYORRECDELETED, Context());
    slot.CopyTo(FPreviousScratch);
    undo.Add([this, number, lastID] {
      TSlot(FData, number).Put(FPreviousScratch.data());
      FData.SetLastRecordID(lastID);
    });
    slot.Put(stored.data());
  }
  // A changed record keeps its ID: it may raise the counter, never take it back past a wrap.
  FData.SetLastRecordID(GreaterInteger(lastID, GetRecordID(stored.data())));

  // One undo step for every key changed so far: each entry goes back from its new key to its old.
  FUndoKeys.Clear();
  undo.Add([this, number] {
    for (size_t i = FUndoKeys.Count(); i > 0; --i) {
      const TUndoKeys::TEntry entry = FUndoKeys.Entry(i - 1);
      BestEffortCleanup([&] { Tree(entry.IndexPos).UpdateIndexKey(entry.Key, entry.OtherKey, number); });
    }
  });
  bool indexChanged = false;
  TKey& key = FKeyScratch;
  TKey& oldKey = FOldKeyScratch;
  for (int pos = 0; pos <= FIndex.IndexCount(); ++pos) {
    if (FIndex.GetIndexDefinition(static_cast<uint8_t>(pos)).KeySize == 0)
      continue;
    TIndexKeyDescription& keys = Keys(static_cast<uint8_t>(pos));
    if (SameKeyFieldBytes(keys, stored.data(), oldRecord))
      continue;
    keys.GetKeyValues(stored.data(), key.data());
    keys.GetKeyValues(oldRecord, oldKey.data());
    // Only identical bytes leave the entry alone: keys the locale collates as equal ("ALVARO" and
    // "ÁLVARO") still differ, and the entry must carry the record's own.
    if (std::memcmp(key.data(), oldKey.data(), keys.KeySize()) == 0)
      continue;
    TIndexPageTree& tree = Tree(static_cast<uint8_t>(pos));
    tree.UpdateIndexKey(oldKey.data(), key.data(), number);
    FUndoKeys.Add(static_cast<uint8_t>(pos), key.data(), oldKey.data(), keys.KeySize());
    indexChanged = true;
  }
  if (UpdateRecordWords(number, oldRecord, stored.data(), undo))
    indexChanged = true;
  FBlobHeaderChanged = false;
  if (HasBlobFields() && FBlobs) {
    FBlobHeaderChanged = FBlobs->StoreBlobs(stored.data(), TBlobWriteKind::Update);
    TSlot(FData, number).Put(stored.data());
  }
  undo.Commit();
  std::memcpy(record, stored.data(), length);
  PutRecordNo(record, number);
  if (hashWaits) {
    FHashBatchRecords.insert(FHashBatchRecords.end(), stored.begin(), stored.end());
    FHashBatchNumbers.push_back(number);
    if (FHashBatchNumbers.size() == kMD5MostLanes)
      ApplyHashBatch();
  }
  return indexChanged;
}

void TRecordWriter::ApplyHashBatch() {
  const size_t count = FHashBatchNumbers.size();
  if (count == 0)
    return;
  // The waiting records leave the batch whatever happens.
  TAtExit clear([this] {
    FHashBatchRecords.clear();
    FHashBatchNumbers.clear();
  });
  const size_t length = RecordLength();
  if (FHashBatchRecords.size() != count * length)
    return; // the table's record length changed meanwhile: its slots were all rewritten
  std::array<uint8_t*, kMD5MostLanes> records{};
  for (size_t i = 0; i < count; ++i)
    records[i] = FHashBatchRecords.data() + i * length;
  PutRecordHashes(records.data(), count, false);
  constexpr size_t kHashEnd = record_layout::kHash + kMD5DigestSize;
  for (size_t i = 0; i < count; ++i) {
    TSlot slot(FData, FHashBatchNumbers[i]);
    // Only the bytes Modify stored get their hash: the hash bytes aside, the slot must hold them all
    // (Modify put the record's RecordLength bytes, the slot's size).
    const uint8_t* held = slot->Buffer();
    const uint8_t* waiting = records[i];
    if (static_cast<size_t>(slot->Size()) != length ||
        std::memcmp(held, waiting, record_layout::kHash) != 0 ||
        std::memcmp(held + kHashEnd, waiting + kHashEnd, length - kHashEnd) != 0)
      continue;
    slot.Put(waiting);
  }
}

void TRecordWriter::EndHashBatch() {
  TAtExit end([this] { FHashBatchActive = false; });
  ApplyHashBatch();
}

void TRecordWriter::Delete(int32_t number, const uint8_t* record, bool cachedUpdates, int skipIndexPos) {
  DeleteSkipping(number, record, cachedUpdates, [skipIndexPos](int pos) { return pos == skipIndexPos; });
}

void TRecordWriter::DeleteSkipping(int32_t number, const uint8_t* record, bool cachedUpdates,
                                   const std::function<bool(int)>& skipIndex) {
  CheckRecordChangeRight(FData);
  ForgetInsertedEntries();
  // A batch holds whole records: it is bounded before this one joins it. Pending insertions go in
  // before anything is taken out.
  if (FKeyBatchActive && (FInsertBatch || FBatchBytes >= kKeyBatchBytes))
    ApplyKeyBatch();
  const size_t length = RecordLength();
  std::vector<uint8_t>& stored = FRecordScratch;
  stored.assign(record, record + length);
  PutRecordNo(stored.data(), number);
  TUndo undo;
  {
    TSlot slot(FData, number);
    if (slot->Status() == record_layout::kDeleted)
      RaiseError(QORVAN_KEYORRECDELETED, Context());
    slot.CopyTo(FPreviousScratch);
  }
  undo.Add([this, number, head = FData.GetHeader().NextFreeRecord] {
    TSlot(FData, number).Put(FPreviousScratch.data());
    FData.SetNextFreeRecordNumber(head);
  });
  // One undo step for every key taken out so far: each goes back in.
  FUndoKeys.Clear();
  undo.Add([this, number] {
    for (size_t i = FUndoKeys.Count(); i > 0; --i) {
      const TUndoKeys::TEntry entry = FUndoKeys.Entry(i - 1);
      BestEffortCleanup([&] { Tree(entry.IndexPos).InsertIndexKey(entry.Key, number); });
    }
  });
  const bool batched = FKeyBatchActive && !FInsertBatch;
  if (batched) {
    // One undo step cuts every index's batch back to its length before this record joined it.
    for (size_t pos = 0; pos < FBatchKeys.size(); ++pos)
      FBatchSizesBefore[pos] = FBatchKeys[pos].size();
    undo.Add([this] {
      for (size_t pos = 0; pos < FBatchKeys.size(); ++pos) {
        std::vector<uint8_t>& batch = FBatchKeys[pos];
        FBatchBytes -= batch.size() - FBatchSizesBefore[pos];
        batch.resize(FBatchSizesBefore[pos]);
      }
    });
  }
  TKey& key = FKeyScratch;
  for (int pos = 0; pos <= FIndex.IndexCount(); ++pos) {
    if (skipIndex(pos) || FIndex.GetIndexDefinition(static_cast<uint8_t>(pos)).KeySize == 0)
      continue;
    TIndexPageTree& tree = Tree(static_cast<uint8_t>(pos));
    TIndexKeyDescription& keys = Keys(static_cast<uint8_t>(pos));
    keys.GetKeyValues(stored.data(), key.data());
    if (batched) {
      std::vector<uint8_t>& batch = FBatchKeys[static_cast<size_t>(pos)];
      batch.insert(batch.end(), key.begin(), key.begin() + keys.KeySize());
      FBatchBytes += keys.KeySize();
      continue;
    }
    tree.DeleteIndexKey(key.data());
    FUndoKeys.Add(static_cast<uint8_t>(pos), key.data(), nullptr, keys.KeySize());
  }
  FData.DecRecordCount();
  undo.Add([this] { FData.IncRecordCount(); });
  FBlobHeaderChanged = false;
  if (HasBlobFields() && FBlobs)
    FBlobs->DeleteAllBlobs(stored.data());
  DeleteRecordWords(stored.data(), undo);
  if (HasBlobFields() && FBlobs)
    FBlobHeaderChanged = FBlobs->StoreBlobs(stored.data(), TBlobWriteKind::Delete);
  // The next record to take the slot reuses its emptied chains, so the slot keeps the signatures
  // their first blocks carry now: with the old ones that record's null BLOBs would not open.
  const uint8_t* chains = HasBlobFields() && FBlobs ? stored.data() : nullptr;
  if (cachedUpdates) {
    TSlot slot(FData, number);
    if (chains)
      CopyBlobChains(chains, slot->Buffer());
    slot->SetStatus(record_layout::kDeleted);
  } else {
    FreeSlot(number, chains);
  }
  undo.Commit();
}

void TRecordWriter::EmptyBatches(std::vector<std::vector<uint8_t>>& batches) {
  batches.resize(kIndexSlots);
  for (std::vector<uint8_t>& batch : batches) {
    if (batch.capacity() > kKeptBatchBytes)
      std::vector<uint8_t>().swap(batch);
    else
      batch.clear();
  }
}

void TRecordWriter::BeginKeyBatch(bool inserts, bool resultSet) {
  ApplyKeyBatch();
  EmptyBatches(FBatchKeys);
  FBatchBytes = 0;
  FKeyBatchActive = true;
  FInsertBatch = inserts;
  FBatchLeavesRoom = !resultSet;
}

void TRecordWriter::DropKeyBatch() {
  // Entries join the batches only while one is active, and its end empties them: dropping a batch
  // that is not active (a look-up's result, which gathers nothing) finds them empty already.
  const bool gathered = FKeyBatchActive || FBatchBytes != 0;
  FKeyBatchActive = false;
  FInsertBatch = false;
  FWaitingBatch = false;
  FWaitingMask = 0;
  if (gathered)
    EmptyBatches(FBatchKeys);
  FBatchBytes = 0;
}

void TRecordWriter::ApplyKeyBatch() {
  if (!FWaitingBatch)
    return ApplyBatchNow();
  // Through the index file, which keeps a failure for the commit to raise; it calls back here.
  FIndex.InsertWaitingEntries();
  DropKeyBatch();
}

void TRecordWriter::InsertWaitingEntries() {
  FNotedToIndex = false;
  try {
    ApplyBatchNow();
  } catch (...) {
    DropKeyBatch();
    throw;
  }
  DropKeyBatch();
}

void TRecordWriter::ForgetWaitingEntries() {
  FNotedToIndex = false;
  DropKeyBatch();
}

uint32_t TRecordWriter::WaitingIndexMask(const TAppendOptions& options) const {
  uint32_t mask = 0;
  for (int pos = 0; pos <= FIndex.IndexCount(); ++pos) {
    const TIndexDefinition& definition = FIndex.GetIndexDefinition(static_cast<uint8_t>(pos));
    if (definition.KeySize != 0 && !definition.KeyUnique && pos != options.KeyBackOf)
      mask |= uint32_t(1) << pos;
  }
  return mask;
}

void TRecordWriter::ApplyBatchNow() {
  if (!FKeyBatchActive || FBatchBytes == 0)
    return;
  // Taken out first, so that a failure leaves no half-applied batch behind to apply again. The spare
  // batches (emptied, with their room) take its place, and these become the spare ones afterwards;
  // an apply that runs inside this one finds no spare and makes its own.
  std::vector<std::vector<uint8_t>> batches;
  batches.swap(FSpareBatchKeys);
  EmptyBatches(batches);
  batches.swap(FBatchKeys);
  FBatchBytes = 0;
  struct TSpareAgain {
    TRecordWriter& Writer;
    std::vector<std::vector<uint8_t>>& Batches;
    ~TSpareAgain() {
      // Emptying a full set of batches allocates nothing.
      if (!Writer.FSpareBatchKeys.empty() || Batches.size() != kIndexSlots)
        return;
      EmptyBatches(Batches);
      Writer.FSpareBatchKeys.swap(Batches);
    }
  } spareAgain{*this, batches};
  if (FInsertBatch)
    return InsertBatchKeys(batches);
  std::vector<const uint8_t*> sorted;
  for (int pos = 0; pos < kIndexSlots; ++pos) {
    const std::vector<uint8_t>& batch = batches[static_cast<size_t>(pos)];
    if (batch.empty())
      continue;
    TIndexKeyDescription& keys = Keys(static_cast<uint8_t>(pos));
    const size_t size = keys.KeySize();
    sorted.clear();
    for (size_t at = 0; at + size <= batch.size(); at += size)
      sorted.push_back(batch.data() + at);
    const auto less = [&keys](const uint8_t* a, const uint8_t* b) { return keys.CompareKeys(a, b) < 0; };
    // Records removed in physical order often come in key order already.
    if (!std::is_sorted(sorted.begin(), sorted.end(), less))
      std::sort(sorted.begin(), sorted.end(), less);
    Tree(static_cast<uint8_t>(pos)).DeleteIndexKeys(sorted);
  }
}

void TRecordWriter::InsertBatchKeys(const std::vector<std::vector<uint8_t>>& batches) {
  // The entries' room is kept for the next batch; an insert inside this one makes its own.
  std::vector<TIndexPageTree::TKeyEntry> sorted;
  sorted.swap(FSortedEntries);
  struct TKeepRoom {
    std::vector<TIndexPageTree::TKeyEntry>& From;
    std::vector<TIndexPageTree::TKeyEntry>& To;
    ~TKeepRoom() {
      if (To.capacity() == 0 && From.capacity() * sizeof(TIndexPageTree::TKeyEntry) <= kKeptBatchBytes) {
        From.clear();
        To.swap(From);
      }
    }
  } keepRoom{sorted, FSortedEntries};
  for (int pos = 0; pos < kIndexSlots; ++pos) {
    const std::vector<uint8_t>& batch = batches[static_cast<size_t>(pos)];
    if (batch.empty())
      continue;
    TIndexKeyDescription& keys = Keys(static_cast<uint8_t>(pos));
    const size_t size = keys.KeySize();
    const size_t step = size + sizeof(int32_t);
    sorted.clear();
    sorted.reserve(batch.size() / step);
    for (size_t at = 0; at + step <= batch.size(); at += step) {
      int32_t number = 0;
      std::memcpy(&number, batch.data() + at + size, sizeof(number));
      sorted.push_back({batch.data() + at, number});
    }
    SortKeyEntries(sorted, keys);
    Tree(static_cast<uint8_t>(pos)).FillIndexKeys(sorted, FBatchLeavesRoom);
  }
}

} // namespace qorvan
