// Cached updates through cursors on real files: the cache holds the source cursor's visible records,
// edits stay in it, and applying them changes the table in one transaction, asking the cache error
// callback about records that changed meanwhile.

#include "engine/os/error_codes.h"
#include "engine/runtime/silent_abort.h"
#include "engine/tables/table_stream.h"
#include "tests/engine/tables/record_cursor_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qorvan {
namespace cached_updates_test {

using test::kCodigo;
using test::kID;
using test::kQtde;

class CachedUpdates : public test::RecordCursorTest {
protected:
  void SetUp() override {
    RecordCursorTest::SetUp();
    privateDir = std::make_unique<test::TempDir>();
    session.SetPrivateDirectory(privateDir->Path().string());
    auto cursor = Open();
    for (int n = 1; n <= 5; ++n)
      Insert(*cursor, "C" + std::to_string(n), n * 10);
  }

  // code -> quantity of every visible record.
  static std::map<std::string, int32_t> Quantities(TDataCursor& cursor) {
    std::map<std::string, int32_t> rows;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
      rows[Text(cursor, record.data(), kCodigo)] = Int(cursor, record.data(), kQtde);
    return rows;
  }
  std::map<std::string, int32_t> TableQuantities() {
    auto cursor = Open();
    return Quantities(*cursor);
  }

  // Positions on the record of `code`; its buffer.
  static std::vector<uint8_t> Find(TDataCursor& cursor, const std::string& code) {
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
      if (Text(cursor, record.data(), kCodigo) == code)
        return record;
    ADD_FAILURE() << code << " not found";
    return record;
  }
  static void SetQuantity(TDataCursor& cursor, const std::string& code, int32_t qty) {
    std::vector<uint8_t> record = Find(cursor, code);
    PutInt(cursor, record.data(), kQtde, qty);
    cursor.ModifyRecord(record.data());
  }
  static void Remove(TDataCursor& cursor, const std::string& code) {
    std::vector<uint8_t> record = Find(cursor, code);
    cursor.DeleteRecord(record.data());
  }

  struct TCall {
    int32_t recordNumber;
    uint8_t operation;
    bool retrying;
    int32_t oldQuantity;
  };

  std::unique_ptr<test::TempDir> privateDir;
};

TEST_F(CachedUpdates, CacheOfARangeIsEditedAndAppliedInOneGo) {
  auto source = Open();
  source->SetIndexName("PorQtde");
  std::vector<uint8_t> low(source->RecordSize()), high(source->RecordSize());
  PutInt(*source, low.data(), kQtde, 20);
  PutInt(*source, high.data(), kQtde, 40);
  source->SetRange(false, low.data(), 1, high.data(), 1);
  TDataCursor& cache = source->GetCachedUpdatesCursor();
  EXPECT_TRUE(cache.CachedUpdates());
  EXPECT_EQ(Quantities(cache), (std::map<std::string, int32_t>{{"C2", 20}, {"C3", 30}, {"C4", 40}}))
      << "only the range";
  EXPECT_EQ(cache.LastAutoIncID(), 5);

  SetQuantity(cache, "C2", 22);
  Remove(cache, "C3");
  const std::vector<uint8_t> inserted = Insert(cache, "C9", 35);
  EXPECT_EQ(Int(cache, inserted.data(), kID), 6) << "the cache continues the source's auto-increment values";
  Insert(cache, "C8", 36);
  Remove(cache, "C8");
  EXPECT_EQ(Quantities(cache), (std::map<std::string, int32_t>{{"C2", 22}, {"C4", 40}, {"C9", 35}}));
  EXPECT_EQ(TableQuantities().at("C3"), 30) << "the table is untouched until the apply";
  // Filters see the cache's inserted and changed records, not its deleted ones.
  const int32_t filter = cache.AddFilter(nullptr, "Qtde > 21", nullptr, true, {}, {.CalculateCosts = true});
  cache.ActivateFilter(filter);
  EXPECT_EQ(Quantities(cache), (std::map<std::string, int32_t>{{"C2", 22}, {"C4", 40}, {"C9", 35}}));
  cache.DropFilter(filter);

  auto target = Open();
  source->ApplyCachedUpdatesToCursor(*target, false); // not a cache: nothing
  EXPECT_EQ(TableQuantities().size(), 5u);
  cache.ApplyCachedUpdatesToCursor(*target, false);
  EXPECT_EQ(TableQuantities(),
            (std::map<std::string, int32_t>{{"C1", 10}, {"C2", 22}, {"C4", 40}, {"C5", 50}, {"C9", 35}}));
  EXPECT_FALSE(directory->InTransaction());
  auto check = Open();
  VerifyIndexes(*check);
  std::vector<uint8_t> record = Find(*check, "C9");
  EXPECT_EQ(Int(*check, record.data(), kID), 6);
  EXPECT_GT(GetRecordID(record.data()), 5) << "an inserted record gets a new record ID";

  // Closing the source drops the cache with its session, and its table leaves the engine's memory.
  source->CloseCursor(false);
  TDataSession other;
  std::vector<std::string> names;
  other.OpenDataDirectory("Memory", "")->ListTableNames(names);
  EXPECT_TRUE(names.empty()) << names.front();
}

// A cached delete of a record number the target table does not have fails with 8708, even where the
// record the target stands on holds the same values.
TEST_F(CachedUpdates, AChangeToARecordNumberTheTargetDoesNotHaveFails) {
  auto source = Open();
  TDataCursor& cache = source->GetCachedUpdatesCursor();
  Remove(cache, "C5");
  CreateTable("copia");
  auto target = Open(false, "copia");
  std::vector<uint8_t> record(target->RecordSize());
  target->InitRecord(record.data());
  PutText(*target, record.data(), kCodigo, "C5");
  PutInt(*target, record.data(), kQtde, 50);
  PutInt(*target, record.data(), kID, 5);
  target->AppendRecord(record.data());
  Find(*target, "C5");
  ASSERT_EQ(target->PhysicalRecordNumber(), 1);

  int raised = 0;
  try {
    cache.ApplyCachedUpdatesToCursor(*target, false);
  } catch (const EQORVANEngineError& error) {
    raised = error.ErrorCode();
  }
  EXPECT_EQ(raised, QORVAN_KEYORRECDELETED);
  EXPECT_EQ(Quantities(*target), (std::map<std::string, int32_t>{{"C5", 50}}));
}

TEST_F(CachedUpdates, RecordChangedElsewhereReachesTheCallbackWhoseResponseDecides) {
  struct TCase {
    uint8_t response;
    uint16_t error; // raised by the apply, 0 for none, 1 for the silent abort
    std::map<std::string, int32_t> table;
  };
  const std::vector<TCase> cases{
      {table_stream::kResponseFail, QORVAN_KEYORRECDELETED, {{"C2", 20}, {"C4", 41}}},
      {table_stream::kResponseAbort, 1, {{"C2", 20}, {"C4", 41}}},
      {3, 0, {{"C2", 22}, {"C4", 41}, {"C9", 90}}},
      {table_stream::kResponseRetry, 0, {{"C2", 22}, {"C4", 44}, {"C9", 90}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.response));
    auto source = Open();
    TDataCursor& cache = source->GetCachedUpdatesCursor();
    SetQuantity(cache, "C2", 22);
    SetQuantity(cache, "C4", 44);
    Insert(cache, "C9", 90);
    auto other = Open();
    SetQuantity(*other, "C4", 41); // another user, after the cache was filled

    auto target = Open();
    std::vector<TCall> calls;
    const int32_t c4Number = [&] {
      Find(*other, "C4");
      return other->PhysicalRecordNumber();
    }();
    target->SetCacheErrorCallback(nullptr, [&](TClientData*, int32_t recordNumber, uint16_t recordSize,
                                               uint8_t* recordBuffer, uint8_t* oldRecordBuffer,
                                               const std::exception& error, uint8_t operation, bool retrying,
                                               uint8_t& response) {
      EXPECT_EQ(recordSize, target->RecordSize());
      EXPECT_NE(std::string(error.what()).find("8708"), std::string::npos) << error.what();
      calls.push_back({recordNumber, operation, retrying, Int(*target, oldRecordBuffer, kQtde)});
      // A retry takes the record as it now stands as the base of the change.
      if (c.response == table_stream::kResponseRetry)
        PutRecordHash(recordBuffer, GetRecordHash(oldRecordBuffer));
      response = c.response;
    });
    int raised = 0;
    try {
      cache.ApplyCachedUpdatesToCursor(*target, false);
    } catch (const EAbort&) {
      raised = 1;
    } catch (const EQORVANEngineError& error) {
      raised = error.ErrorCode();
    }
    EXPECT_EQ(raised, c.error);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].recordNumber, c4Number);
    EXPECT_EQ(calls[0].operation, table_stream::kOperationUpdate);
    EXPECT_FALSE(calls[0].retrying);
    EXPECT_EQ(calls[0].oldQuantity, 41) << "the record as it now stands in the table";
    EXPECT_FALSE(directory->InTransaction());
    auto rows = TableQuantities();
    for (const auto& [code, qty] : c.table)
      EXPECT_EQ(rows[code], qty) << code;
    EXPECT_EQ(rows.count("C9"), c.table.count("C9"));

    // Nothing lost on failure: the cache still holds every change and applies once the conflict goes.
    if (c.error != 0) {
      EXPECT_EQ(Quantities(cache).at("C4"), 44);
      SetQuantity(*other, "C4", 40);
      target->SetCacheErrorCallback(nullptr, nullptr);
      source->PopulateCachedUpdates();
      EXPECT_EQ(Quantities(cache).at("C4"), 40) << "populating again starts from the table";
    }
    // Back to the five original records for the next case.
    auto reset = Open();
    if (Quantities(*reset).count("C9"))
      Remove(*reset, "C9");
    SetQuantity(*reset, "C2", 20);
    SetQuantity(*reset, "C4", 40);
  }
}

} // namespace cached_updates_test
} // namespace qorvan
