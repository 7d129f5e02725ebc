// Arbitrary bytes as a table's data file (header, field definitions, records): open, check, read every
// record and field the way a cursor does, verify and repair. Only the engine's own errors may come out.

#include "engine/core/data_engine.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/data_file.h"
#include "fuzz/fuzz_support.h"
#include "tests/engine/storage/table_host_fixture.h"

#include <algorithm>
#include <cstring>

using namespace qorvan;

namespace {

std::vector<TFieldDefinition> Fields() {
  std::vector<TFieldDefinition> fields(4);
  const char* names[] = {"Codigo", "Qtde", "Preco", "Obs"};
  const uint8_t types[] = {dtString, dtInteger, dtBcd, dtBlob};
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i].FieldNum = static_cast<uint16_t>(i + 1);
    fields[i].FieldName = names[i];
    fields[i].DataType = types[i];
  }
  fields[0].Length = 10;
  fields[0].Default = "'X'";
  fields[2].Length = 8;
  fields[2].Decimals = 2;
  fields[3].SubType = stMemo;
  return fields;
}

// Builds a valid table file with three records once and keeps its bytes, so that each input starts
// from the same healthy content.
struct TTarget {
  fuzz::TFuzzFolder folder;
  test::TestTable table;
  // Members are initialized in the order of their declaration, so the folder must stand above the
  // path made from it.
  std::string path = folder.File("stock.dat");
  fuzz::TBytes healthy;

  TTarget() {
    auto file = NewFile();
    file->CreateFile();
    file->SetFieldDefinitions(Fields());
    file->WriteFieldDefinitions();
    file->InitializeBuffers();
    for (int32_t n = 1; n <= 3; ++n) {
      TBuffer* buffer = nullptr;
      file->GetBuffer(nullptr, 0, n, false, 0, buffer);
      auto* record = static_cast<TRecord*>(buffer);
      record->SetOriginalNumber(n);
      record->SetID(file->GetNextRecordID());
      record->Buffer()[25] = 1;
      std::memcpy(record->Buffer() + 26, "ABC", 3);
      file->IncRecordCount();
      file->PutBuffer(record);
    }
    // Buffers and header have to reach the file before it is read back, or the healthy copy would
    // lack them.
    file->FlushBuffers();
    file->WriteHeader(false);
    file->CloseFile();
    healthy = fuzz::ReadWholeFile(path);
  }

  std::unique_ptr<TDataFile> NewFile() {
    auto file = std::make_unique<TDataFile>(DataEngine().FileLists(), table);
    file->SetFileName(path);
    return file;
  }
};

// Reads each field of a record through its stored offset and size, as the record buffer does.
void TouchFields(TDataFile& file, const TBuffer& record) {
  // The volatile sink keeps the compiler from dropping the reads, whose results are not used
  // otherwise.
  volatile uint8_t sink = 0;
  for (int pos = 1; pos <= file.FieldCount(); ++pos) {
    const TFieldDefinition* field = file.GetFieldDefinitionByPos(pos);
    const size_t size = field->DataType == dtBlob ? 4 : field->DataSize;
    // The bound is inclusive: a BLOB field with size 4 has the 5 bytes at offsets 0 to 4 read.
    for (size_t i = 0; i <= size; ++i)
      sink = sink + record.Buffer()[field->Offset + i];
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TTarget target;
  fuzz::WriteWholeFile(target.path, fuzz::LayOver(target.healthy, data, size));
  auto file = target.NewFile();
  try {
    file->OpenFile();
  } catch (const EQORVANEngineError&) {
    return 0;
  }
  try {
    // A header that is refused does not end the run, so the later steps also meet damaged values.
    file->CheckHeader();
  } catch (const EQORVANEngineError&) {
  }
  try {
    // The limit of 8 keeps a run short whatever number of blocks the file claims.
    const int32_t records = std::min(file->IOBlocksUsed(), 8);
    for (int32_t n = 1; n <= records; ++n) {
      TBuffer* record = nullptr;
      if (!file->GetBuffer(nullptr, 0, n, false, 0, record))
        continue;
      TouchFields(*file, *record);
      file->PutBuffer(record);
    }
  } catch (const EQORVANEngineError&) {
  }
  try {
    std::vector<std::string> log;
    // Verifying comes first, so it sees the damage before the repair can change the header.
    file->RepairHeader(log, /*verifyOnly=*/true);
    file->RepairHeader(log, /*verifyOnly=*/false);
    file->WriteFieldDefinitions();
    file->WriteHeader(false);
  } catch (const EQORVANEngineError&) {
  }
  // Engine errors after opening are caught step by step, so the file is closed here before the
  // next input overwrites it; an exception of another type escapes and counts as a finding.
  file->CloseFile();
  return 0;
}
