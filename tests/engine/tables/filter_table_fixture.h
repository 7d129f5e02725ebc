#pragma once

// A table "itens" for filter tests: Code (integer, primary key), Name (text of 16; a case-sensitive
// index and a case-insensitive compressed one), Qty (integer; a descending non-unique index), Price
// (float, no index) and Notes (text of 40, full-text indexed), in a locale chosen by the test. Records
// come from a seeded generator with NULLs in every field but Code, and change through cursors the way
// a user changes them (append, modify, delete), so a second process can make the same changes.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qorvan::test {

inline constexpr int kItemCode = 1, kItemName = 2, kItemQty = 3, kItemPrice = 4, kItemNotes = 5;

inline void CreateItemsTable(const std::string& folder, uint32_t localeID, bool keyStatistics = true) {
  TNewTableOptions options;
  options.IndexPageSize = 1024;
  options.LocaleID = localeID;
  std::vector<TFieldDefinition> fields{TableField(1, "Code", dtInteger), TableField(2, "Name", dtString, 16),
                                       TableField(3, "Qty", dtInteger), TableField(4, "Price", dtFloat),
                                       TableField(5, "Notes", dtString, 40)};
  TIndexDefinitions indexes{};
  indexes[0].KeyFields[0] = 1;
  indexes[1].IndexName = "ByName";
  indexes[1].KeyFields[0] = 2;
  indexes[2].IndexName = "ByNameCI";
  indexes[2].KeyFields[0] = 2;
  indexes[2].KeyCaseInsensitive = true;
  indexes[2].KeyCompressionType = 3;
  indexes[3].IndexName = "ByQtyDesc";
  indexes[3].KeyFields[0] = 3;
  indexes[3].KeyDescendingFields[0] = true;
  indexes[3].NoKeyStatistics = !keyStatistics;
  indexes[31].KeyFields[0] = 5;
  test::CreateTestTable(folder, "itens", "db", options, fields, 3, indexes, false);
}

struct ItemRow {
  int32_t Code = 0;
  std::optional<std::string> Name;
  std::optional<int32_t> Qty;
  std::optional<double> Price;
  std::optional<std::string> Notes;
};

inline const std::vector<std::string>& ItemNames() {
  static const std::vector<std::string> names{
      "Ana",   "ana",       "ANA",     "Álvaro", "alvaro", "Bruno", "bruno", "Élia",  "elia", "Zé",
      "ZEBRA", "Ana Maria", "Anabela", "Çaio",   "caio",   "Beto",  "beto",  "Óscar", "oscar"};
  return names;
}

inline const std::vector<std::string>& ItemWords() {
  static const std::vector<std::string> words{"parafuso", "porca", "arruela", "prego", "cola",  "fita",
                                              "martelo",  "serra", "broca",   "lixa",  "tinta", "pincel"};
  return words;
}

inline ItemRow RandomItem(std::mt19937& random, int32_t code) {
  auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
  ItemRow row;
  row.Code = code;
  if (!chance(10))
    row.Name = ItemNames()[random() % ItemNames().size()];
  if (!chance(10))
    row.Qty = static_cast<int32_t>(random() % 25) - 5;
  if (!chance(10))
    row.Price = static_cast<double>(random() % 10000) / 100.0;
  if (!chance(15)) {
    std::string notes;
    for (int words = 1 + static_cast<int>(random() % 3); words > 0; --words)
      notes += (notes.empty() ? "" : " ") + ItemWords()[random() % ItemWords().size()];
    row.Notes = notes;
  }
  return row;
}

inline void PutItem(TDataCursor& cursor, uint8_t* record, const ItemRow& row) {
  uint8_t bytes[8];
  PutInt32(bytes, row.Code);
  cursor.PutField(kItemCode, record, bytes);
  cursor.PutField(kItemName, record,
                  row.Name ? reinterpret_cast<const uint8_t*>(row.Name->c_str()) : nullptr);
  if (row.Qty)
    PutInt32(bytes, *row.Qty);
  cursor.PutField(kItemQty, record, row.Qty ? bytes : nullptr);
  if (row.Price)
    std::memcpy(bytes, &*row.Price, 8);
  cursor.PutField(kItemPrice, record, row.Price ? bytes : nullptr);
  cursor.PutField(kItemNotes, record,
                  row.Notes ? reinterpret_cast<const uint8_t*>(row.Notes->c_str()) : nullptr);
}

inline int32_t ItemCode(TDataCursor& cursor, const uint8_t* record) {
  uint8_t value[4] = {};
  bool blank = false;
  cursor.GetField(kItemCode, record, value, blank);
  return GetInt32(value);
}

inline double ItemPrice(TDataCursor& cursor, const uint8_t* record) {
  uint8_t price[8] = {};
  bool blank = false;
  cursor.GetField(kItemPrice, record, price, blank);
  double value = 0;
  std::memcpy(&value, price, sizeof value);
  return value;
}

// Reads into `record`, locked for a change, the record of item `code`, found by walking `cursor` from
// its start; false when no record has it or it cannot be read again to be changed.
inline bool ReadItemForChange(TDataCursor& cursor, int32_t code, std::vector<uint8_t>& record) {
  record.resize(cursor.RecordSize());
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0)
    if (ItemCode(cursor, record.data()) == code)
      return cursor.GetCurrentRecord(record.data(), true) == 0;
  return false;
}

// Deletes the record of item `code` (see ReadItemForChange); false when there is none to delete.
inline bool DeleteItemByCode(TDataCursor& cursor, int32_t code) {
  std::vector<uint8_t> record;
  if (!ReadItemForChange(cursor, code, record))
    return false;
  cursor.DeleteRecord(record.data());
  return true;
}

// Gives the record of item `code` (see ReadItemForChange) the code `newCode`; false when there is none.
inline bool RecodeItem(TDataCursor& cursor, int32_t code, int32_t newCode) {
  std::vector<uint8_t> record;
  if (!ReadItemForChange(cursor, code, record))
    return false;
  uint8_t bytes[4];
  PutInt32(bytes, newCode);
  cursor.PutField(kItemCode, record.data(), bytes);
  cursor.ModifyRecord(record.data());
  return true;
}

inline void AppendItem(TDataCursor& cursor, const ItemRow& row) {
  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.InitRecord(record.data());
  PutItem(cursor, record.data(), row);
  cursor.AppendRecord(record.data());
}

// `count` random changes through an unfiltered cursor: appends (codes from `nextCode` on), changes of
// every field but the code, and deletes, in about equal shares.
inline void ChangeItems(TDataCursor& cursor, std::mt19937& random, int count, int32_t& nextCode) {
  std::vector<uint8_t> record(cursor.RecordSize());
  for (int i = 0; i < count; ++i) {
    const int kind = static_cast<int>(random() % 3);
    if (kind == 0 || cursor.RecordCount() == 0) {
      AppendItem(cursor, RandomItem(random, nextCode++));
      continue;
    }
    cursor.SetToRecordNumber(1 +
                             static_cast<int32_t>(random() % static_cast<uint32_t>(cursor.RecordCount())));
    if (cursor.GetCurrentRecord(record.data(), false) != 0 ||
        cursor.GetCurrentRecord(record.data(), true) != 0)
      continue;
    if (kind == 1) {
      ItemRow row = RandomItem(random, ItemCode(cursor, record.data()));
      PutItem(cursor, record.data(), row);
      cursor.ModifyRecord(record.data());
    } else {
      cursor.DeleteRecord(record.data());
    }
  }
}

} // namespace qorvan::test
