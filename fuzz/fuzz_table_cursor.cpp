// Arbitrary bytes over a real table's data file or index file (the first input byte chooses which),
// then a cursor opened on it through a session, read to the end along every index, and written
// through: a record appended, the first one changed, the last one deleted. Only the engine's own
// errors may come out: a damaged header or definition must be refused at open or on use, never let a
// write run past a buffer.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <memory>

using namespace qorvan;

namespace {

TFieldDefinition Field(uint16_t number, const std::string& name, uint8_t type, uint16_t length = 0) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  return field;
}

template <typename Action> void Try(Action action) {
  try {
    action();
  } catch (const EQORVANEngineError&) {
  }
}

struct TTarget {
  fuzz::TFuzzFolder folder;
  fuzz::TBytes healthyData, healthyIndex;

  TTarget() {
    InstallSharedIndexFile();
    {
      TDataSession session;
      TDataDirectory* directory = session.OpenDataDirectory("fuzz", folder.Path());
      TNewTableOptions options;
      options.IndexPageSize = 1024;
      std::vector<TFieldDefinition> fields{Field(1, "Codigo", dtInteger), Field(2, "Nome", dtString, 12),
                                           Field(3, "Qtde", dtInteger)};
      TIndexDefinitions indexes{};
      indexes[0].KeyFields[0] = 1;
      indexes[1].IndexName = "PorNome";
      indexes[1].KeyFields[0] = 2;
      CreateTableInDirectory(*directory, "stock", options, fields, 1, indexes, TCreateTableOptions{}, false);
      TDataCursor cursor(*directory);
      cursor.SetTableName("stock");
      cursor.OpenCursor();
      for (int32_t code = 1; code <= 40; ++code)
        Append(cursor, code);
    }
    healthyData = fuzz::ReadWholeFile(folder.File("stock.dat"));
    healthyIndex = fuzz::ReadWholeFile(folder.File("stock.idx"));
  }

  static void Append(TDataCursor& cursor, int32_t code) {
    std::vector<uint8_t> record(cursor.RecordSize());
    uint8_t value[4];
    cursor.InitRecord(record.data());
    PutInt32(value, code);
    cursor.PutField(1, record.data(), value);
    const std::string name = "N" + std::to_string(code * 7919 % 1000);
    cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    cursor.PutField(3, record.data(), value);
    cursor.AppendRecord(record.data());
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TTarget target;
  // A journal an earlier input left (a write that failed half way) must not be rolled over this one.
  std::remove(target.folder.File("qorvan.jnl").c_str());
  const bool index = size > 0 && (data[0] & 1) != 0;
  const uint8_t* rest = size > 0 ? data + 1 : data;
  const size_t restSize = size > 0 ? size - 1 : 0;
  fuzz::WriteWholeFile(target.folder.File("stock.dat"),
                       index ? target.healthyData : fuzz::LayOver(target.healthyData, rest, restSize));
  fuzz::WriteWholeFile(target.folder.File("stock.idx"),
                       index ? fuzz::LayOver(target.healthyIndex, rest, restSize) : target.healthyIndex);

  TDataSession session;
  TDataDirectory* directory = nullptr;
  Try([&] { directory = session.OpenDataDirectory("fuzz", target.folder.Path()); });
  if (!directory)
    return 0;
  auto cursor = std::make_unique<TDataCursor>(*directory);
  cursor->SetTableName("stock");
  bool open = false;
  Try([&] {
    cursor->OpenCursor();
    open = true;
  });
  if (!open)
    return 0;
  std::vector<uint8_t> record(cursor->RecordSize());
  for (uint8_t pos : {uint8_t(0), uint8_t(1)}) {
    Try([&] {
      cursor->SetIndexPos(pos);
      cursor->SetToBegin();
      for (int steps = 0; steps < 200 && cursor->GetNextRecord(record.data()) == 0; ++steps) {
      }
    });
  }
  Try([&] { TTarget::Append(*cursor, 1000 + static_cast<int32_t>(size % 1000)); });
  Try([&] {
    cursor->SetIndexPos(0);
    cursor->SetToBegin();
    if (cursor->GetNextRecord(record.data()) == 0) {
      uint8_t value[4];
      PutInt32(value, 77);
      cursor->PutField(3, record.data(), value);
      cursor->ModifyRecord(record.data());
    }
  });
  Try([&] {
    cursor->SetToEnd();
    if (cursor->GetPriorRecord(record.data()) == 0)
      cursor->DeleteRecord(record.data());
  });
  Try([&] { cursor->CloseCursor(false); });
  return 0;
}
