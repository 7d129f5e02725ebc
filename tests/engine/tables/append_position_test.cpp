// Where a cursor stands after it appends: on the new record, as a seek to its key would put it. The
// insertion says where the entry went, so the cursor needs neither a descent nor a read of the record
// it has just written; everything it answers afterwards must be what the seek gave.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qorvan {
namespace append_position_test {

using test::TableField;
using test::TempDir;

constexpr int kCodigo = 2, kQtde = 3, kNome = 4;

class AppendPosition : public ::testing::Test {
public:
  void SetUp() override {
    test::UseShortLockWaits();
    InstallSharedIndexFile();
    test::UseShortSessionWaits(session);
    for (const char* name : {"a", "b"}) {
      TNewTableOptions options;
      options.IndexPageSize = 1024; // a few dozen records split leaves and grow the tree
      options.LocaleID = 1046;
      std::vector<TFieldDefinition> fields = test::ItemTableFields(false);
      TIndexDefinitions indexes{};
      test::AddItemTableIndexes(indexes, true);
      test::CreateTestTable(dir.Path().string(), name, "db", options, fields, 3, indexes, false);
    }
    directory = session.OpenDataDirectory("db", dir.Path().string() + "/");
  }

  std::unique_ptr<TDataCursor> Open(const std::string& table) {
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName(table);
    cursor->OpenCursor();
    return cursor;
  }

  static std::vector<uint8_t> Record(TDataCursor& cursor, const std::string& code, int32_t qty,
                                     const std::string& name) {
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.InitRecord(record.data());
    cursor.PutField(kCodigo, record.data(), reinterpret_cast<const uint8_t*>(code.c_str()));
    uint8_t bytes[4];
    PutInt32(bytes, qty);
    cursor.PutField(kQtde, record.data(), bytes);
    cursor.PutField(kNome, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    return record;
  }

  TempDir dir;
  TDataSession session;
  TDataDirectory* directory = nullptr;
};

// Everything a user of the cursor can ask about its position, in one comparable form.
struct TPositionView {
  bool BOF = false, EOF_ = false;
  int32_t Count = 0, Number = 0, Physical = 0;
  uint16_t Status = 0;
  std::vector<uint8_t> Record, Bookmark;
  bool operator==(const TPositionView&) const = default;
};

TPositionView View(TDataCursor& cursor) {
  TPositionView view;
  view.BOF = cursor.IsBOF();
  view.EOF_ = cursor.IsEOF();
  view.Count = cursor.RecordCount();
  view.Number = cursor.RecordNumber();
  view.Physical = cursor.PhysicalRecordNumber();
  view.Bookmark.assign(cursor.BookmarkSize(), 0);
  cursor.GetBookmark(view.Bookmark.data());
  view.Record.assign(cursor.RecordSize(), 0);
  view.Status = cursor.GetCurrentRecord(view.Record.data(), false);
  return view;
}

std::string Describe(const TPositionView& view) {
  char text[96];
  std::snprintf(text, sizeof text, "bof %d eof %d count %d number %d physical %d status %u", view.BOF,
                view.EOF_, view.Count, view.Number, view.Physical, view.Status);
  return text;
}

// Random chains of appends and changes (on each index, inside and outside a range, with another
// cursor's appends and deletes landing before the next read) interleaved with moves: the cursor that
// stands on what its insertion reported, or stays where it was when a change kept its key, answers as
// one that seeks its record's key after every write, which is where a write always left the cursor.
TEST_F(AppendPosition, AppendsLeaveTheCursorWhereASeekToTheNewKeyWould) {
  auto placed = Open("a");
  auto sought = Open("b");
  auto otherA = Open("a");
  auto otherB = Open("b");
  std::mt19937 random(1818);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  std::vector<int> codes(4000);
  for (size_t i = 0; i < codes.size(); ++i)
    codes[i] = static_cast<int>(i);
  std::shuffle(codes.begin(), codes.end(), random);
  size_t nextCode = 0;
  auto nextRecord = [&](TDataCursor& cursor, int32_t qty, int name) {
    char code[11];
    std::snprintf(code, sizeof code, "C%05d", codes[nextCode]);
    return Record(cursor, code, qty, "Nome " + std::to_string(name));
  };
  const char* indexes[] = {"", "PorCodigo", "PorQtde", "PorNome"};
  std::vector<uint8_t> bufferA(placed->RecordSize()), bufferB(sought->RecordSize());
  int appendsReadingNothing = 0, appendsInsideRanges = 0, changesReadingOnce = 0;
  bool ranged = false;
  for (int step = 0; step < 2500; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int action = pick(17);
    if (action < 6) {
      const int32_t qty = pick(12);
      const int name = pick(40);
      std::vector<uint8_t> a = nextRecord(*placed, qty, name), b = nextRecord(*sought, qty, name);
      ++nextCode;
      const int64_t readBefore = placed->RecordsRead();
      placed->AppendRecord(a.data());
      if (placed->RecordsRead() == readBefore)
        ++(ranged ? appendsInsideRanges : appendsReadingNothing);
      sought->AppendRecord(b.data());
      // What an append did before: a seek to the new record's key, and a read of the record.
      std::vector<uint8_t> key(sought->BookmarkSize());
      sought->GetBookmark(key.data());
      ASSERT_TRUE(sought->SetToBookmark(key.data(), false));
    } else if (action == 6) {
      placed->GetNextRecord(bufferA.data());
      sought->GetNextRecord(bufferB.data());
    } else if (action == 7) {
      placed->GetPriorRecord(bufferA.data());
      sought->GetPriorRecord(bufferB.data());
    } else if (action == 8) {
      const bool end = pick(2) == 0;
      for (TDataCursor* cursor : {placed.get(), sought.get()})
        end ? cursor->SetToEnd() : cursor->SetToBegin();
    } else if (action == 9) {
      const int32_t number = pick(placed->RecordCount() + 2);
      EXPECT_EQ(placed->SetToRecordNumber(number), sought->SetToRecordNumber(number));
    } else if (action == 10) {
      const char* index = indexes[pick(4)];
      placed->SetIndexName(index);
      sought->SetIndexName(index);
      ranged = false;
    } else if (action == 11 && placed->IndexName() == "PorQtde") {
      // A range on the quantity: later appends land inside or outside it.
      ranged = pick(4) != 0;
      const int32_t low = pick(12), high = low + pick(5);
      for (TDataCursor* cursor : {placed.get(), sought.get()}) {
        if (!ranged) {
          cursor->ResetRange();
          continue;
        }
        const std::vector<uint8_t> from = Record(*cursor, "", low, ""), to = Record(*cursor, "", high, "");
        cursor->SetRange(false, from.data(), 1, to.data(), 1);
      }
    } else if (action == 12) {
      // Another cursor's append before this cursor reads again.
      std::vector<uint8_t> a = nextRecord(*otherA, pick(12), pick(40)), b = a;
      ++nextCode;
      otherA->AppendRecord(a.data());
      otherB->AppendRecord(b.data());
    } else if (action == 13) {
      // Another cursor deletes the record this cursor stands on (or the first one).
      const int32_t physical = placed->PhysicalRecordNumber();
      ASSERT_EQ(physical, sought->PhysicalRecordNumber());
      if (physical == 0)
        continue;
      for (TDataCursor* other : {otherA.get(), otherB.get()}) {
        other->SetToBegin();
        std::vector<uint8_t> record(other->RecordSize());
        while (other->GetNextRecord(record.data()) == 0 && other->PhysicalRecordNumber() != physical) {
        }
        if (other->PhysicalRecordNumber() == physical && !other->IsEOF())
          other->DeleteRecord(record.data());
      }
    } else if (action == 15 && !placed->IsBOF() && !placed->IsEOF()) {
      // A change of the current record: of its quantity and name, and now and then of its code.
      const int32_t qty = pick(12);
      const int name = pick(40);
      const bool newCode = pick(4) == 0;
      char code[11];
      std::snprintf(code, sizeof code, "C%05d", codes[nextCode]);
      if (newCode)
        ++nextCode;
      for (TDataCursor* cursor : {placed.get(), sought.get()}) {
        std::vector<uint8_t> record(cursor->RecordSize());
        ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
        uint8_t bytes[4];
        PutInt32(bytes, qty);
        cursor->PutField(kQtde, record.data(), bytes);
        const std::string text = "Nome " + std::to_string(name);
        cursor->PutField(kNome, record.data(), reinterpret_cast<const uint8_t*>(text.c_str()));
        if (newCode)
          cursor->PutField(kCodigo, record.data(), reinterpret_cast<const uint8_t*>(code));
        const int64_t readBefore = cursor->RecordsRead();
        cursor->ModifyRecord(record.data());
        // The change reads the record once to see that nobody else changed it; a seek read it again.
        if (cursor == placed.get() && cursor->RecordsRead() == readBefore + 1)
          ++changesReadingOnce;
      }
      std::vector<uint8_t> key(sought->BookmarkSize());
      sought->GetBookmark(key.data());
      sought->SetToBookmark(key.data(), false);
    } else if (action == 14 && !placed->IsBOF() && !placed->IsEOF()) {
      ASSERT_EQ(placed->GetCurrentRecord(bufferA.data(), false), 0);
      ASSERT_EQ(sought->GetCurrentRecord(bufferB.data(), false), 0);
      placed->DeleteRecord(bufferA.data());
      sought->DeleteRecord(bufferB.data());
    }
    // Looking reads what an unread position would hide: only now and then, so that the next step
    // often starts from the position the last one left.
    if (pick(3) == 0) {
      const TPositionView a = View(*placed), b = View(*sought);
      ASSERT_EQ(a, b) << Describe(a) << " / " << Describe(b);
    }
  }
  EXPECT_EQ(View(*placed), View(*sought));
  EXPECT_GT(appendsReadingNothing, 500) << "appends without a range read nothing";
  EXPECT_GT(appendsInsideRanges, 10) << "appends inside a range read nothing either";
  EXPECT_GT(changesReadingOnce, 20) << "changes that keep the key read the record only once";
}

// The counter behind the speed: appends on each index, without filters, read no record back and
// still leave the cursor on the new record.
TEST_F(AppendPosition, AnAppendReadsNoRecordBack) {
  auto cursor = Open("a");
  for (const char* index : {"", "PorCodigo", "PorQtde", "PorNome"}) {
    SCOPED_TRACE(index);
    cursor->SetIndexName(index);
    const int64_t before = cursor->RecordsRead();
    for (int i = 0; i < 150; ++i) {
      char code[11];
      std::snprintf(code, sizeof code, "%c%04d", index[0] ? index[3] : 'I', (i * 37) % 150);
      std::vector<uint8_t> record = Record(*cursor, code, i % 7, "Nome " + std::to_string(i % 11));
      cursor->AppendRecord(record.data());
      std::vector<uint8_t> current(cursor->RecordSize());
      ASSERT_EQ(cursor->GetCurrentRecord(current.data(), false), 0);
      char stored[11] = {};
      bool blank = false;
      cursor->GetField(kCodigo, current.data(), reinterpret_cast<uint8_t*>(stored), blank);
      ASSERT_STREQ(stored, code);
    }
    EXPECT_EQ(cursor->RecordsRead(), before) << "each append read its record back";
  }
}

// In physical order, also while an insert batch gathers the keys (as a result table is filled) and
// when the new records refill the slots of deleted ones, an append stands on its new record without
// reading it back, and the record it answers is the one the slot holds.
TEST_F(AppendPosition, AnAppendInPhysicalOrderReadsNoRecordBack) {
  auto cursor = Open("a");
  std::vector<uint8_t> current(cursor->RecordSize());
  const auto codeOf = [&](const std::vector<uint8_t>& record) {
    char stored[11] = {};
    bool blank = false;
    cursor->GetField(kCodigo, record.data(), reinterpret_cast<uint8_t*>(stored), blank);
    return std::string(stored);
  };
  struct TCase {
    const char* Name;
    char Prefix;
    bool Batch;
    int DeletedFirst; // records deleted before the appends, so that these take their slots
  };
  std::map<int32_t, std::string> slots; // physical record number -> code it must hold
  for (const TCase& test :
       {TCase{"no batch", 'P', false, 0}, TCase{"insert batch", 'B', true, 0},
        TCase{"freed slots", 'F', false, 12}, TCase{"freed slots, batch", 'G', true, 12}}) {
    SCOPED_TRACE(test.Name);
    cursor->SetIndexPos(kPhysicalOrderPos);
    cursor->SetToBegin();
    for (int i = 0; i < test.DeletedFirst; ++i) {
      ASSERT_EQ(cursor->GetNextRecord(current.data()), 0);
      slots.erase(cursor->PhysicalRecordNumber());
      cursor->DeleteRecord(current.data());
    }
    const int32_t lastSlotBefore = slots.empty() ? 0 : slots.rbegin()->first;
    if (test.Batch)
      cursor->BeginIndexKeyBatch(true);
    const int64_t before = cursor->RecordsRead();
    for (int i = 0; i < 60; ++i) {
      char code[11];
      std::snprintf(code, sizeof code, "%c%04d", test.Prefix, i);
      std::vector<uint8_t> record = Record(*cursor, code, i % 7, "Nome");
      cursor->AppendRecord(record.data(), {.SkipKeyChecks = test.Batch});
      ASSERT_EQ(cursor->GetCurrentRecord(current.data(), false), 0);
      ASSERT_EQ(codeOf(current), code);
      ASSERT_EQ(GetRecordNo(current.data()), cursor->PhysicalRecordNumber());
      ASSERT_EQ(GetRecordNo(current.data()), GetRecordNo(record.data()));
      ASSERT_FALSE(cursor->IsBOF() || cursor->IsEOF());
      slots[cursor->PhysicalRecordNumber()] = code;
    }
    EXPECT_EQ(cursor->RecordsRead(), before) << "each append read its record back";
    EXPECT_EQ(slots.rbegin()->first, lastSlotBefore + 60 - test.DeletedFirst)
        << "the appends took the freed slots first";
    if (test.Batch)
      cursor->ApplyIndexKeyBatch();
    cursor->DropIndexKeyBatch();
  }
  // Read afterwards in physical order, every slot holds the record written to it, and the next
  // record after the last append is none.
  cursor->SetIndexPos(kPhysicalOrderPos);
  cursor->SetToBegin();
  std::map<int32_t, std::string> read;
  while (cursor->GetNextRecord(current.data()) == 0)
    read[cursor->PhysicalRecordNumber()] = codeOf(current);
  EXPECT_EQ(read, slots);
  EXPECT_EQ(read.size(), size_t(240 - 24));
  EXPECT_EQ(cursor->RecordCount(), 240 - 24);
}

} // namespace append_position_test
} // namespace qorvan
