/*
 * Runs the benchmark's operations on one table through a single engine cursor held in FEngine. The
 * constructor sets the cache limits and opens the directory; CreateSchema then creates the table
 * and opens the cursor, so it has to run before the four measuring methods, which all work on that
 * cursor. Rows travel as byte buffers of RecordSize(): PutInt32 and PutDouble encode a value,
 * PutField places it, GetField takes it out. The active index is shared state too, so the methods
 * that search select theirs first.
 */
#include "bench/qorvan_workload.h"

#include "bench/qorvan_bench_engine.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

namespace qorvan::bench {
namespace {

// Field numbers of the table; they are also the fields' positions, which PutField and GetField take.
constexpr uint16_t kIDField = 1;
constexpr uint16_t kCodeField = 2;
constexpr uint16_t kQuantityField = 3;
constexpr uint16_t kPriceField = 4;
constexpr uint16_t kNoteField = 5;
constexpr const char* kQuantityIndex = "ByQuantity";

} // namespace

// Defined here so that the header can hold a pointer to it without including the engine's headers.
struct TQorvanWorkload::TEngine : TBenchEngine {};

// Reads the engine's current limits, so it gives the defaults only until a constructor call with a
// positive cacheBytes has replaced them.
int64_t TQorvanWorkload::DefaultCacheBytes() {
  const TDataEngine& engine = DataEngine();
  // The first term is widened before the addition, which keeps the sum in 64 bits.
  return static_cast<int64_t>(engine.MaxDataBufferSize) + engine.MaxIndexBufferSize;
}

TQorvanWorkload::TQorvanWorkload(const std::string& folder, int64_t cacheBytes) : FFolder(folder + "/") {
  if (cacheBytes > 0) {
    // Half for the records, half for the index pages; the counts must not cap the bytes.
    TDataEngine& engine = DataEngine();
    // 128 MiB gives 64 MiB to each cache. From 4 GiB up, half no longer fits in an int32_t and is
    // held at INT32_MAX.
    const int32_t half = static_cast<int32_t>(std::min<int64_t>(cacheBytes / 2, INT32_MAX));
    engine.MaxDataBufferSize = engine.MaxIndexBufferSize = half;
    engine.MaxDataBufferCount = engine.MaxIndexBufferCount = INT32_MAX;
  }
  FEngine = std::make_unique<TEngine>();
  InstallSharedIndexFile();
  FEngine->Directory = FEngine->Session.OpenDataDirectory("bench", FFolder);
}

// Defaulted here and not in the header, because unique_ptr can delete TEngine only where the type
// is complete.
TQorvanWorkload::~TQorvanWorkload() = default;

void TQorvanWorkload::CreateSchema() {
  TNewTableOptions options;
  std::vector<TFieldDefinition> fields{
      BenchField(kIDField, "ID", dtInteger), BenchField(kCodeField, "Code", dtString, kCodeLength),
      BenchField(kQuantityField, "Quantity", dtInteger), BenchField(kPriceField, "Price", dtFloat),
      BenchField(kNoteField, "Note", dtString, kNoteMaxLength)};
  TIndexDefinitions indexes{};
  // Slot 0 is the primary index and stays unnamed; Seek and SmallTransactions select it by
  // position, while RangeCount selects its index by name.
  indexes[0].KeyFields[0] = kIDField;
  indexes[1].IndexName = "ByCode";
  indexes[1].KeyFields[0] = kCodeField;
  indexes[2].IndexName = kQuantityIndex;
  indexes[2].KeyFields[0] = kQuantityField;
  CreateTableInDirectory(*FEngine->Directory, kTableName, options, fields, 2, indexes, TCreateTableOptions{},
                         false);
  // The cursor opens the table by name, so the table must exist by now.
  FEngine->Cursor = std::make_unique<TDataCursor>(*FEngine->Directory);
  FEngine->Cursor->SetTableName(kTableName);
  FEngine->Cursor->OpenCursor();
}

namespace {

// Callers reuse one buffer for many rows, so InitRecord comes first to keep values of the previous
// row out. An integer takes the first four bytes of value, the double all eight.
void FillRecord(TDataCursor& cursor, const TStockRecord& stock, uint8_t* record) {
  uint8_t value[8];
  cursor.InitRecord(record);
  PutInt32(value, stock.ID);
  cursor.PutField(kIDField, record, value);
  cursor.PutField(kCodeField, record, BenchText(stock.Code));
  PutInt32(value, stock.Quantity);
  cursor.PutField(kQuantityField, record, value);
  PutDouble(value, stock.Price);
  cursor.PutField(kPriceField, record, value);
  cursor.PutField(kNoteField, record, BenchText(stock.Note));
}

// Positions the cursor (on its primary index) on the record with that ID; false when there is none.
bool FindID(TDataCursor& cursor, int32_t id, uint8_t* search, uint8_t* found) {
  uint8_t value[4];
  cursor.InitRecord(search);
  PutInt32(value, id);
  cursor.PutField(kIDField, search, value);
  return cursor.Find(false, search, 1, false, 0, found);
}

int32_t Quantity(TDataCursor& cursor, const uint8_t* record) {
  uint8_t value[4];
  bool isBlank = true;
  cursor.GetField(kQuantityField, record, value, isBlank);
  return GetInt32(value);
}

} // namespace

// Returns the row count of the whole table, which exceeds records.size() if the table already held
// rows.
uint64_t TQorvanWorkload::Load(const std::vector<TStockRecord>& records) {
  TDataCursor& cursor = *FEngine->Cursor;
  std::vector<uint8_t> record(cursor.RecordSize());
  FEngine->Directory->StartTransaction();
  try {
    for (const TStockRecord& stock : records) {
      FillRecord(cursor, stock, record.data());
      cursor.AppendRecord(record.data());
    }
    // The commit stands inside the try, so a failing commit is rolled back and rethrown just like
    // a failing append.
    FEngine->Directory->CommitTransaction(/*forceFlush=*/true, /*releaseLocks=*/true);
  } catch (...) {
    FEngine->Directory->RollbackTransaction();
    throw;
  }
  return static_cast<uint64_t>(cursor.TotalRecordCount());
}

// Each key gets a transaction of its own that appends two new records and adds 1 to the quantity
// of the record with that key. newRecords must therefore hold at least twice as many entries as
// changeKeys.
uint64_t TQorvanWorkload::SmallTransactions(const std::vector<TStockRecord>& newRecords,
                                            const std::vector<int32_t>& changeKeys) {
  TDataCursor& cursor = *FEngine->Cursor;
  // FindID searches by ID, and an earlier RangeCount leaves the cursor on the quantity index.
  cursor.SetIndexPos(kPrimaryIndexPos);
  std::vector<uint8_t> record(cursor.RecordSize()), search(cursor.RecordSize());
  uint8_t value[4];
  for (size_t i = 0; i < changeKeys.size(); ++i) {
    FEngine->Directory->StartTransaction();
    try {
      // Key i takes records 2i and 2i + 1: key 0 takes 0 and 1, key 3 takes 6 and 7.
      for (size_t k = 2 * i; k < 2 * i + 2; ++k) {
        FillRecord(cursor, newRecords[k], record.data());
        cursor.AppendRecord(record.data());
      }
      if (!FindID(cursor, changeKeys[i], search.data(), record.data()))
        throw std::runtime_error("record " + std::to_string(changeKeys[i]) + " not found");
      // The row is read again with the lock requested, and the new quantity is computed from this
      // reading, not from the one Find gave.
      cursor.GetCurrentRecord(record.data(), /*lockIt=*/true);
      PutInt32(value, Quantity(cursor, record.data()) + 1);
      cursor.PutField(kQuantityField, record.data(), value);
      cursor.ModifyRecord(record.data());
      FEngine->Directory->CommitTransaction(/*forceFlush=*/true, /*releaseLocks=*/true);
    } catch (...) {
      // A key that is not found ends up here too: its two appended records are undone, while the
      // transactions of earlier keys stay committed.
      FEngine->Directory->RollbackTransaction();
      throw;
    }
  }
  uint64_t sum = 0;
  // Read back after the last commit, so the result depends on the stored changes. A key listed
  // twice adds its final quantity twice.
  for (int32_t key : changeKeys)
    if (FindID(cursor, key, search.data(), record.data()))
      sum += static_cast<uint64_t>(Quantity(cursor, record.data()));
  // The quantity sum fills the upper 32 bits and the row count the lower: sum 5 and count 3 give 5
  // * 4294967296 + 3 = 21474836483.
  return (sum << 32) + static_cast<uint64_t>(cursor.TotalRecordCount());
}

// Keys without a record are skipped and change neither the count nor the sum. The checksum
// combines both, so a wrong row can show even when the count is right.
uint64_t TQorvanWorkload::Seek(const std::vector<int32_t>& keys) {
  TDataCursor& cursor = *FEngine->Cursor;
  cursor.SetIndexPos(kPrimaryIndexPos);
  std::vector<uint8_t> search(cursor.RecordSize()), found(cursor.RecordSize());
  uint64_t foundCount = 0, quantitySum = 0;
  uint8_t value[4];
  for (int32_t key : keys) {
    cursor.InitRecord(search.data());
    PutInt32(value, key);
    cursor.PutField(kIDField, search.data(), value);
    if (!cursor.Find(false, search.data(), 1, false, 0, found.data()))
      continue;
    bool isBlank = true;
    cursor.GetField(kQuantityField, found.data(), value, isBlank);
    ++foundCount;
    quantitySum += static_cast<uint64_t>(GetInt32(value));
  }
  return SeekChecksum(foundCount, quantitySum);
}

// Adds up the counts of the ranges one by one, so a record lying in two overlapping ranges counts
// twice.
uint64_t TQorvanWorkload::RangeCount(const std::vector<TQuantityRange>& ranges) {
  TDataCursor& cursor = *FEngine->Cursor;
  cursor.SetIndexName(kQuantityIndex);
  std::vector<uint8_t> low(cursor.RecordSize()), high(cursor.RecordSize());
  uint8_t value[4];
  uint64_t total = 0;
  for (const TQuantityRange& range : ranges) {
    cursor.InitRecord(low.data());
    PutInt32(value, range.Low);
    cursor.PutField(kQuantityField, low.data(), value);
    cursor.InitRecord(high.data());
    PutInt32(value, range.High);
    cursor.PutField(kQuantityField, high.data(), value);
    // Both bound records carry only the quantity, the key field of the selected index. RecordCount
    // must follow SetRange, as it is the count for this range that is added.
    cursor.SetRange(false, low.data(), 1, high.data(), 1);
    total += static_cast<uint64_t>(cursor.RecordCount());
  }
  return total;
}

} // namespace qorvan::bench
