// Result-set generation of a SELECT over its driver table: the WHERE conditions become the driver's
// cursor filters, every candidate row that passes the remaining tests is written into the canned
// result table, whose primary index gives the row order. DISTINCT looks each new row up by its record
// hash, unless the rows are made one per value of its columns from an index's keys; TOP stops early
// when rows arrive in their final order and otherwise keeps the first n rows of the result's order. The
// results of merged queries (UNION, INTERSECT, EXCEPT) are merged in last; TOP then cuts the merged
// result.

#include "engine/core/data_directory.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file_format.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/md5.h"
#include "engine/runtime/numbers.h"
#include "engine/runtime/speed_switches.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/result_key_batch.h"
#include "engine/sql/row_progress.h"
#include "engine/sql/scanned_rows.h"
#include "engine/sql/source_table.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/key_ordered_records.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qorvan {

bool TDataQuery::RowLimitReached(int32_t count) const {
  if (FMaxNumOfRows >= 0 && count >= FMaxNumOfRows)
    return true;
  return FTopRows >= 0 && FMergeQueries.empty() && !FHavingResult && !FGroupedResult && !FDistinctResult &&
         (FOrderByFields.empty() || FOrderByExistingIndex) && count == FTopRows;
}

void TDataQuery::PlanColumnCopies() {
  FColumnCopies.assign(FResultFields.size(), TColumnCopy{});
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    const TResultField& field = *FResultFields[i];
    const TExpToken* token = field.FExpressionTokens.get();
    if (token == nullptr || field.FIsAggregateExpression)
      continue;
    // An aggregate's own column takes the value of its argument.
    if (field.FCalculationType != rcNone)
      token = field.FCountAll ? nullptr : token->GetArgumentExpToken(0);
    if (token == nullptr || token->TokenType != etFIELD)
      continue;
    if (auto* table = dynamic_cast<TSourceTable*>(token->DataSource)) {
      TColumnCopy& copy = FColumnCopies[i];
      copy.Field = &field;
      copy.Token = token;
      copy.Table = table;
    }
  }
  FColumnCopiesPlanned = true;
}

const TDataQuery::TColumnCopy* TDataQuery::PlannedColumnCopy(size_t index, const TExpToken* token) {
  if (!FColumnCopiesPlanned || FColumnCopies.size() != FResultFields.size())
    PlanColumnCopies();
  const TColumnCopy& copy = FColumnCopies[index];
  if (copy.Table == nullptr || copy.Field != FResultFields[index].get() || copy.Token != token ||
      token->DataSource != copy.Table)
    return nullptr;
  return &copy;
}

const TFieldDefinition* TDataQuery::SourceColumnInStoredForm(const TExpToken& token, TSourceTable& table,
                                                             uint16_t column) {
  TDataCursor& result = *FResultTable;
  const TDataCursor* cursor = table.DataCursor();
  const uint16_t number = token.FieldNumber;
  if (cursor == nullptr || number == 0 || number > cursor->PhysicalFieldCount() || column == 0 ||
      column > result.FieldCount())
    return nullptr;
  const TFieldDefinition& source = table.DataCursor()->GetPhysicalFieldDefinition(number);
  const TFieldDefinition& target = result.GetFieldDefinition(column);
  // Only the same stored form gives the evaluator's bytes: the write below then trims, cases and
  // zero-pads a text, and normalises a boolean, exactly as it does for an evaluated value. A text
  // is evaluated up to 512 characters and other values through the 513-byte buffer, so longer
  // fields stay on that path; BLOB and memo values are read through their handles.
  if (source.DataType != target.DataType || source.SubType != target.SubType ||
      source.DataSize != target.DataSize || source.DataDecimals != target.DataDecimals ||
      target.DataType == dtBlob || target.ExpressionField)
    return nullptr;
  if (target.DataSize > (target.DataType == dtString ? FValueBuffer.size() : FValueBuffer.size() - 1))
    return nullptr;
  return &source;
}

namespace {

// The parts of a definition that place and shape a value's bytes in a record.
bool SameStoredForm(const TFieldDefinition& a, const TFieldDefinition& b) {
  return a.Offset == b.Offset && a.DataType == b.DataType && a.SubType == b.SubType &&
         a.DataSize == b.DataSize && a.DataDecimals == b.DataDecimals;
}

// The stamp of the field definitions a cursor reads its records by; 0 (never a stamp) while it has no
// table or is in the middle of an alteration, which looks its fields up another way.
uint64_t SourceDefinitionsStamp(const TDataCursor* cursor) {
  if (cursor == nullptr || cursor->DataTable() == nullptr || cursor->AlteringStructure())
    return 0;
  return cursor->DataTable()->DataFile().DefinitionsStamp();
}

} // namespace

bool TDataQuery::CopyPlannedColumn(TColumnCopy& copy, uint8_t* row) {
  TSourceTable& table = *copy.Table;
  TDataCursor* cursor = table.DataCursor();
  // The result's definitions stay while the kept result stands (the plan goes with it); the
  // source's are its file's, which a reopening or an alteration replaces or changes in place. Both
  // give the file a new definitions stamp, so the same cursor showing the same stamp needs no look.
  const uint64_t stamp = SourceDefinitionsStamp(cursor);
  if (!copy.Resolved || stamp == 0 || cursor != copy.SourceCursor || stamp != copy.SourceStamp) {
    const uint16_t number = copy.Token->FieldNumber;
    const TFieldDefinition* now = cursor != nullptr && number >= 1 && number <= cursor->PhysicalFieldCount()
                                      ? &cursor->GetPhysicalFieldDefinition(number)
                                      : nullptr;
    if (!copy.Resolved || now != copy.SourceSeen || (copy.Straight && !SameStoredForm(*now, copy.Source))) {
      ++FColumnCopyResolutions;
      copy.Resolved = true;
      copy.SourceSeen = now;
      const TFieldDefinition* source =
          now != nullptr ? SourceColumnInStoredForm(*copy.Token, table, copy.Field->FResultNum) : nullptr;
      // Computed result columns are worked out again after each field written: PutField's way.
      copy.Straight = source != nullptr && !FResultTable->HasExpressionFields();
      if (copy.Straight) {
        copy.Source = *source;
        copy.Target = FResultTable->GetFieldDefinition(copy.Field->FResultNum);
      }
    }
    copy.SourceCursor = cursor;
    copy.SourceStamp = stamp;
  }
  if (!copy.Straight)
    return false;
  const uint8_t* record = table.CurRecordBuffer();
  // What PutField writes for a stored result column: the bytes trimmed, cased or normalised alike.
  PutFieldValue(copy.Target, row, FieldIsNull(copy.Source, record) ? nullptr : FieldData(copy.Source, record),
                false, FResultTable->LocaleID());
  return true;
}

void TDataQuery::FillResultRow(uint8_t* row) {
  TDataCursor& result = *FResultTable;
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    TResultField& field = *FResultFields[i];
    if (!field.FExpressionTokens || field.FCalculationType != rcNone || field.FIsAggregateExpression)
      continue;
    if (PlannedColumnCopy(i, field.FExpressionTokens.get()) != nullptr &&
        CopyPlannedColumn(FColumnCopies[i], row))
      continue;
    TExpToken& value = *field.FExpressionTokens;
    EvaluateSourceTokens(value);
    const uint16_t column = field.FResultNum;
    if (value.IsNull || value.Value() == nullptr) {
      result.PutField(column, row, nullptr);
      continue;
    }
    if (field.FResultDataType == dtBlob) {
      const int32_t bytes = BlobValueLength(value);
      int32_t size = 0;
      // The engine's own buffer: the row's write frees it, so many rows never run out of handles.
      result.OpenBlob(column, row, kBlobReadWriteMode, size, {.SystemBlob = true});
      if (bytes > 0)
        result.PutBlob(column, row, 0, value.Value(), bytes, false);
      continue;
    }
    // Bytes after a text's end stay zero, so that equal rows hash alike.
    FValueBuffer.fill(0);
    const size_t copied =
        std::min<size_t>(static_cast<size_t>(std::max(value.DataSize(), 0)), FValueBuffer.size());
    std::memcpy(FValueBuffer.data(), value.Value(), copied);
    FValueBuffer.back() = 0;
    result.PutField(column, row, FValueBuffer.data());
  }
}

void TDataQuery::DropRowsBeyondTop() {
  TDataCursor& result = *FResultTable;
  const uint8_t current = result.IndexPos();
  if (current != 0)
    result.SetIndexPos(0);
  std::vector<uint8_t> last(result.RecordSize());
  while (result.RecordCount() > FTopRows) {
    result.SetToEnd();
    if (result.GetPriorRecord(last.data()) != 0)
      break;
    result.DeleteRecord(last.data(), true);
  }
  if (current != 0)
    result.SetIndexPos(current);
}

void TDataQuery::HideSystemColumns() {
  TDataCursor& result = *FResultTable;
  size_t visible = 0;
  for (const auto& field : FResultFields)
    if (!field->FIsHidden)
      ++visible;
  if (visible >= result.FieldCount())
    return;
  // The counts behind the averages stay in the table; the caller sees the select list only.
  std::vector<TFieldDefinition> fields;
  for (uint16_t pos = 1; pos <= result.FieldCount() && fields.size() < visible; ++pos)
    fields.push_back(result.GetFieldDefinitionByPos(pos));
  result.SetFieldMapping(std::move(fields));
  // The columns the next run writes are looked up again in the table's own definitions.
  FColumnCopiesPlanned = false;
}

void TDataQuery::DropDistinctRowSet(std::optional<TRowHashSet>& rows) {
  TDataCursor& result = *FResultTable;
  rows.reset();
  result.ApplyIndexKeyBatch();
  result.DropIndexKeyBatch();
  result.SetIndexName("Distinct");
}

bool TDataQuery::IsNewDistinctRowInIndex(uint8_t* row, uint8_t* found) {
  TDataCursor& result = *FResultTable;
  PutRecordHash(row, result.CalcRecordHash(row));
  return !result.ExactFind(row, found);
}

bool TDataQuery::IsNewDistinctRow(uint8_t* row, uint8_t* found, std::optional<TRowHashSet>& rows,
                                  std::vector<uint8_t>& bytes) {
  if (rows) {
    FResultTable->GetRecordHashBytes(row, bytes);
    const std::string_view key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const TRowHashSet::TOutcome outcome = rows->Add(key, [&] {
      static const uint8_t kNothing = 0;
      const TMD5Digest digest = MD5Buffer(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
      PutRecordHash(row, digest);
      return digest;
    });
    if (outcome != TRowHashSet::TOutcome::Full)
      return outcome == TRowHashSet::TOutcome::Added;
    DropDistinctRowSet(rows);
  }
  return IsNewDistinctRowInIndex(row, found);
}

bool TDataQuery::GenerateSelectResult(TDataCursor*& resultSet) {
  FCannedRowsOrder = TPhysicalOrder::None;
  FCannedRowsHashed = false;
  if (FInPlaceResult)
    return ExecuteLiveResult(resultSet);
  if (FIdentityOnly)
    return GenerateIdentityResult(resultSet);
  WriteResultSetPlan();
  if (FWhereExpressionTokens) {
    WriteWherePlanHeader();
    // Plain rows of one table read in physical order may come straight from a keyed condition's
    // records; aggregates and index orders read the cursor.
    ApplyFirstWherePass(!FContainsCalcFields && !FGroupedResult && FSourceTables.size() == 1 &&
                        !FOrderByExistingIndex);
  }
  // Rows read through an index of the driver in the ORDER BY order need that driver.
  if (FSourceTables.size() > 1 && !FOrderByExistingIndex)
    OptimizeJoins();
  if (FWhereExpressionTokens)
    ApplyWhereConditions(false);
  WriteScanPlan();
  WriteJoinExecutionPlan();
  OpenCannedResultTable();
  TDataCursor& result = *FResultTable;
  TSourceTable& driver = *MasterSourceTable();
  TDataCursor& source = *driver.DataCursor();
  if (FOrderByExistingIndex)
    source.SetIndexPos(FOrderByIndexPos);

  // The walk reads its tables under a read lock per run of their operations, not one per cache miss.
  constexpr int32_t kOperationsPerReadLock = 256;
  std::deque<TReadLockRun> readLockRuns;
  for (const auto& table : FSourceTables)
    if (TDataCursor* cursor = table->DataCursor(); cursor != nullptr && cursor->ReadOnly())
      readLockRuns.emplace_back(*cursor, kOperationsPerReadLock);

  TRowProgress progress(FQueryStatement, source, FQueryStatement.ProgressPercent());
  progress.FollowKeyedRecords(driver);
  progress.SetBeforeReport([&readLockRuns] {
    for (TReadLockRun& run : readLockRuns)
      run.GiveBack();
  });
  if (FContainsCalcFields || FGroupedResult) {
    const bool completed = GenerateAggregateResult(driver, progress);
    result.SetIndexPos(0);
    if (completed && FTopRows >= 0 && FMergeQueries.empty() && !FSingleRowResult)
      DropRowsBeyondTop();
    if (completed)
      MergeResults();
    HideSystemColumns();
    result.SetToBegin();
    if (completed)
      progress.Done();
    FRowsAffected = result.RecordCount();
    resultSet = &result;
    return completed;
  }
  // Without an order of its own the result keeps the driver's record IDs, and so its order.
  // Merged rows take new record IDs, which must not meet copied ones.
  const bool copyRecordIDs = result.GetIndexDefinition(0).KeyFields[0] == kRecordIDField &&
                             FSourceTables.size() == 1 && FMergeQueries.empty();
  result.SetSuppressRecordIDs(copyRecordIDs);
  // With merge queries TOP cuts the merged result.
  const bool keepTopRows = FTopRows >= 0 && !FOrderByFields.empty() && !FDistinctResult &&
                           !FOrderByExistingIndex && FMergeQueries.empty();
  // DISTINCT rows are told apart by their record hash in memory while the set keeps within its budget
  // (the result stays in physical order meanwhile, so an append needs no search to stand on its row);
  // past it the "Distinct" index of the result, which every appended row is in, takes over.
  // Meanwhile no index is read, so the rows' index entries are gathered and go in afterwards. The same
  // holds for the rows of a query merged with others (its result is read in full afterwards) while no
  // TOP cut reads the result's order, and for plain rows, which arrive in the source's order at
  // scattered places of the result's order. A plain result of a few rows (a look-up) goes in through
  // the index without switching the result's order there and back: its first rows are held back
  // until one more comes, and the gathering starts with them.
  // DISTINCT rows made one per value of their columns from one walk of an index are each new (see
  // ReadFirstRecordsOfDistinctKeys): they skip the test, and take just their record hash (rows with
  // BLOB buffers, which go in as they come, keep to the test).
  const bool rowsKnownDistinct =
      FDistinctResult && ReadFirstRecordsOfDistinctKeys(driver) && !result.DataTable()->HasBlobFields();
  const bool testDistinct = FDistinctResult && !rowsKnownDistinct;
  std::optional<TRowHashSet>& distinctRows = FDistinctRowSet;
  std::vector<uint8_t> hashBytes;
  TResultKeyBatch keyBatch(result);
  if (!testDistinct)
    distinctRows.reset();
  else if (distinctRows && distinctRows->MemoryBudget() == FResultRowSetBudget)
    distinctRows->Reset();
  else
    distinctRows.emplace(FResultRowSetBudget);
  if (FDistinctResult || ((FMergeType != mtNone || !FMergeQueries.empty()) && !keepTopRows))
    keyBatch.Begin();
  // Rows with BLOB buffers go in as they come: their buffers belong to the row being written.
  constexpr size_t kHeldRows = 8;
  bool holdFirstRows = !FDistinctResult && FMergeType == mtNone && FMergeQueries.empty() && !keepTopRows &&
                       !result.DataTable()->HasBlobFields();
  size_t holding = 0;
  std::vector<std::vector<uint8_t>>& held = FHeldRows;
  held.resize(kHeldRows);
  // Zeroed for each run in buffers the query keeps, so that a run of a prepared statement allocates
  // none.
  std::vector<uint8_t>& row = FGeneratedRow;
  std::vector<uint8_t>& found = FFoundRow;
  row.assign(result.RecordSize(), 0);
  found.assign(result.RecordSize(), 0);
  // A primary index on the record ID alone orders the rows as the data file holds them while every
  // append lands in a later slot with a greater record ID, and in the opposite order while each
  // record ID is smaller (a driver whose deleted slots were refilled from the end); then a merge can
  // read them physically. The result's own merges would write it again.
  const TIndexDefinition& primary = result.GetIndexDefinition(0);
  const bool byRecordID = FMergeQueries.empty() && primary.KeyFieldCount == 1 &&
                          primary.KeyFields[0] == kRecordIDField && !primary.KeyDescending &&
                          !primary.KeyDescendingFields[0];
  bool risingIDs = byRecordID, fallingIDs = byRecordID;
  bool appended = false;
  int32_t lastSlot = 0, lastRecordID = 0;
  // Appends a generated row and follows the order of its slot and record ID for the merge above.
  // Nothing reads the result while its entries are gathered, so the cursor need not follow each row;
  // the few rows of a result that gathers nothing (a key look-up's) go the plain way.
  const auto followOrder = [&](const uint8_t* data, int32_t recordID) {
    if (!risingIDs && !fallingIDs)
      return;
    const int32_t slot = GetRecordNo(data);
    if (appended) {
      risingIDs = risingIDs && slot > lastSlot && recordID > lastRecordID;
      fallingIDs = fallingIDs && slot > lastSlot && recordID < lastRecordID;
    }
    appended = true;
    lastSlot = slot;
    lastRecordID = recordID;
  };
  const auto appendRow = [&](uint8_t* data, bool hashed = false) {
    int32_t recordID = 0;
    if (keyBatch.Gathering()) {
      recordID = result.AppendGatheredRecord(data, !testDistinct && !hashed);
    } else {
      result.AppendRecord(data, {.RefreshFilter = FDistinctResult,
                                 .SetRecordHash = !testDistinct && !hashed,
                                 .SkipKeyChecks = true,
                                 .SkipAutoInc = true});
      if (risingIDs || fallingIDs)
        recordID = GetRecordID(result.CurrentRecord());
    }
    followOrder(data, recordID);
  };
  // Plain rows of an ORDER BY that no index of the driver gives are stored in that order: gathered
  // with the record IDs they would take as they come (equal sort values keep that order), put in
  // order once the last has come, and appended one after the other while the result's index fills
  // left to right, so that reading the result in its order reads its file from start to end. Whether
  // the result can take them so is asked once, at the first row gathered.
  const bool orderRows = !FOrderByFields.empty() && !FOrderByExistingIndex && !keepTopRows &&
                         !FDistinctResult && FMergeType == mtNone && FMergeQueries.empty();
  bool orderAsked = false;
  std::unique_ptr<TKeyOrderedRecords> ordered;
  int32_t orderedRecordID = 0;
  // Gathered plain rows and DISTINCT rows known distinct wait in groups for their hashes, as many as
  // the widest side-by-side digest takes, but for rows with BLOB buffers, which belong to the row
  // being written.
  constexpr size_t kQueuedRows = kMD5MostLanes;
  constexpr size_t kRowsInOrder = std::max(kHeldRows, kQueuedRows);
  // Appends rows in their order. Plain rows that go in gathered get their hashes first, worked out
  // side by side (the steps of one digest wait on each other; many in the lanes of a vector take
  // little longer than one); rows the DISTINCT test took have theirs already.
  const auto appendRowsInOrder = [&](std::vector<std::vector<uint8_t>>& rows, size_t count) {
    std::array<uint8_t*, kRowsInOrder> buffers{};
    for (size_t i = 0; i < count; ++i)
      buffers[i] = rows[i].data();
    const bool hashed = count > 0 && keyBatch.Gathering() && !testDistinct && result.AppendsGathered();
    if (!hashed) {
      for (size_t i = 0; i < count; ++i)
        appendRow(buffers[i]);
      return;
    }
    if (orderRows && !std::exchange(orderAsked, true)) {
      ordered = result.NewKeyOrderedRecords(FOrderedResultBudget);
      orderedRecordID = result.LastRecordID();
    }
    // Rows put in order get their hashes once they all wait in memory, on several threads.
    if (ordered) {
      for (size_t i = 0; i < count; ++i) {
        orderedRecordID = NextSequenceValue(orderedRecordID);
        PutRecordID(buffers[i], orderedRecordID);
        ordered->Add(buffers[i]);
      }
      return;
    }
    // Rows that carry their hashes go in together: the result takes them one after the other.
    result.PutGatheredRecordHashes(buffers.data(), count);
    std::array<int32_t, kRowsInOrder> recordIDs{};
    result.AppendGatheredRecords(buffers.data(), count, recordIDs.data());
    for (size_t i = 0; i < count; ++i)
      followOrder(buffers[i], recordIDs[i]);
  };
  const auto appendHeldRows = [&] {
    appendRowsInOrder(held, holding);
    holding = 0;
  };
  const bool queueRows = !testDistinct && !result.DataTable()->HasBlobFields();
  std::vector<std::vector<uint8_t>>& queued = FQueuedRows;
  queued.resize(kQueuedRows);
  size_t queuedCount = 0;
  const auto appendQueuedRows = [&] {
    appendRowsInOrder(queued, queuedCount);
    queuedCount = 0;
  };
  // While DISTINCT rows are told apart in memory, each waits behind later ones before its look-ups,
  // which meanwhile bring the set's memory for it closer: a few rows into its wait it is looked up by
  // its bytes (whose slot its hash started bringing in), and when it leaves by its digest. The digests
  // of rows new by their bytes are worked out four at a time (MD5Buffers), as soon as four wait for
  // one or the first of them leaves; each then starts bringing in its own look-up. The wait is long
  // enough for four such rows to gather while most rows are duplicates. Rows keep their order. Rows
  // with BLOB buffers do not wait: those go with the row's write, and with the look-up read-ahead
  // switched off (speed_switches.h) no row waits: each is looked up as it comes.
  // A row's hash bytes are looked up where they lie in the row when its fields cover them end to end
  // (a copy per row would cost more than the look-up), else gathered in Bytes; Key shows them either
  // way. Row's memory moves with it when rows are swapped, so Key stays on it.
  struct TWaitingRow {
    std::vector<uint8_t> Row, Bytes;
    std::string_view Key;
    uint32_t BytesHash = 0;
    // Whether the row was looked up by its bytes yet; what that gave, and the row's digest when new.
    bool BytesChecked = false;
    TRowHashSet::TOutcome BytesOutcome = TRowHashSet::TOutcome::Full;
    TMD5Digest Digest;
  };
  constexpr size_t kRowsAhead = 32;
  // The ring of waiting rows is a power of two long, so a position wraps with a mask: a division
  // for every row would take longer than the rest of its place in the ring.
  static_assert((kRowsAhead & (kRowsAhead - 1)) == 0);
  const auto ringSlot = [](size_t position) { return position & (kRowsAhead - 1); };
  constexpr size_t kBytesCheckAt = 4;
  constexpr size_t kDigestsAtOnce = 4;
  std::vector<TWaitingRow> waiting;
  const bool hashBytesInPlace = FDistinctResult && result.RecordHashBytesInPlace();
  if (testDistinct && !result.DataTable()->HasBlobFields() &&
      SpeedMechanismOn(TSpeedMechanism::LookupReadAhead)) {
    waiting.resize(kRowsAhead);
    for (TWaitingRow& row : waiting)
      row.Row.assign(result.RecordSize(), 0);
  }
  size_t firstWaiting = 0, waitingCount = 0;
  // Rows new by their bytes whose digest is still to be worked out, oldest first.
  TWaitingRow* undigested[kDigestsAtOnce];
  size_t undigestedCount = 0;
  const auto workOutDigests = [&] {
    static const uint8_t kNothing = 0;
    TMD5Input inputs[kDigestsAtOnce];
    TMD5Digest digests[kDigestsAtOnce];
    for (size_t i = 0; i < undigestedCount; ++i) {
      const std::string_view bytes = undigested[i]->Key;
      inputs[i] = TMD5Input{bytes.empty() ? static_cast<const void*>(&kNothing) : bytes.data(), bytes.size()};
    }
    MD5Buffers(inputs, undigestedCount, digests);
    for (size_t i = 0; i < undigestedCount; ++i) {
      TWaitingRow& row = *undigested[i];
      row.Digest = digests[i];
      PutRecordHash(row.Row.data(), digests[i]);
      if (distinctRows)
        distinctRows->PrefetchDigest(digests[i]);
    }
    undigestedCount = 0;
  };
  // Past the budget the rows still waiting are settled through the result's index, which works out
  // their record hash itself.
  const auto dropRowSet = [&] {
    DropDistinctRowSet(distinctRows);
    undigestedCount = 0;
  };
  // A row whose bytes find no set (dropped past its budget, maybe by this look-up) is settled
  // through the result's index when it leaves.
  const auto checkBytes = [&](TWaitingRow& next) {
    next.BytesChecked = true;
    next.BytesOutcome = TRowHashSet::TOutcome::Full;
    if (!distinctRows)
      return;
    next.BytesOutcome = distinctRows->AddBytes(next.Key, next.BytesHash);
    if (next.BytesOutcome == TRowHashSet::TOutcome::Full) {
      dropRowSet();
    } else if (next.BytesOutcome == TRowHashSet::TOutcome::Added) {
      undigested[undigestedCount++] = &next;
      if (undigestedCount == kDigestsAtOnce)
        workOutDigests();
    }
  };
  const auto settleFirstWaiting = [&] {
    TWaitingRow& first = waiting[firstWaiting];
    firstWaiting = ringSlot(firstWaiting + 1);
    --waitingCount;
    if (!first.BytesChecked)
      checkBytes(first);
    first.BytesChecked = false;
    // A duplicate by its bytes stays one: the row it repeats, or one of the same digest, is in the
    // result or goes in before it, in memory or through the index.
    if (first.BytesOutcome == TRowHashSet::TOutcome::Duplicate)
      return;
    if (distinctRows && first.BytesOutcome == TRowHashSet::TOutcome::Added) {
      // The oldest row without its digest is this one.
      if (undigestedCount > 0 && undigested[0] == &first)
        workOutDigests();
      const TRowHashSet::TOutcome outcome = distinctRows->AddDigest(first.Digest);
      if (outcome != TRowHashSet::TOutcome::Full) {
        if (outcome == TRowHashSet::TOutcome::Added)
          appendRow(first.Row.data());
        return;
      }
      dropRowSet();
    }
    if (IsNewDistinctRowInIndex(first.Row.data(), found.data()))
      appendRow(first.Row.data());
  };
  // The last rows are looked up by their bytes before the first leaves, so that their digests too
  // are worked out together.
  const auto settleWaiting = [&] {
    for (size_t i = 0; i < waitingCount; ++i) {
      TWaitingRow& row = waiting[ringSlot(firstWaiting + i)];
      if (!row.BytesChecked)
        checkBytes(row);
    }
    while (waitingCount > 0)
      settleFirstWaiting();
  };
  int32_t count = 0;
  bool aborted = false;
  aborted = !WalkScannedRows(progress, count, [&] {
    result.InitRecord(row.data());
    try {
      FillResultRow(row.data());
      if (copyRecordIDs)
        PutRecordID(row.data(), GetRecordID(driver.CurRecordBuffer()));
      bool add = true;
      if (!waiting.empty() && distinctRows) {
        if (waitingCount == waiting.size())
          settleFirstWaiting();
      }
      if (!waiting.empty() && distinctRows) {
        TWaitingRow& next = waiting[ringSlot(firstWaiting + waitingCount)];
        next.Key = result.RecordHashBytes(row.data(), hashBytesInPlace, next.Bytes);
        next.BytesHash = distinctRows->Prefetch(next.Key);
        next.BytesChecked = false;
        next.Row.swap(row);
        ++waitingCount;
        if (waitingCount > kBytesCheckAt)
          checkBytes(waiting[ringSlot(firstWaiting + waitingCount - 1 - kBytesCheckAt)]);
        add = false;
      } else if (testDistinct) {
        settleWaiting();
        add = IsNewDistinctRow(row.data(), found.data(), distinctRows, hashBytes);
      }
      if (add && holdFirstRows) {
        if (holding < kHeldRows) {
          held[holding++].swap(row);
          row.resize(result.RecordSize());
          add = false;
        } else {
          holdFirstRows = false;
          keyBatch.Begin();
          appendHeldRows();
        }
      }
      if (add && queueRows && keyBatch.Gathering()) {
        queued[queuedCount++].swap(row);
        row.resize(result.RecordSize());
        if (queuedCount == kQueuedRows)
          appendQueuedRows();
        add = false;
      }
      if (add)
        appendRow(row.data());
    } catch (...) {
      result.CancelAllBlobs(row.data());
      throw;
    }
    if (keepTopRows)
      DropRowsBeyondTop();
    ++count;
  });
  if (waitingCount > 0)
    settleWaiting();
  appendQueuedRows();
  appendHeldRows();
  if (ordered) {
    result.AppendKeyOrderedRecords(*ordered);
    ordered.reset();
  }
  result.SetSuppressRecordIDs(false);
  // Every row carries its hash: the append set it, or the DISTINCT test or the side-by-side hashing of
  // rows known distinct put it in before.
  FCannedRowsOrder = risingIDs    ? TPhysicalOrder::Forward
                     : fallingIDs ? TPhysicalOrder::Backward
                                  : TPhysicalOrder::None;
  FCannedRowsHashed = true;
  keyBatch.End();
  result.SetIndexPos(0);
  if (FDistinctResult && FTopRows >= 0 && FMergeQueries.empty())
    DropRowsBeyondTop();
  if (!aborted)
    MergeResults();
  HideSystemColumns();
  result.SetToBegin();
  if (!aborted)
    progress.Done();
  FRowsAffected = result.RecordCount();
  resultSet = &result;
  return !aborted;
}

} // namespace qorvan
