#pragma once

// Database directories for the tests and the second-process helper: sessions with short lock waits
// and a password callback, an index file of this suite's own (the real one belongs to the tables layer,
// which installs it through the same factory), and record operations done the way a cursor does them:
// under the table's write lock, through the data file's buffers, flushed by the table.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/md5.h"
#include "engine/storage/table_index_file.h"
#include "tests/engine/core/lock_file_fixture.h"
#include "tests/support/error_capture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace qorvan::test {

// Gives a session short lock waits, and a password callback that hands out `answers` one per request
// and counts the requests in `asked`.
inline void UseShortSessionWaits(TDataSession& session) {
  session.SetLockRetries(2);
  session.SetLockWait(1);
}

struct PasswordAnswers {
  std::vector<std::string> answers;
  int asked = 0;
  void InstallOn(TDataSession& session) {
    session.SetPasswordCallback(nullptr, [this, &session](TClientData*) {
      ++asked;
      if (answers.empty())
        return false;
      session.AddPassword(answers.front());
      answers.erase(answers.begin());
      return true;
    });
  }
};

// Header (512 bytes): update stamp (4), next ending page (4), rest zero; then the definitions: a
// 4-byte count of defined indexes; then pages of 512 bytes.
class TestIndexFile : public TBufferedFile, public TTableIndexFile {
public:
  static constexpr int32_t kHeaderBytes = 512;
  static constexpr int32_t kPageSize = 512;
  using TBufferedFile::TBufferedFile;

  TBufferedFile& File() override { return *this; }
  void CreateFile() override {
    TBufferedFile::CreateFile();
    FStamp = 0;
    FNextEndingPage = 1;
    FDefinitions = 0;
    FHeaderDirty = true;
  }
  void OpenFile() override {
    TBufferedFile::OpenFile();
    try {
      ReadHeader();
      ReadIndexDefinitions();
    } catch (...) {
      CloseFile();
      throw;
    }
    InitializeBuffers();
  }
  void SetDefaultIndexDefinitions() override {
    FDefinitions = 2; // the automatic primary index and the text index definition
    FDefinitionsDirty = true;
  }
  void ReadIndexDefinitions() override {
    uint8_t raw[4];
    TFileSectionGuard guard(*this);
    Seek(kHeaderBytes, 0);
    Read(raw, 4);
    FDefinitions = GetInt32(raw);
  }
  bool WriteIndexDefinitions() override {
    if (!FDefinitionsDirty)
      return false;
    uint8_t raw[4];
    PutInt32(raw, FDefinitions);
    TFileSectionGuard guard(*this);
    Seek(kHeaderBytes, 0);
    Write(raw, 4);
    FDefinitionsDirty = false;
    return true;
  }
  int32_t Definitions() const { return FDefinitions; }

  int32_t GetIOBlockSize() const override { return kPageSize; }
  int32_t GetBufferSize() const override { return kPageSize; }
  int64_t GetHeaderSize() const override { return kHeaderBytes + 4; }
  int32_t GetIOBlocksUsed() const override { return FNextEndingPage - 1; }
  int32_t GetLastUpdateStamp() const override { return FStamp; }
  std::unique_ptr<TBuffer> NewBuffer() override { return std::make_unique<TBuffer>(*this); }
  [[noreturn]] void BufferCorruptError() override { Raise(QORVAN_INDEXCORRUPT); }
  void CheckFileLimits() override {}
  void IncIOBlocksUsed() override {
    ++FNextEndingPage;
    FHeaderDirty = true;
  }
  int32_t GetMaxBufferCount() override { return 16; }
  int32_t GetReadAheadCount() override { return 1; }
  uint8_t GetBufferExpand() const override { return 8; }
  void ReadHeader() override {
    uint8_t raw[kHeaderBytes];
    TFileSectionGuard guard(*this);
    Seek(0, 0);
    Read(raw, kHeaderBytes);
    FStamp = GetInt32(raw);
    FNextEndingPage = GetInt32(raw + 4);
    FHeaderDirty = false;
  }
  bool WriteHeader(bool forceHeader) override {
    if (!forceHeader && !FHeaderDirty)
      return false;
    ++FStamp;
    uint8_t raw[kHeaderBytes] = {};
    PutInt32(raw, FStamp);
    PutInt32(raw + 4, FNextEndingPage);
    {
      TFileSectionGuard guard(*this);
      Seek(0, 0);
      Write(raw, kHeaderBytes);
    }
    DataTable().MarkWrittenTo();
    FHeaderDirty = false;
    return true;
  }
  void UpdateHeaderStamp() override {
    ++FStamp;
    FHeaderDirty = true;
  }
  void ClearHeader() override {
    TBufferedFile::ClearHeader();
    FNextEndingPage = 1;
    FHeaderDirty = true;
  }
  void CheckHeader() override {
    if (FNextEndingPage < 1)
      Raise(QORVAN_HEADERCORRUPT);
  }
  bool RepairHeader(std::vector<std::string>&, bool) override { return true; }

private:
  int32_t FStamp = 0;
  int32_t FNextEndingPage = 1;
  int32_t FDefinitions = 0;
  bool FHeaderDirty = false;
  bool FDefinitionsDirty = false;
};

inline void UseTestIndexFile() {
  SetIndexFileFactory([](TSharedFileLists& lists, TTableFileHost& table, TDataFile&) {
    return std::make_unique<TestIndexFile>(lists, table);
  });
}

// One integer field "Qtde"; with a BLOB field "Foto" too.
inline std::vector<TFieldDefinition> StockFields(bool withBlob = false) {
  std::vector<TFieldDefinition> fields(1);
  fields[0].FieldNum = 1;
  fields[0].FieldName = "Qtde";
  fields[0].DataType = dtInteger;
  if (withBlob) {
    TFieldDefinition blob;
    blob.FieldNum = 2;
    blob.FieldName = "Foto";
    blob.DataType = dtBlob;
    fields.push_back(blob);
  }
  return fields;
}

// Creates the table's files and closes it again.
inline void CreateStockTable(TDataDirectory& directory, const std::string& name, bool withBlob = false) {
  TDataTable& table = directory.CreateDataTable(CutTableName(name), TNewTableParams(), StockFields(withBlob));
  directory.CloseDataTable(table);
}

// Appends a record holding `quantity` as a cursor's append does: write lock, the next record of the
// data file, the header's counters, the table's flush, write unlock. Returns the record number.
inline int32_t AppendQuantity(TDataTable& table, int32_t quantity) {
  table.WriteLockTable();
  const int32_t number = table.GetNextFreeRecordNumber();
  TRecord* record = nullptr;
  table.GetRecord(nullptr, number, false, 0, record);
  record->SetStatus(0);
  record->SetOriginalNumber(number);
  record->SetID(table.GetNextRecordID());
  const uint16_t offset = table.GetFieldDefinitionByPos(1)->Offset;
  record->Buffer()[offset] = 1;
  PutInt32(record->Buffer() + offset + 1, quantity);
  record->SetDirty();
  table.IncRecordCount();
  table.PutRecord(record);
  table.FlushBuffers({.ForceHeaders = {.Data = true}});
  table.WriteUnlockTable();
  return number;
}

// The quantities of the table's records as a cursor reads them: under a read lock, after change
// detection.
inline std::vector<int32_t> ReadQuantities(TDataTable& table) {
  table.ReadLockTable();
  std::vector<int32_t> quantities;
  TDataFile& file = table.DataFile();
  const uint16_t offset = file.GetFieldDefinitionByPos(1)->Offset;
  for (int32_t n = 1; n <= file.IOBlocksUsed(); ++n) {
    TBuffer* buffer = nullptr;
    file.GetBuffer(nullptr, 0, n, false, 0, buffer);
    if (buffer->Buffer()[0] == 0)
      quantities.push_back(GetInt32(buffer->Buffer() + offset + 1));
    file.PutBuffer(buffer);
  }
  table.ReadUnlockTable();
  return quantities;
}

// The engine error code an action raises, 0 when it raises none; and the message.
inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
    return "";
  } catch (const EQORVANEngineError& error) {
    return error.Message();
  }
}

inline std::vector<uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a table's data file followed by those of its index file.
inline std::vector<uint8_t> TableFileBytes(const std::string& folder, const std::string& table) {
  std::vector<uint8_t> bytes = FileBytes(folder + "/" + table + ".dat");
  const std::vector<uint8_t> index = FileBytes(folder + "/" + table + ".idx");
  bytes.insert(bytes.end(), index.begin(), index.end());
  return bytes;
}

inline std::string JoinQuantities(const std::vector<int32_t>& quantities) {
  std::string text;
  for (int32_t q : quantities)
    text += (text.empty() ? "" : ",") + std::to_string(q);
  return text;
}

} // namespace qorvan::test
