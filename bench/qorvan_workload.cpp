#include "bench/qorvan_workload.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"

namespace qorvan::bench {
namespace {

// Field numbers of the table; they are also the fields' positions, which PutField and GetField take.
constexpr uint16_t kIDField = 1;
constexpr uint16_t kCodeField = 2;
constexpr uint16_t kQuantityField = 3;
constexpr uint16_t kPriceField = 4;
constexpr uint16_t kNoteField = 5;
constexpr const char* kQuantityIndex = "ByQuantity";

TFieldDefinition Field(uint16_t number, const std::string& name, uint8_t type, uint16_t length = 0) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  return field;
}

// A text value as the cursor takes it: the characters up to the first zero byte.
const uint8_t* Text(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.c_str());
}

} // namespace

struct TQorvanWorkload::TEngine {
  TDataSession Session;
  TDataDirectory* Directory = nullptr;
  std::unique_ptr<TDataCursor> Cursor;

  ~TEngine() {
    Cursor.reset();
    if (Directory)
      Session.CloseDataDirectory(Directory);
  }
};

TQorvanWorkload::TQorvanWorkload(const std::string& folder)
    : FFolder(folder + "/"), FEngine(std::make_unique<TEngine>()) {
  InstallSharedIndexFile();
  FEngine->Directory = FEngine->Session.OpenDataDirectory("bench", FFolder);
}

TQorvanWorkload::~TQorvanWorkload() = default;

void TQorvanWorkload::CreateSchema() {
  TNewTableOptions options;
  std::vector<TFieldDefinition> fields{
      Field(kIDField, "ID", dtInteger), Field(kCodeField, "Code", dtString, kCodeLength),
      Field(kQuantityField, "Quantity", dtInteger), Field(kPriceField, "Price", dtFloat),
      Field(kNoteField, "Note", dtString, kNoteMaxLength)};
  TIndexDefinitions indexes{};
  indexes[0].KeyFields[0] = kIDField;
  indexes[1].IndexName = "ByCode";
  indexes[1].KeyFields[0] = kCodeField;
  indexes[2].IndexName = kQuantityIndex;
  indexes[2].KeyFields[0] = kQuantityField;
  CreateTableInDirectory(*FEngine->Directory, kTableName, options, fields, 2, indexes, TCreateTableOptions{},
                         false);
  FEngine->Cursor = std::make_unique<TDataCursor>(*FEngine->Directory);
  FEngine->Cursor->SetTableName(kTableName);
  FEngine->Cursor->OpenCursor();
}

namespace {

void AppendStock(TDataCursor& cursor, std::vector<uint8_t>& record, const TStockRecord& stock) {
  uint8_t value[8];
  cursor.InitRecord(record.data());
  PutInt32(value, stock.ID);
  cursor.PutField(kIDField, record.data(), value);
  cursor.PutField(kCodeField, record.data(), Text(stock.Code));
  PutInt32(value, stock.Quantity);
  cursor.PutField(kQuantityField, record.data(), value);
  PutDouble(value, stock.Price);
  cursor.PutField(kPriceField, record.data(), value);
  cursor.PutField(kNoteField, record.data(), Text(stock.Note));
  cursor.AppendRecord(record.data());
}

} // namespace

uint64_t TQorvanWorkload::Load(const std::vector<TStockRecord>& records) {
  TDataCursor& cursor = *FEngine->Cursor;
  std::vector<uint8_t> record(cursor.RecordSize());
  FEngine->Directory->StartTransaction();
  try {
    for (const TStockRecord& stock : records)
      AppendStock(cursor, record, stock);
    FEngine->Directory->CommitTransaction(/*forceFlush=*/true, /*releaseLocks=*/true);
  } catch (...) {
    FEngine->Directory->RollbackTransaction();
    throw;
  }
  return static_cast<uint64_t>(cursor.TotalRecordCount());
}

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
    cursor.SetRange(false, low.data(), 1, high.data(), 1);
    total += static_cast<uint64_t>(cursor.RecordCount());
  }
  return total;
}

uint64_t TQorvanWorkload::SmallTransactions(const std::vector<TSmallTransaction>& transactions) {
  TDataCursor cursor(*FEngine->Directory);
  cursor.SetTableName(kTableName);
  cursor.OpenCursor();
  cursor.SetIndexPos(kPrimaryIndexPos);
  std::vector<uint8_t> record(cursor.RecordSize()), search(cursor.RecordSize()), found(cursor.RecordSize());
  uint8_t value[4];
  uint64_t changed = 0;
  for (const TSmallTransaction& t : transactions) {
    FEngine->Directory->StartTransaction();
    try {
      AppendStock(cursor, record, t.First);
      AppendStock(cursor, record, t.Second);
      cursor.InitRecord(search.data());
      PutInt32(value, t.ChangeID);
      cursor.PutField(kIDField, search.data(), value);
      if (cursor.Find(false, search.data(), 1, false, 0, found.data())) {
        bool isBlank = true;
        cursor.GetField(kQuantityField, found.data(), value, isBlank);
        PutInt32(value, GetInt32(value) + 1);
        cursor.PutField(kQuantityField, found.data(), value);
        cursor.ModifyRecord(found.data());
        ++changed;
      }
      FEngine->Directory->CommitTransaction(/*forceFlush=*/true, /*releaseLocks=*/true);
    } catch (...) {
      FEngine->Directory->RollbackTransaction();
      throw;
    }
  }
  return SeekChecksum(changed, static_cast<uint64_t>(cursor.TotalRecordCount()));
}

} // namespace qorvan::bench
