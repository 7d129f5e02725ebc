#pragma once

// A real table in a temporary folder for the index maintenance tests: fields Codigo string(10), Qtde
// integer, Nome string(20) and Obs memo, records appended straight into the data file (no index gets
// their keys until a test builds one), and readers of what the index pages hold.

#include "engine/index/index_keys.h"
#include "engine/index/page_tree.h"
#include "engine/runtime/coding.h"
#include "engine/tables/index_maintenance.h"
#include "engine/tables/table_creation.h"
#include "tests/engine/tables/record_fields_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace qorvan::test {

// A secondary definition on the given fields (0xFFFF for RecordID).
inline TIndexDefinition MakeIndex(const std::string& name, std::initializer_list<uint16_t> keyFields,
                                  bool unique = false, uint8_t compression = kcFull) {
  TIndexDefinition definition;
  definition.IndexName = name;
  int i = 0;
  for (const uint16_t field : keyFields)
    definition.KeyFields[i++] = field;
  definition.KeyUnique = unique;
  definition.KeyCompressionType = compression;
  return definition;
}

class IndexTableFixture : public ::testing::Test {
protected:
  TempDir dir;
  std::unique_ptr<test::TestTableFiles> files;

  // Creates the table with the automatic primary index and no secondary index.
  void CreateTable(int32_t localeID = 0, int32_t pageSize = 1024) {
    TNewTableOptions options;
    options.LocaleID = localeID;
    options.IndexPageSize = pageSize;
    std::vector<TFieldDefinition> fields{Field(1, "Codigo", dtString, 10), Field(2, "Qtde", dtInteger),
                                         Field(3, "Nome", dtString, 20), Field(4, "Obs", dtBlob, 0, stMemo)};
    TIndexDefinitions indexes{};
    files = test::CreateTestTable(dir.Path().string(), "Stock", "Main", options, fields, 0, indexes, true);
  }

  TDataFile& Data() { return files->Data(); }
  TIndexFile& Index() { return files->Index(); }

  // Appends an active record; a missing quantity is null.
  int32_t Append(const std::string& codigo, std::optional<int32_t> qtde, const std::string& nome = "") {
    const int32_t number = Data().IOBlocksUsed() + 1;
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(Data().GetBuffer(nullptr, 0, number, false, 0, buffer));
    auto* record = static_cast<TRecord*>(buffer);
    record->SetOriginalNumber(number);
    record->SetID(Data().GetNextRecordID());
    uint8_t* bytes = record->Buffer();
    bytes[25] = 1;
    std::memcpy(bytes + 26, codigo.data(), std::min<size_t>(codigo.size(), 10));
    if (qtde) {
      bytes[37] = 1;
      PutInt32(bytes + 38, *qtde);
    }
    if (!nome.empty()) {
      bytes[42] = 1;
      std::memcpy(bytes + 43, nome.data(), std::min<size_t>(nome.size(), 20));
    }
    record->SetDirty();
    Data().IncRecordCount();
    Data().PutBuffer(record);
    return number;
  }

  std::vector<uint8_t> Record(int32_t number) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(Data().GetBuffer(nullptr, 0, number, false, 0, buffer));
    std::vector<uint8_t> bytes(buffer->Buffer(), buffer->Buffer() + Data().BufferSize());
    Data().PutBuffer(buffer);
    return bytes;
  }

  // Calls `visit(key, number)` with every active record's key of `keys`, in physical order.
  template <typename Visit> void ForEachKey(const TIndexKeyDescription& keys, Visit visit) {
    std::vector<uint8_t> key(keys.KeySize());
    for (int32_t n = 1; n <= Data().IOBlocksUsed(); ++n) {
      const std::vector<uint8_t> record = Record(n);
      if (record[record_layout::kStatus] == record_layout::kDeleted)
        continue;
      keys.GetKeyValues(record.data(), key.data());
      visit(key.data(), n);
    }
  }

  TIndexKeyDescription Keys(uint8_t pos) {
    return TIndexKeyDescription(
        pos, Index().GetIndexDefinition(pos),
        [this](uint16_t n) -> const TFieldDefinition* { return Data().GetFieldDefinitionByNumber(n); },
        static_cast<uint32_t>(Data().LocaleID()));
  }

  // The page tree's own check of the whole index, expecting `count` keys.
  bool Verifies(uint8_t pos, int32_t count) {
    const TIndexKeyDescription keys = Keys(pos);
    TIndexPageTree tree(Index(), pos, Index().KeyAttributes(pos), keys.Compare());
    const int32_t root = Index().GetRootPageNumber(pos);
    if (root == 0)
      return count == 0;
    return tree.VerifyIndexPages(root, nullptr, count, Data().IOBlocksUsed());
  }

  // Calls `visit(page)` for every leaf page, left to right.
  template <typename Visit> void ForEachLeaf(uint8_t pos, Visit visit) {
    int32_t page = Index().GetRootPageNumber(pos);
    while (page != 0) {
      TPageRef ref(Index(), Index().GetPage(pos, page));
      if (ref->IsLeaf())
        break;
      page = ref->GetRecordNumber(1);
    }
    for (int guard = 0; page != 0 && guard < 100000; ++guard) {
      TPageRef ref(Index(), Index().GetPage(pos, page));
      visit(*ref);
      page = ref->RightNumber();
    }
  }

  // The record numbers of the leaf entries, left to right.
  std::vector<int32_t> LeafRecords(uint8_t pos) {
    std::vector<int32_t> numbers;
    ForEachLeaf(pos, [&](const TPage& leaf) {
      for (int k = 1; k <= leaf.NumberOfKeys(); ++k)
        numbers.push_back(leaf.GetRecordNumber(k));
    });
    return numbers;
  }

  // Pages on the free chain.
  int FreePages() {
    int count = 0;
    for (int32_t page = Index().GetNextFreePage(); page != 0 && count < 100000; ++count) {
      TPageRef ref(Index(), Index().GetPage(kPhysicalOrderPos, page));
      page = ref->RightNumber();
    }
    return count;
  }
};

} // namespace qorvan::test
