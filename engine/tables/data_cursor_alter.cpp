// Altering a table through a cursor: deciding how much must be rebuilt, the rebuild of the whole table
// beside the old one with value conversion and data-loss reports, the rebuild of changed indexes in
// place with a copy of the index file as undo, and the change of definitions and header alone.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/index/page_tree.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/runtime_lists.h"
#include "engine/runtime/value_conversion.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/index_maintenance.h"
#include "engine/tables/new_table_password.h"
#include "engine/tables/progress_steps.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_writer.h"
#include "engine/tables/remote_cursor.h"
#include "engine/tables/table_creation.h"
#include "engine/tables/table_rewrite.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace qorvan {

namespace {

// Causes passed to TDataLossAnswers::Report: 2 when a minimum, maximum or required-field rule
// refuses a record, 3 when an old field has no place among the new ones, 4 when a value cannot be
// turned into the new type.
constexpr uint8_t dlValidityCheckFail = 2;
constexpr uint8_t dlFieldDeletion = 3;
constexpr uint8_t dlFieldConversion = 4;
// Upper limit on the bytes read from a memo that becomes a string field.
constexpr int32_t kMemoToStringBytes = 512;

// The answers of the data-lost callback over one rebuild: once StopAsking is set nothing more is
// asked and Continue keeps its last answer.
class TDataLossAnswers {
public:
  explicit TDataLossAnswers(TDataCursor& cursor) : FCursor(cursor) {}
  // Reports a loss (unless asking stopped); returns whether the work goes on.
  bool Report(uint8_t cause, const std::string& context) {
    if (!FStopAsking)
      FCursor.DoDataLost(cause, context, FContinue, FStopAsking);
    return FContinue;
  }
  bool StopAsking() const { return FStopAsking; }

private:
  TDataCursor& FCursor;
  // Starts true, so the work goes on until an answer from DoDataLost says otherwise.
  bool FContinue = true;
  bool FStopAsking = false;
};

// Letter case is ignored, so changing a default from 'abc' to 'ABC' does not count as a difference
// and leads to no rebuild by itself.
bool SameText(const std::string& a, const std::string& b) {
  return CompareTextIgnoreCase(a, b) == 0;
}

// Whether a field's stored form or rules change (a new name or description alone is no change).
bool FieldDiffers(const TFieldDefinition& old, const TFieldDefinition& next) {
  // The caller pairs fields by position, so the FieldNum test also catches reordered fields. The
  // subtype counts in one direction only: turning a plain field (subtype 0) into stAutoInc is a
  // difference, while turning it back is left to the definition update.
  return old.FieldNum != next.FieldNum || old.DataType != next.DataType || old.DataSize != next.DataSize ||
         old.DataDecimals != next.DataDecimals || old.Required != next.Required ||
         old.CharCase != next.CharCase || old.Compression != next.Compression ||
         (next.SubType == stAutoInc && old.SubType == 0) || !SameText(old.Default, next.Default) ||
         !SameText(old.Minimum, next.Minimum) || !SameText(old.Maximum, next.Maximum);
}

// Compares the index's own settings first, then its key entries, then the definitions of the
// fields those entries name, since a changed field changes the keys built from it. The index name
// is not compared, so a rename alone rebuilds nothing.
bool IndexDiffers(const TIndexDefinition& old, const TIndexDefinition& next,
                  const std::vector<TFieldDefinition>& oldFields,
                  const std::vector<TFieldDefinition>& newFields) {
  if (old.KeySize != next.KeySize || old.KeyFieldCount != next.KeyFieldCount ||
      old.KeyCaseInsensitive != next.KeyCaseInsensitive || old.KeyUnique != next.KeyUnique ||
      old.KeyCompressionType != next.KeyCompressionType || old.NoKeyStatistics != next.NoKeyStatistics)
    return true;
  // Searches by FieldNum, not by position, and returns a pointer into the given vector, or null
  // when no field has that number.
  auto find = [](const std::vector<TFieldDefinition>& fields, uint16_t number) -> const TFieldDefinition* {
    for (const TFieldDefinition& field : fields)
      if (field.FieldNum == number)
        return &field;
    return nullptr;
  };
  for (size_t i = 0; i < kMaxKeyFields; ++i) {
    const uint16_t number = next.KeyFields[i];
    if (number != old.KeyFields[i] || next.KeyDescendingFields[i] != old.KeyDescendingFields[i])
      return true;
    // A zero ends the key list in both definitions, since the numbers were just found equal; slots
    // after it are not compared.
    if (number == 0)
      break;
    // The record ID and record hash are special numbers with no entry among the field definitions,
    // so looking them up would wrongly report a difference.
    if (number == kRecordIDFieldNum || number == kRecordHashFieldNum)
      continue;
    const TFieldDefinition* oldField = find(oldFields, number);
    const TFieldDefinition* newField = find(newFields, number);
    // A key field missing on either side counts as a difference.
    if (!oldField || !newField || FieldDiffers(*oldField, *newField))
      return true;
  }
  return false;
}

} // namespace

// Compares the wanted definitions with the stored ones and takes the least costly of three paths:
// whole table, changed indexes, or definitions only. The caller's options are modified on the way:
// sizes are rounded and settings left unset are filled in from the current table. The local checks
// run before the cursor is opened, so a refusal there leaves nothing to close.
void TDataCursor::AlterTable(TNewTableOptions& options, std::vector<TFieldDefinition>& fields,
                             int numberOfIndexes, TIndexDefinitions& indexes,
                             const TAlterTableOptions& alterOptions) {
  // SendProgress and SendDataLost travel with a remote cursor's request: the server then forwards progress
  // and data-loss questions.
  const bool suppressBackups = alterOptions.SuppressBackups;
  if (FRemote)
    return FRemote->AlterTable(options, fields, numberOfIndexes, indexes, alterOptions);
  CheckLocal();
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  // Rounded before anything else uses them, so the definition check and the later comparison with
  // the current sizes both see the final values.
  options.IndexPageSize = RoundUpToEight(options.IndexPageSize);
  options.BlobBlockSize = RoundUpToEight(options.BlobBlockSize);
  TErrorContext context;
  context.TableName = ProperTableName();
  context.DatabaseName = ProperDataDirectoryName();
  CheckTableDefinition(options.LocaleID, options.Encrypted, options.Password, options.IndexPageSize,
                       options.BlobBlockSize, fields, numberOfIndexes, indexes, false, context);

  // The data-lost and progress callbacks are cleared when the cursor closes: kept for the whole run.
  const TCursorDataLostCallback dataLost = FDataLostCallback;
  TClientData* const dataLostData = FDataLostClientData;
  const TCursorProgressCallback progress = FProgressCallback;
  TClientData* const progressData = FProgressClientData;
  OpenCursor();
  SetDataLostCallback(dataLostData, dataLost);
  SetProgressCallback(progressData, progress);
  // Becomes true only once AlterWholeTable has returned, because that method closes this cursor
  // itself. If it throws, the flag is still false and CloseCursor runs again below, so CloseCursor
  // must accept a cursor that is already closed.
  bool closed = false;
  try {
    SetIndexPos(kPhysicalOrderPos);
    const TNewTableOptions current = CurrentTableOptions();
    // Here -1 means "not given". Unset values are filled in before the comparisons below, so a
    // setting the caller left out is not taken for a change. An empty character set also means
    // "not given" and therefore cannot be asked for.
    if (options.LastAutoIncID == -1)
      options.LastAutoIncID = current.LastAutoIncID;
    if (!options.TextIndexStopWords)
      options.TextIndexStopWords = current.TextIndexStopWords;
    if (options.TextIndexSpaceChars == TCharSet())
      options.TextIndexSpaceChars = current.TextIndexSpaceChars;
    if (options.TextIndexIncludeChars == TCharSet())
      options.TextIndexIncludeChars = current.TextIndexIncludeChars;

    // Physical positions start at 1, so oldFields[0] holds position 1 and lines up with fields[0].
    std::vector<TFieldDefinition> oldFields;
    for (uint16_t position = 1; position <= PhysicalFieldCount(); ++position)
      oldFields.push_back(*FDataTable->DataFile().GetFieldDefinitionByPos(position));
    bool wholeTable = options.Encrypted != current.Encrypted || options.Password != current.Password ||
                      options.IndexPageSize != current.IndexPageSize ||
                      options.BlobBlockSize != current.BlobBlockSize ||
                      options.LocaleID != current.LocaleID || fields.size() != oldFields.size();
    // Runs only when both lists have the same length, since a different count has already set
    // wholeTable; this is what makes oldFields[i] valid.
    for (size_t i = 0; !wholeTable && i < fields.size(); ++i)
      wholeTable = FieldDiffers(oldFields[i], fields[i]);
    // The full-text index is rebuilt with the whole table: its words depend on the parameters.
    const bool textChanged =
        !SameWordLists(static_cast<uint32_t>(options.LocaleID), &*options.TextIndexStopWords,
                       &*current.TextIndexStopWords) ||
        !(options.TextIndexSpaceChars == current.TextIndexSpaceChars) ||
        !(options.TextIndexIncludeChars == current.TextIndexIncludeChars) ||
        IndexDiffers(GetIndexDefinition(kTextIndexPos), indexes[kTextIndexPos], oldFields, fields);
    wholeTable = wholeTable || textChanged;
    bool indexesChanged = numberOfIndexes != IndexCount();
    // Position 0 is the primary index and is not part of IndexCount, hence the inclusive bound:
    // with a count of 2, positions 0, 1 and 2 are compared. With differing counts the loop is
    // skipped, so no position is read that only one side has.
    for (uint8_t position = 0; !indexesChanged && position <= IndexCount(); ++position)
      indexesChanged = IndexDiffers(GetIndexDefinition(position), indexes[position], oldFields, fields);

    // The order matters: a rebuild of the whole table also covers changed indexes and definitions.
    // Both rebuild methods return false when the data-lost callback stops them, and that result
    // raises no error here.
    if (wholeTable) {
      AlterWholeTable(options, suppressBackups, fields, numberOfIndexes, indexes);
      closed = true;
    } else if (indexesChanged) {
      AlterIndexes(options, suppressBackups, fields, numberOfIndexes, indexes);
    } else {
      AlterDefinitions(options, fields, numberOfIndexes, indexes);
    }
  } catch (...) {
    if (!closed)
      CloseCursor(false);
    throw;
  }
  if (!closed)
    CloseCursor(false);
}

// Writes definitions and header without touching records or keys, so it is valid only when the
// stored data already fits them. AlterTable calls it when no rebuild is needed, and AlterIndexes
// calls it as its last step.
void TDataCursor::AlterDefinitions(const TNewTableOptions& options,
                                   const std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                                   const TIndexDefinitions& indexes) {
  for (size_t i = 0; i < fields.size(); ++i)
    UpdatePhysicalFieldDefinitionByPos(static_cast<int>(i + 1), fields[i]);
  for (int position = 0; position <= numberOfIndexes; ++position)
    IndexFile().UpdateIndexDefinition(static_cast<uint8_t>(position), indexes[static_cast<size_t>(position)]);
  FDataTable->UpdateDataHeader(NewTableParams(options));
  FDataTable->FlushBuffers({.ForceHeaders = {.Data = true, .Index = true, .Blob = true}});
}

// Returns true once the new table has taken the old one's place, and false when the data-lost
// callback stopped the copy, which leaves the old table as it was. This cursor is closed on either
// return.
bool TDataCursor::AlterWholeTable(TNewTableOptions& options, bool suppressBackups,
                                  std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                                  TIndexDefinitions& indexes) {
  TNewTablePassword password(DataSession(), options);
  // The new table numbers its fields 1 to N; key entries follow them. `sources` remembers which old
  // field number each new position takes its value from.
  std::map<uint16_t, uint16_t> positionOf;
  // The caller's FieldNum values are the old table's numbers. Fields numbered 3, 1, 5 give 3→1,
  // 1→2 and 5→3; an old field 2 is then absent from the map, which is how the copy loop recognises
  // a deleted field.
  for (size_t i = 0; i < fields.size(); ++i)
    positionOf[fields[i].FieldNum] = static_cast<uint16_t>(i + 1);
  // With the map 3→1, 1→2, 5→3, key entries 5, 3, 0 become 3, 1, 0. A key entry naming a field
  // that is not in the new list makes at() throw.
  auto renumber = [&](TIndexDefinition& definition) {
    for (uint16_t& entry : definition.KeyFields) {
      if (entry == 0)
        break;
      if (entry != kRecordIDFieldNum && entry != kRecordHashFieldNum)
        entry = positionOf.at(entry);
    }
  };
  // Renumbering is done on copies, so the caller's fields and indexes keep their old numbers.
  std::vector<TFieldDefinition> newFields = fields;
  for (size_t i = 0; i < newFields.size(); ++i)
    newFields[i].FieldNum = static_cast<uint16_t>(i + 1);
  TIndexDefinitions newIndexes = indexes;
  for (int position = 0; position <= numberOfIndexes; ++position)
    renumber(newIndexes[static_cast<size_t>(position)]);
  renumber(newIndexes[kTextIndexPos]);
  const int32_t lastRecordID = LastRecordID();
  const int32_t wantedLastAutoInc = options.LastAutoIncID;

  TRewriteLocation location(FDataDirectory);
  const std::string newName = location.NewTableName();
  TDataCursor target(location.Directory());
  target.SetTableName(newName);
  target.SetExclusive(true);
  target.SetErrorTableName(ProperTableName());
  TNewTableOptions createOptions = options;
  createOptions.OverwriteExisting = true;
  target.CreateTable(createOptions, newFields, numberOfIndexes, newIndexes, true);
  bool finished = false;
  try {
    // The copy loop carries each record's old ID over itself, so the target must not hand out new
    // ones.
    target.SetSuppressRecordIDs(true);
    target.SetSuppressTriggers(true);
    target.SetIndexPos(kPhysicalOrderPos);
    // Every index gathers its entries and is built bottom-up at the end. The unique ones' kept keys are
    // also held aside and decide, as each record goes in, whether one of them refuses it: the refused
    // record is reported and left out on its own, as an insertion's unique check would have it.
    TErrorContext context;
    context.TableName = ProperTableName();
    const auto all = [](uint8_t) { return true; };
    TUniqueKeyCheck unique(target.RecordWriter(), target.IndexFile(), all, FIndexBuildMemory);
    TIndexBulkBuilds builds(target.RecordWriter(), target.IndexFile(), all, context, FIndexBuildMemory);
    TDataLossAnswers answers(*this);
    // Counts physical slots, not active records, so slots skipped below still call Done and the
    // progress reaches its end.
    const int32_t used = PhysicalRecordsUsed();
    TProgressSteps steps([this](uint16_t percent) { DoProgress(percent); }, ProgressPercent(), used);
    std::vector<uint8_t> source(FRecordSize), record(target.RecordSize());
    // One buffer serves every field: a value is read into it, converted in place and stored from
    // it. It must therefore hold the larger of the source and the converted form.
    std::vector<uint8_t> value(std::max<size_t>(kValueBufferSize, 65536), 0);
    bool stopped = false;
    for (int32_t n = 1; n <= used && !stopped; ++n) {
      if (!ReadRecord(n, kDirectionForward, source.data()) ||
          GetRecordStatus(source.data()) != record_layout::kActive) {
        steps.Done(n);
        continue;
      }
      // The loop below walks the old fields, so a newly added field, or one whose conversion
      // failed, keeps what InitRecord put there.
      target.InitRecord(record.data());
      PutRecordID(record.data(), GetRecordID(source.data()));
      for (uint16_t q = 1; q <= FFieldCount && !stopped; ++q) {
        const TFieldDefinition& from = FFieldDefinitions[q - 1u];
        if (from.Hidden)
          continue;
        const auto found = positionOf.find(from.FieldNum);
        // This test comes before the null test, so a dropped field is reported for each active
        // record, even where it is null, until the callback asks not to be asked again.
        if (found == positionOf.end()) {
          stopped = !answers.Report(dlFieldDeletion, from.FieldName);
          continue;
        }
        const int p = found->second;
        const TFieldDefinition& to = target.GetFieldDefinitionByPos(p);
        // Nulls are settled before any type test, so a null stays null under every type change and
        // is never reported as a loss.
        if (FieldIsNull(from, source.data())) {
          target.PutField(p, record.data(), nullptr);
          continue;
        }
        if (from.DataType == dtBlob && to.DataType == dtBlob) {
          CopyFieldValue(q, source.data(), target, p, record.data());
          continue;
        }
        // Of all blobs, only a memo going to a string field can leave blob storage; other pairs
        // are reported and the field is left unfilled.
        if (from.DataType == dtBlob) {
          if (from.SubType != stMemo || to.DataType != dtString) {
            stopped = !answers.Report(dlFieldConversion, to.FieldName);
            continue;
          }
          int32_t size = 0;
          OpenBlob(q, source.data(), kBlobReadMode, size, {.SystemBlob = true});
          // The cleared buffer ends the string after the bytes read: a 30-byte memo gives 30 bytes
          // followed by zeros, a 2000-byte memo gives its first 512.
          std::fill(value.begin(), value.end(), 0);
          int32_t actual = 0;
          GetBlob(q, source.data(), 0, value.data(), std::min(size, kMemoToStringBytes), actual, false);
          FreeBlob(q, source.data(), false, true);
          target.PutField(p, record.data(), value.data());
          continue;
        }
        // Clears what the previous field left, so a short value is not followed by the tail of a
        // longer one.
        std::fill(value.begin(), value.end(), 0);
        bool blank = false;
        GetField(q, source.data(), value.data(), blank);
        if (to.DataType == dtBlob) {
          // A string contributes only its text: "Lee" in a 20-byte field gives 3 bytes, and a
          // completely filled field gives 20 without needing a terminator. Other types are stored
          // as their raw DataSize bytes.
          const int32_t bytes =
              from.DataType == dtString
                  ? static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(value.data()), from.DataSize))
                  : from.DataSize;
          int32_t newSize = 0;
          target.OpenBlob(p, record.data(), kBlobReadWriteMode, newSize);
          target.PutBlob(p, record.data(), 0, value.data(), bytes, false);
          continue;
        }
        // A failed conversion loses only this field's value; if the callback lets the work go on,
        // the rest of the record is still copied.
        if (!ConvertDataValue(from.DataType, from.DataSize, from.DataDecimals, to.DataType, to.DataSize,
                              to.DataDecimals, value.data())) {
          stopped = !answers.Report(dlFieldConversion, to.FieldName);
          continue;
        }
        target.PutField(p, record.data(), value.data());
      }
      if (stopped) {
        // The record is abandoned half filled, so blobs already opened for it in the target must
        // be dropped too.
        target.CancelAllBlobs(record.data());
        break;
      }
      bool appended = false;
      try {
        target.AppendCopiedRecord(record.data(), true, true, &unique);
        appended = true;
      } catch (const EQORVANEngineError& error) {
        target.CancelAllBlobs(record.data());
        const uint16_t code = error.ErrorCode();
        // The cause decides which name goes with the report: the index for a key violation, the
        // field for a broken value rule, nothing for other engine errors. A go-ahead leaves out
        // just this record. Exceptions of other types skip this handler and end the rebuild.
        if (code == QORVAN_KEYVIOL)
          stopped = !answers.Report(dlKeyViolation, error.ErrorIndexName());
        else if (code == QORVAN_MINVALERR || code == QORVAN_MAXVALERR || code == QORVAN_REQDERR)
          stopped = !answers.Report(dlValidityCheckFail, error.ErrorFieldName());
        else
          stopped = !answers.Report(dlUnknown, "");
      }
      // Outside the refusals: keys that cannot be kept leave the check blind, and the rebuild stops.
      if (appended)
        unique.Keep();
      steps.Done(n);
    }
    if (stopped) {
      // The target is closed before its files are discarded. The old table has only been read so
      // far, so nothing has to be undone.
      target.CloseCursor(false);
      DiscardTableFiles(location.Directory(), newName);
      CloseCursor(false);
      return false;
    }
    // The indexes are complete only after this call, so it must come before the flush and the
    // swap.
    builds.Finish();
    steps.Finish();
    // The counter is only ever raised: if 10 is wanted and the copied records brought it to 25, it
    // stays 25; if 100 is wanted, it becomes 100.
    if (wantedLastAutoInc > target.LastAutoIncID())
      target.SetLastAutoIncID(wantedLastAutoInc);
    // Carries over the old counter even when the highest copied ID is lower, for instance because
    // the last records had been deleted, so their IDs are not given out again.
    target.SetLastRecordID(lastRecordID);
    target.FlushBuffers({.ForceFlush = true, .ForceHeaders = {.Data = true, .Index = true, .Blob = true}});
    target.FlushOSBuffers();
    finished = true;
  } catch (...) {
    if (!finished) {
      target.CloseCursor(false);
      CloseCursor(false);
    }
    throw;
  }
  // Both cursors must let go of their files before the swap replaces one table with the other.
  target.CloseCursor(false);
  CloseCursor(false);
  TSwapOptions swap;
  swap.SuppressBackups = suppressBackups || FDataDirectory.InMemory();
  SwapInRewrittenTable(FDataDirectory, FTableName, location.Directory(), newName, swap);
  return true;
}

// Returns false when the data-lost callback stopped the work, after putting the old index file
// back. It relies on AlterTable having ruled out field changes, because the records themselves are
// not rewritten.
bool TDataCursor::AlterIndexes(const TNewTableOptions& options, bool suppressBackups,
                               const std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                               const TIndexDefinitions& indexes) {
  std::vector<TFieldDefinition> oldFields;
  for (uint16_t position = 1; position <= PhysicalFieldCount(); ++position)
    oldFields.push_back(*FDataTable->DataFile().GetFieldDefinitionByPos(position));
  TRewriteLocation location(FDataDirectory);
  TDataDirectory& temp = location.Directory();
  // Taken before the first change to the index file, since both the failure path and the stop path
  // restore from it.
  FDataTable->InternalBackupIndex(temp);
  TIndexFile& index = IndexFile();
  const uint8_t oldCount = IndexCount();
  // Marks the slots to be filled anew. It selects which indexes receive keys during the visit and
  // which are skipped when refused records are deleted.
  std::array<bool, kIndexSlots> changed{};
  bool stopped = false;
  try {
    TIndexMaintenance maintenance(*FDataTable);
    // Surplus indexes go from the highest position down, so the positions still to be deleted do
    // not shift: from 4 indexes to 2, position 4 goes first, then 3. At most one of this loop and
    // the next does anything.
    for (int position = oldCount; position > numberOfIndexes; --position)
      maintenance.DeleteIndexByPos(static_cast<uint8_t>(position), false, true);
    for (int position = numberOfIndexes; position > oldCount; --position) {
      index.SetIndexDefinition(static_cast<uint8_t>(position), indexes[static_cast<size_t>(position)]);
      changed[static_cast<size_t>(position)] = true;
    }
    // Covers the positions present before and after: from 4 indexes to 2, these are 0, 1 and 2. An
    // unchanged index keeps its keys.
    for (int position = 0; position <= std::min<int>(oldCount, numberOfIndexes); ++position) {
      const auto slot = static_cast<uint8_t>(position);
      if (!IndexDiffers(index.GetIndexDefinition(slot), indexes[slot], oldFields, fields))
        continue;
      maintenance.DeleteIndexByPos(slot, false, false);
      index.SetIndexDefinition(slot, indexes[slot]);
      changed[slot] = true;
    }
    index.SetIndexCount(static_cast<uint8_t>(numberOfIndexes));
    // The record writer and kept filter views may rest on the old index definitions, so they are
    // dropped and RecordWriter() makes a fresh writer for the new ones.
    FRecordWriter.reset();
    FKeptFilterViews.clear();
    TRecordWriter& writer = RecordWriter();

    // Every record's key goes into the changed indexes; a record a changed unique index refuses is
    // removed once the visit is over. The changed indexes gather their entries and are built bottom-up
    // once every record has been seen; the unique ones' kept keys are also held aside, so that they
    // decide record by record which records are refused.
    TErrorContext context;
    context.TableName = ProperTableName();
    const auto take = [&changed](uint8_t slot) { return changed[slot]; };
    TUniqueKeyCheck unique(writer, index, take, FIndexBuildMemory);
    TIndexBulkBuilds builds(writer, index, take, context, FIndexBuildMemory);
    TDataLossAnswers answers(*this);
    // Refused records are only noted during the visit. Restoring the index file would not bring
    // back deleted records, so nothing is deleted while the callback can still stop the work.
    std::vector<int32_t> refused;
    const int32_t used = PhysicalRecordsUsed();
    TProgressSteps steps([this](uint16_t percent) { DoProgress(percent); }, ProgressPercent(), used);
    std::vector<uint8_t> record(FRecordSize), key(kMaxIndexKeySize);
    for (int32_t n = 1; n <= used && !stopped; ++n) {
      writer.ReadRecord(n, record.data());
      if (GetRecordStatus(record.data()) != record_layout::kActive) {
        steps.Done(n);
        continue;
      }
      PutRecordNo(record.data(), n);
      try {
        // Gives the position of the refusing index, or a negative number when none refuses.
        const int refusedBy = unique.Violated(record.data());
        if (refusedBy >= 0) {
          const std::string violated =
              refusedBy == 0 ? "Primary"
                             : index.GetIndexDefinition(static_cast<uint8_t>(refusedBy)).IndexName;
          // Read before Report, because Report can set it. A "no" given at this very question
          // stops the rebuild, while a record met after asking has ended is simply refused.
          const bool askedBefore = answers.StopAsking();
          if (answers.Report(dlKeyViolation, violated) || askedBefore)
            refused.push_back(n);
          else
            stopped = true;
        } else {
          // Held only for accepted records, so the lowest physical number wins: if records 3 and 8
          // share a unique key, 3 stays and 8 is refused.
          unique.Keep();
          for (int position = 0; position <= numberOfIndexes; ++position) {
            const auto slot = static_cast<uint8_t>(position);
            if (!changed[slot])
              continue;
            writer.Keys(slot).GetKeyValues(record.data(), key.data());
            writer.Tree(slot).InsertIndexKey(key.data(), n);
          }
        }
      } catch (const EQORVANEngineError&) {
        stopped = !answers.Report(dlUnknown, "");
      }
      steps.Done(n);
    }
    if (!stopped) {
      builds.Finish();
      // The unchanged indexes hold the refused records' keys, the changed ones do not.
      for (const int32_t n : refused) {
        // The buffer now holds the last record visited, so each refused record is read again to
        // find its keys in the unchanged indexes.
        writer.ReadRecord(n, record.data());
        writer.DeleteSkipping(n, record.data(), false,
                              [&changed](int pos) { return changed[static_cast<size_t>(pos)]; });
      }
      steps.Finish();
    }
  } catch (...) {
    FRecordWriter.reset();
    FKeptFilterViews.clear();
    FDataTable->InternalRestoreIndex(temp, false, true);
    // The buffers still describe the abandoned index file, so headers and index definitions are
    // read again from the restored one.
    FDataTable->FreeBuffers({.AdjustBuffers = true, .ReadHeaders = true, .ReadIndexes = true});
    throw;
  }
  // The unique check and the bulk builds were given this writer; they ended with the try block, so
  // it can be released here.
  FRecordWriter.reset();
  FKeptFilterViews.clear();
  if (stopped) {
    FDataTable->InternalRestoreIndex(temp, false, true);
    FDataTable->FreeBuffers({.AdjustBuffers = true, .ReadHeaders = true, .ReadIndexes = true});
    return false;
  }
  // The rebuilt index must be written out before the undo copy is given up on the next line.
  FDataTable->FlushBuffers(
      {.ForceHeaders = {.Data = true, .Index = true, .Blob = true}, .ForceOSFlush = true});
  FDataTable->InternalRestoreIndex(temp, true, suppressBackups);
  // Comes last to store what needed no rebuild, such as new field or index names and the remaining
  // table options.
  AlterDefinitions(options, fields, numberOfIndexes, indexes);
  return true;
}

} // namespace qorvan
