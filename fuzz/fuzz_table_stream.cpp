// Arbitrary bytes as a table stream: a healthy stream of a table with fields of every kind (text, BLOB,
// numbers, dates) with the input laid over it, loaded into the table in modes 0, 1 and 2 (mode 2 skips
// every failed record through the cache error callback). Only the engine's own errors may come out.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"
#include "engine/tables/table_stream.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <memory>

using namespace qorvan;

namespace {

TFieldDefinition Field(uint16_t number, const char* name, uint8_t type, uint16_t length = 0,
                       uint8_t subType = stPlain) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  field.SubType = subType;
  return field;
}

struct TTarget {
  fuzz::TFuzzFolder folder;
  TDataSession session;
  TDataDirectory* directory = nullptr;
  std::unique_ptr<TDataCursor> cursor;
  fuzz::TBytes healthy;

  TTarget() {
    InstallSharedIndexFile();
    directory = session.OpenDataDirectory("db", folder.Path());
    cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName("stock");
    cursor->SetExclusive(true);
    TNewTableOptions options;
    options.BlobBlockSize = 64;
    std::vector<TFieldDefinition> fields{Field(1, "ID", dtInteger, 0, stAutoInc),
                                         Field(2, "Code", dtString, 10),
                                         Field(3, "Qty", dtSmallInt),
                                         Field(4, "Price", dtBcd, 10),
                                         Field(5, "Ratio", dtFloat),
                                         Field(6, "Day", dtDate),
                                         Field(7, "Notes", dtBlob, 0, stMemo),
                                         Field(8, "Big", dtLargeInt)};
    fields[3].Decimals = 2;
    TIndexDefinitions indexes{};
    indexes[1].IndexName = "ByCode";
    indexes[1].KeyFields[0] = 2;
    cursor->CreateTable(options, fields, 1, indexes, true);
    std::vector<uint8_t> record(cursor->RecordSize());
    for (int n = 0; n < 3; ++n) {
      cursor->InitRecord(record.data());
      const std::string code = "C" + std::to_string(n);
      cursor->PutField(2, record.data(), reinterpret_cast<const uint8_t*>(code.c_str()));
      uint8_t qty[2];
      PutInt16(qty, static_cast<int16_t>(n * 7));
      cursor->PutField(3, record.data(), qty);
      uint8_t ratio[8];
      PutDouble(ratio, n / 3.0);
      cursor->PutField(5, record.data(), ratio);
      int32_t size = 0;
      cursor->OpenBlob(7, record.data(), kBlobReadWriteMode, size);
      const std::string notes(static_cast<size_t>(40 * n), 'x');
      cursor->PutBlob(7, record.data(), 0, reinterpret_cast<const uint8_t*>(notes.data()),
                      static_cast<int32_t>(notes.size()), false);
      cursor->AppendRecord(record.data());
      cursor->FreeAllBlobs(true);
    }
    cursor->SaveToStream(healthy, table_stream::kModePrefixed, false);
    cursor->SetCacheErrorCallback(nullptr, [](TClientData*, int32_t, uint16_t, uint8_t*, uint8_t*,
                                              const std::exception&, uint8_t, bool, uint8_t& response) {
      response = 3; // skip the record
    });
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: closing the table at exit would run after the engine's own statics are gone.
  static TTarget& target = *new TTarget;
  const fuzz::TBytes stream = fuzz::LayOver(target.healthy, data, size);
  for (uint8_t mode = 0; mode <= 2; ++mode) {
    try {
      target.cursor->LoadFromStream(stream.data(), static_cast<int64_t>(stream.size()), mode, false);
    } catch (const EQORVANEngineError&) {
    }
    target.cursor->FreeAllBlobs(true);
  }
  // Keep the table small: every run starts from the same three records.
  if (target.cursor->TotalRecordCount() > 60) {
    target.cursor->CloseCursor(false);
    target.cursor->EmptyTable();
    target.cursor->OpenCursor();
    target.cursor->LoadFromStream(target.healthy.data(), static_cast<int64_t>(target.healthy.size()),
                                  table_stream::kModePrefixed, false);
  }
  return 0;
}
