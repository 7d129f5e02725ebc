/*
 * Loads stock records into an engine table and then measures filter conditions against it. The
 * constructor opens the folder, Load creates the table and the cursor, and Count and Scan work
 * through that same cursor, so Load must come first. Both take a phase's value sets one at a time,
 * each with a filter of its own that is dropped before the next is added, and return one total for
 * the whole phase.
 */
#include "bench/qorvan_filter_workload.h"

#include "bench/qorvan_bench_engine.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"

namespace qorvan::bench {
namespace {

// These numbers tie together the field definitions, the index keys and the calls that put and get
// fields, so all of them must use the same ones.
constexpr uint16_t kIDField = 1;
constexpr uint16_t kCodeField = 2;
constexpr uint16_t kQuantityField = 3;
constexpr uint16_t kPriceField = 4;
constexpr uint16_t kNoteField = 5;
constexpr uint16_t kBinField = 6;

} // namespace

struct TQorvanFilterWorkload::TEngine : TBenchEngine {};

TQorvanFilterWorkload::TQorvanFilterWorkload(const std::string& folder)
    : FFolder(folder + "/"), FEngine(std::make_unique<TEngine>()) {
  InstallSharedIndexFile();
  FEngine->Directory = FEngine->Session.OpenDataDirectory("bench", FFolder);
}

// Defined here, where TEngine is complete, because the unique_ptr needs the full type to delete
// it.
TQorvanFilterWorkload::~TQorvanFilterWorkload() = default;

uint64_t TQorvanFilterWorkload::Load(const std::vector<TStockRecord>& records) {
  TNewTableOptions options;
  std::vector<TFieldDefinition> fields{BenchField(kIDField, "ID", dtInteger),
                                       BenchField(kCodeField, "Code", dtString, kCodeLength),
                                       BenchField(kQuantityField, "Quantity", dtInteger),
                                       BenchField(kPriceField, "Price", dtFloat),
                                       BenchField(kNoteField, "Note", dtString, kNoteMaxLength),
                                       BenchField(kBinField, "Bin", dtInteger)};
  // Position 0 is the primary index and has no name. The 2 passed to CreateTableInDirectory
  // matches the last position filled here.
  TIndexDefinitions indexes{};
  indexes[0].KeyFields[0] = kIDField;
  indexes[1].IndexName = "ByQuantity";
  indexes[1].KeyFields[0] = kQuantityField;
  indexes[2].IndexName = "ByBin";
  indexes[2].KeyFields[0] = kBinField;
  CreateTableInDirectory(*FEngine->Directory, kTableName, options, fields, 2, indexes, TCreateTableOptions{},
                         false);
  // The cursor can open only after the table was created, and the record buffer takes its size
  // from the opened cursor.
  FEngine->Cursor = std::make_unique<TDataCursor>(*FEngine->Directory);
  TDataCursor& cursor = *FEngine->Cursor;
  cursor.SetTableName(kTableName);
  cursor.OpenCursor();
  std::vector<uint8_t> record(cursor.RecordSize());
  // Eight bytes hold the double of Price; the integers use the first four.
  uint8_t value[8];
  // All records share one transaction, so an exception at any of them rolls back the whole load
  // before it is passed on.
  FEngine->Directory->StartTransaction();
  try {
    for (const TStockRecord& stock : records) {
      // One buffer serves every record, so each turn initialises it before putting its fields.
      cursor.InitRecord(record.data());
      PutInt32(value, stock.ID);
      cursor.PutField(kIDField, record.data(), value);
      cursor.PutField(kCodeField, record.data(), BenchText(stock.Code));
      PutInt32(value, stock.Quantity);
      cursor.PutField(kQuantityField, record.data(), value);
      PutDouble(value, stock.Price);
      cursor.PutField(kPriceField, record.data(), value);
      cursor.PutField(kNoteField, record.data(), BenchText(stock.Note));
      // Bin is computed from the ID, not taken from the stock record.
      PutInt32(value, BinOf(stock.ID));
      cursor.PutField(kBinField, record.data(), value);
      cursor.AppendRecord(record.data());
    }
    FEngine->Directory->CommitTransaction(/*forceFlush=*/true, /*releaseLocks=*/true);
  } catch (...) {
    FEngine->Directory->RollbackTransaction();
    throw;
  }
  // The answer is the table's own count after the commit, not the size of the input.
  return static_cast<uint64_t>(cursor.TotalRecordCount());
}

// Adds up the engine's record count under each filter, without reading the records here: value
// sets matching 3 and 5 records give 8.
uint64_t TQorvanFilterWorkload::Count(const TFilterPhase& phase) {
  TDataCursor& cursor = *FEngine->Cursor;
  uint64_t total = 0;
  for (const std::vector<int64_t>& values : phase.Values) {
    const int32_t handle = cursor.AddFilter(nullptr, FilterText(phase.Condition, values), nullptr, true, {},
                                            {.CalculateCosts = true});
    cursor.ActivateFilter(handle);
    total += static_cast<uint64_t>(cursor.RecordCount());
    cursor.DropFilter(handle);
  }
  return total;
}

// Reads every record the filter lets through and folds count and IDs into one number, which does
// not depend on the order the records arrive in.
uint64_t TQorvanFilterWorkload::Scan(const TFilterPhase& phase) {
  TDataCursor& cursor = *FEngine->Cursor;
  std::vector<uint8_t> record(cursor.RecordSize());
  uint64_t total = 0;
  uint8_t value[4];
  for (const std::vector<int64_t>& values : phase.Values) {
    const int32_t handle = cursor.AddFilter(nullptr, FilterText(phase.Condition, values), nullptr, true, {},
                                            {.CalculateCosts = true});
    cursor.ActivateFilter(handle);
    uint64_t found = 0, ids = 0;
    // The cursor goes back to the start after each activation, since the previous value set left
    // it where its own reading ended.
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      bool isBlank = true;
      cursor.GetField(kIDField, record.data(), value, isBlank);
      ++found;
      ids += static_cast<uint64_t>(GetInt32(value));
    }
    // The count goes into the upper 32 bits and the sum of the IDs is added below: IDs 5, 7 and 9
    // give (3 << 32) + 21 = 12884901909. A larger sum carries into the upper half, and unsigned
    // arithmetic keeps the result well defined.
    total += (found << 32) + ids;
    cursor.DropFilter(handle);
  }
  return total;
}

} // namespace qorvan::bench
