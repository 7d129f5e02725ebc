#include "engine/os/error_codes.h"
#include "tests/engine/tables/record_cursor_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorvan {
namespace {

using test::kCodigo;
using test::kNome;
using test::kQtde;

class FindCursor : public test::RecordCursorTest {
protected:
  void SetUp() override {
    RecordCursorTest::SetUp();
    cursor = Open();
    // Code, quantity, name.
    Insert(*cursor, "A10", 5, "Caneta azul");
    Insert(*cursor, "A20", 5, "caneta preta");
    Insert(*cursor, "B10", 7, "Lapis");
    Insert(*cursor, "B20", 9, "Borracha");
    Insert(*cursor, "C10", 9, "Caderno");
    search.assign(cursor->RecordSize(), 0);
    found.assign(cursor->RecordSize(), 0);
  }
  std::vector<uint8_t>& With(int field, const std::string& text) {
    cursor->InitRecord(search.data());
    PutText(*cursor, search.data(), field, text);
    return search;
  }
  std::vector<uint8_t>& WithQty(int32_t qty) {
    cursor->InitRecord(search.data());
    PutInt(*cursor, search.data(), kQtde, qty);
    return search;
  }
  std::string Current() { return Text(*cursor, cursor->CurrentRecord(), kCodigo); }

  std::unique_ptr<TDataCursor> cursor;
  std::vector<uint8_t> search, found;
};

TEST_F(FindCursor, FindExactLeadingPartAndNearest) {
  cursor->SetIndexName("PorCodigo");
  EXPECT_TRUE(cursor->Find(false, With(kCodigo, "B10").data(), 0, false, 0, found.data()));
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "B10");
  EXPECT_FALSE(cursor->Find(false, With(kCodigo, "B15").data(), 0, false, 0, nullptr));
  EXPECT_EQ(Current(), "B20") << "a missing key leaves the cursor on the next key";
  EXPECT_TRUE(cursor->Find(false, With(kCodigo, "B15").data(), 0, true, 0, nullptr)) << "nearest";
  EXPECT_EQ(Current(), "B20");
  EXPECT_TRUE(cursor->Find(false, With(kCodigo, "B9").data(), 0, false, 1, nullptr))
      << "first character only";
  EXPECT_EQ(Current(), "B10");
  EXPECT_FALSE(cursor->Find(false, With(kCodigo, "D").data(), 0, false, 1, nullptr));
  EXPECT_EQ(Current(), "C10") << "past the end: the last record";
  EXPECT_FALSE(cursor->Find(false, nullptr, 0, false, 0, nullptr));

  cursor->SetIndexName("PorQtde"); // not unique: any record of the value, the first one
  EXPECT_TRUE(cursor->Find(false, WithQty(9).data(), 0, false, 0, nullptr));
  EXPECT_EQ(Current(), "B20");
  EXPECT_FALSE(cursor->Find(false, WithQty(6).data(), 0, false, 0, nullptr));
  EXPECT_EQ(Current(), "B10");
}

TEST_F(FindCursor, LeadingPartOfADescendingKeyFindsTheFirstRecordInThatOrder) {
  cursor->SetIndexName("PorQtdeDesc");
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"B20", "C10", "B10", "A10", "A20"}));
  EXPECT_TRUE(cursor->Find(false, WithQty(5).data(), 1, false, 0, nullptr));
  EXPECT_EQ(Current(), "A10");
  EXPECT_TRUE(cursor->Find(false, WithQty(9).data(), 1, false, 0, nullptr));
  EXPECT_EQ(Current(), "B20");
  EXPECT_FALSE(cursor->Find(false, WithQty(8).data(), 1, false, 0, nullptr));
  EXPECT_EQ(Current(), "B10") << "the next key in descending order";
  const std::vector<uint8_t> begin = WithQty(9), end = WithQty(7);
  cursor->SetRange(false, begin.data(), 1, end.data(), 1);
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"B20", "C10", "B10"}));
}

TEST_F(FindCursor, LocateThroughAnIndexOrByWalkingTheRecords) {
  cursor->SetIndexName("PorQtde");
  const std::vector<uint16_t> name{kNome}, code{kCodigo};
  struct Case {
    std::vector<uint16_t> fields;
    const char* text;
    bool caseInsensitive;
    uint16_t partial;
    const char* expected; // null: not found
  } cases[] = {
      {code, "B20", false, 0, "B20"},         // the unique code index
      {name, "Lapis", false, 0, "B10"},       // the name index
      {name, "CANETA PRETA", true, 0, "A20"}, // no case-insensitive index: a walk
      {name, "CANETA PRETA", false, 0, nullptr},
      {name, "Cad", false, 3, "C10"}, // a leading part through the index
      {name, "cAN", true, 3, "A10"},  // and without case by a walk
      {name, "Zebra", false, 0, nullptr},
  };
  for (const Case& c : cases) {
    cursor->SetToBegin();
    cursor->GetNextRecord(found.data()); // on A10 (quantity 5)
    const bool located = cursor->Locate(1, c.fields, With(c.fields[0], c.text).data(), c.caseInsensitive,
                                        c.partial, found.data());
    EXPECT_EQ(located, c.expected != nullptr) << c.text;
    if (c.expected) {
      EXPECT_EQ(Current(), c.expected) << c.text;
      EXPECT_EQ(Text(*cursor, found.data(), kCodigo), c.expected);
    } else {
      EXPECT_EQ(Current(), "A10") << c.text << ": a failed locate leaves the cursor where it was";
    }
    EXPECT_EQ(cursor->IndexName(), "PorQtde");
  }
}

TEST_F(FindCursor, RangesOnAValueOrInvertedAndLocateRespectsThem) {
  cursor->SetIndexName("PorQtde");
  cursor->SetRange(false, WithQty(9).data(), 1, WithQty(9).data(), 1);
  EXPECT_EQ(cursor->RecordCount(), 2);
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"B20", "C10"}));
  const std::vector<uint16_t> code{kCodigo};
  EXPECT_FALSE(cursor->Locate(1, code, With(kCodigo, "A10").data(), false, 0, nullptr))
      << "the range holds on a locate through another index";
  EXPECT_TRUE(cursor->Locate(1, code, With(kCodigo, "C10").data(), false, 0, nullptr));
  std::vector<uint8_t> low = WithQty(8), high = WithQty(6);
  cursor->SetRange(false, low.data(), 1, high.data(), 1);
  EXPECT_EQ(cursor->RecordCount(), 0);
  cursor->ResetRange();
  EXPECT_EQ(cursor->RecordCount(), 5);
}

TEST_F(FindCursor, ASecondCursorGoesToTheFirstCursorsRecordWhenItCanSeeIt) {
  auto other = Open();
  other->SetIndexName("PorNome");
  cursor->SetIndexName("PorCodigo");
  ASSERT_TRUE(cursor->Find(false, With(kCodigo, "B20").data(), 0, false, 0, nullptr));
  other->SetToDataCursor(*cursor);
  EXPECT_EQ(Text(*other, other->CurrentRecord(), kCodigo), "B20");
  const std::vector<uint8_t> begin = With(kNome, "C"), end = With(kNome, "D");
  other->SetRange(false, begin.data(), 0, end.data(), 0);
  EXPECT_EQ(other->RecordCount(), 3) << "the names from C on, up to D";
  EXPECT_EQ(test::ErrorOf([&] { other->SetToDataCursor(*cursor); }), QORVAN_RECNOTFOUND);
}

} // namespace
} // namespace qorvan
