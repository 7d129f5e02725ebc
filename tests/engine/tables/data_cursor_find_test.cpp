#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "tests/engine/tables/record_cursor_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qorvan {
namespace data_cursor_find_test {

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
  // Adds `count` records, the i-th coded "K" 1000 + codeAt(i) with quantity i % 37, and opens the
  // cursor again with a cache of its own, far smaller than the index file; answers the quantity of
  // every record, the fixture's included.
  std::vector<int32_t> AddRecordsAndReopen(int count, const std::function<int(int)>& codeAt) {
    std::vector<int32_t> quantities{5, 5, 7, 9, 9};
    for (int i = 0; i < count; ++i) {
      Insert(*cursor, "K" + std::to_string(1000 + codeAt(i)), i % 37);
      quantities.push_back(i % 37);
    }
    cursor.reset();
    cursor = Open();
    return quantities;
  }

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

// Where a cursor stands after a chain of range changes, seen from its current record, its flags and
// the records that follow: the same whether each change's record is looked at or not, and no record
// read by the changes and counts themselves. A current record that fell below the new range leaves the
// cursor on its successor, which the next forward move returns.
TEST_F(FindCursor, RangeChangesLandWhereTheyAlwaysDidAndReadNoRecordForACount) {
  struct TStep {
    int32_t low, high; // 0 and 0: reset the range
  };
  struct TCase {
    const char* name;
    const char* start; // code the cursor stands on first ("": before the first record)
    std::vector<TStep> steps;
    std::vector<std::string> looked; // count and current record after each step
    std::vector<std::string> after;  // current record, record number and flags, the records that follow
  };
  const std::vector<TCase> cases{
      {"below, then around", "B10", {{9, 9}, {5, 7}}, {"2 B20", "3 B10"}, {"B10", "3"}},
      {"inside, then above", "B10", {{7, 7}, {9, 9}}, {"1 B10", "2 B20"}, {"B20", "1", "B20", "C10"}},
      {"through an inverted range",
       "A20",
       {{5, 5}, {8, 6}, {9, 9}},
       {"2 A20", "0 ", "2 B20"},
       {"B20", "1 bof", "B20", "C10"}},
      {"through an empty range",
       "C10",
       {{6, 6}, {5, 9}},
       {"0 ", "5 A10"},
       {"A10", "1 bof", "A10", "A20", "B10", "B20", "C10"}},
      {"then reset", "B20", {{5, 5}, {0, 0}}, {"2 A20", "5 A20"}, {"A20", "2", "B10", "B20", "C10"}},
      {"from before the first", "", {{7, 9}, {5, 5}}, {"3 B10", "2 A20"}, {"A20", "2"}},
  };
  cursor->SetIndexName("PorQtde");
  const std::vector<uint16_t> code{kCodigo};
  for (const TCase& c : cases) {
    for (const bool lookEachTime : {false, true}) {
      cursor->ResetRange();
      if (*c.start)
        ASSERT_TRUE(cursor->Locate(1, code, With(kCodigo, c.start).data(), false, 0, nullptr)) << c.name;
      else
        cursor->SetToBegin();
      std::vector<std::string> looked;
      for (const TStep& step : c.steps) {
        const int64_t read = cursor->RecordsRead();
        if (step.low == 0 && step.high == 0) {
          cursor->ResetRange();
        } else {
          const std::vector<uint8_t> low = WithQty(step.low), high = WithQty(step.high);
          cursor->SetRange(false, low.data(), 1, high.data(), 1);
        }
        looked.push_back(std::to_string(cursor->RecordCount()));
        EXPECT_EQ(cursor->RecordsRead(), read) << c.name;
        if (lookEachTime)
          looked.back() += " " + Current();
      }
      if (lookEachTime) {
        EXPECT_EQ(looked, c.looked) << c.name;
      }
      std::vector<std::string> after{Current(), std::to_string(cursor->RecordNumber()) +
                                                    (cursor->IsBOF() ? " bof" : "") +
                                                    (cursor->IsEOF() ? " eof" : "")};
      std::vector<uint8_t> record(cursor->RecordSize());
      while (cursor->GetNextRecord(record.data()) == 0)
        after.push_back(Text(*cursor, record.data(), kCodigo));
      EXPECT_EQ(after, c.after) << c.name << (lookEachTime ? ", looked at each step" : "");
    }
  }
}

// Index pages are searched and changed in the form they were read in: a page read from the file is
// copied, never unpacked.
TEST_F(FindCursor, IndexPagesAreSearchedAndChangedWithoutUnpacking) {
  constexpr int kRecords = 600;
  const std::vector<int32_t> quantities = AddRecordsAndReopen(kRecords, [](int i) { return i; });
  const TIndexFile& file = cursor->IndexFileForFilters();
  const int32_t misses = file.CacheMisses();
  const int64_t unpacked = file.PagesUnpacked();

  cursor->SetIndexName("PorCodigo");
  for (int i = 0; i < kRecords; i += 7) {
    const std::string code = "K" + std::to_string(1000 + i);
    ASSERT_TRUE(cursor->Find(false, With(kCodigo, code).data(), 0, false, 0, found.data())) << code;
    EXPECT_EQ(Text(*cursor, found.data(), kCodigo), code);
  }
  cursor->SetIndexName("PorQtde");
  // Index pages taken by the counts, and by the same counts when each looks at its record.
  int64_t taken[2] = {0, 0};
  for (const bool look : {false, true}) {
    for (int32_t qty = 0; qty < 37; qty += 3) {
      const std::vector<uint8_t> low = WithQty(qty), high = WithQty(qty + 1);
      const int64_t before = int64_t(file.CacheHits()) + file.CacheMisses();
      cursor->SetRange(false, low.data(), 1, high.data(), 1);
      const auto expected = std::count_if(quantities.begin(), quantities.end(),
                                          [&](int32_t q) { return q == qty || q == qty + 1; });
      EXPECT_EQ(cursor->RecordCount(), expected) << qty;
      if (look) {
        const int32_t at = Int(*cursor, cursor->CurrentRecord(), kQtde);
        EXPECT_TRUE(at == qty || at == qty + 1) << qty;
      }
      taken[look] += int64_t(file.CacheHits()) + file.CacheMisses() - before;
    }
  }
  EXPECT_GT(file.CacheMisses(), misses) << "the pages came from the file";
  EXPECT_EQ(file.PagesUnpacked(), unpacked);
  EXPECT_LT(taken[0], taken[1]) << "a count leaves the position on the range unread";

  // An insert changes a leaf of every index, in the form it was read in; a fresh cursor reads the
  // written pages back and finds the new key.
  cursor->ResetRange();
  Insert(*cursor, "K9999", 3);
  EXPECT_EQ(file.PagesUnpacked(), unpacked);
  cursor.reset();
  cursor = Open();
  cursor->SetIndexName("PorCodigo");
  ASSERT_TRUE(cursor->Find(false, With(kCodigo, "K9999").data(), 0, false, 0, found.data()));
  EXPECT_EQ(Int(*cursor, found.data(), kQtde), 3);
}

// A leaf missed on the way down is read as far as its entries reach, as its parent counts them; what
// the seeks and counts find is what they found with whole blocks.
TEST_F(FindCursor, LeafMissesReadOnlyTheBytesTheirEntriesTake) {
  constexpr int kRecords = 600;
  const std::vector<int32_t> quantities =
      AddRecordsAndReopen(kRecords, [](int i) { return (i * 211) % kRecords; });
  const TIndexFile& file = cursor->IndexFileForFilters();
  const int32_t misses = file.CacheMisses();
  const int64_t bytes = file.TotalReads();

  cursor->SetIndexName("PorQtde");
  for (int32_t qty = 0; qty < 37; ++qty) {
    const std::vector<uint8_t> low = WithQty(qty), high = WithQty(qty + 2);
    cursor->SetRange(false, low.data(), 1, high.data(), 1);
    const auto expected = std::count_if(quantities.begin(), quantities.end(),
                                        [&](int32_t q) { return q >= qty && q <= qty + 2; });
    EXPECT_EQ(cursor->RecordCount(), expected) << qty;
  }
  cursor->ResetRange();
  cursor->SetIndexName("PorCodigo");
  for (int i = 0; i < kRecords; i += 13) {
    const std::string code = "K" + std::to_string(1000 + i);
    ASSERT_TRUE(cursor->Find(false, With(kCodigo, code).data(), 0, false, 0, found.data())) << code;
    EXPECT_EQ(Text(*cursor, found.data(), kCodigo), code);
  }
  const int64_t missed = file.CacheMisses() - misses;
  ASSERT_GT(missed, 10) << "the pages came from the file";
  const int64_t read = file.TotalReads() - bytes;
  EXPECT_LT(read, missed * file.IOBlockSize()) << "leaves are read short of their block";
  EXPECT_GT(read, missed * int64_t(kPageHeaderSize));
}

// Going to either end or to a key takes each index page on the way down once: the root of a
// one-page index once, the root and a leaf of a two-level one once each.
TEST_F(FindCursor, AMoveToAnEndOrAKeyTakesEachPageOnTheWayDownOnce) {
  struct TCase {
    int added;     // records added to the fixture's five
    int64_t depth; // levels of the code index then
  };
  for (const TCase& c : {TCase{0, 1}, TCase{600, 2}}) {
    SCOPED_TRACE(c.added);
    for (int i = 0; i < c.added; ++i)
      Insert(*cursor, "K" + std::to_string(1000 + i), i % 37);
    cursor->SetIndexName("PorCodigo");
    const TIndexFile& file = cursor->IndexFileForFilters();
    auto taken = [&](const auto& move) {
      const int64_t before = int64_t(file.CacheHits()) + file.CacheMisses();
      move();
      return int64_t(file.CacheHits()) + file.CacheMisses() - before;
    };
    // Standing on the one leaf of a one-page index, the cursor finds the beginning there.
    EXPECT_EQ(taken([&] { cursor->SetToBegin(); }), c.added ? c.depth : 0);
    ASSERT_EQ(cursor->GetNextRecord(found.data()), 0);
    EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "A10");
    EXPECT_EQ(taken([&] { cursor->SetToEnd(); }), c.depth);
    ASSERT_EQ(cursor->GetPriorRecord(found.data()), 0);
    EXPECT_EQ(Text(*cursor, found.data(), kCodigo), c.added ? "K1599" : "C10");
    EXPECT_EQ(taken([&] {
                ASSERT_TRUE(cursor->Find(false, With(kCodigo, "B20").data(), 0, false, 0, found.data()));
              }),
              c.depth);
    EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "B20");
  }
}

// Reading a table again from its beginning while the cursor holds its first leaf unchanged needs no
// page: the start and the step past the last entry of the last leaf are answered from the held copy.
// Any change to the index, a filter or a range gives the rows the cursor must see now.
TEST_F(FindCursor, AReadAgainOfAnUnchangedLeafTakesNoPageAndSeesEveryChange) {
  cursor->SetIndexName("PorCodigo");
  const TIndexFile& file = cursor->IndexFileForFilters();
  const auto pages = [&](std::vector<std::string>& codes) {
    const int64_t before = int64_t(file.CacheHits()) + file.CacheMisses();
    codes = Codes(*cursor);
    return int64_t(file.CacheHits()) + file.CacheMisses() - before;
  };
  const std::vector<std::string> all{"A10", "A20", "B10", "B20", "C10"};
  std::vector<std::string> codes;
  pages(codes);
  EXPECT_EQ(codes, all);
  EXPECT_EQ(pages(codes), 0);
  EXPECT_EQ(codes, all);
  EXPECT_EQ(cursor->GetNextRecord(found.data()), QORVAN_EOF) << "still past the end";

  Insert(*cursor, "A05", 9);
  EXPECT_GT(pages(codes), 0);
  EXPECT_EQ(codes, (std::vector<std::string>{"A05", "A10", "A20", "B10", "B20", "C10"}));
  EXPECT_EQ(pages(codes), 0);

  const int32_t filter = cursor->AddFilter(nullptr, "Qtde > 5", nullptr, true, {}, {.CalculateCosts = true});
  cursor->ActivateFilter(filter);
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"A05", "B10", "B20", "C10"}));
  EXPECT_EQ(pages(codes), 0);
  EXPECT_EQ(codes, (std::vector<std::string>{"A05", "B10", "B20", "C10"}));
  cursor->DropFilter(filter);

  const std::vector<uint8_t> low = With(kCodigo, "A20");
  const std::vector<uint8_t> high = With(kCodigo, "B10");
  cursor->SetRange(false, low.data(), 1, high.data(), 1);
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"A20", "B10"}));
  cursor->ResetRange();
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"A05", "A10", "A20", "B10", "B20", "C10"}));
  // Backward from the end: the step before the first entry of the first leaf stays in the copy too.
  cursor->SetToEnd();
  std::vector<std::string> backward;
  while (cursor->GetPriorRecord(found.data()) == 0)
    backward.push_back(Text(*cursor, found.data(), kCodigo));
  EXPECT_EQ(backward, (std::vector<std::string>{"C10", "B20", "B10", "A20", "A10", "A05"}));
}

// A record just appended is stood on without a copy of its leaf: when its entry went in first (last),
// the start (a step past the end) knows it from the entry's rank alone, until the index changes.
TEST_F(FindCursor, AnAppendedFirstOrLastEntryIsAnEdgeWithoutAPage) {
  cursor->SetIndexName("PorCodigo");
  const TIndexFile& file = cursor->IndexFileForFilters();
  const auto pages = [&](const std::function<void()>& moves) {
    const int64_t before = int64_t(file.CacheHits()) + file.CacheMisses();
    moves();
    return int64_t(file.CacheHits()) + file.CacheMisses() - before;
  };
  const auto first = [&] {
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(found.data()), 0);
  };
  Insert(*cursor, "A05", 9);
  EXPECT_EQ(pages(first), 0);
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "A05");
  EXPECT_EQ(pages(first), 0) << "the start again";
  ASSERT_EQ(cursor->GetNextRecord(found.data()), 0);
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "A10") << "the next entry is on the leaf";

  Insert(*cursor, "Z99", 1);
  EXPECT_EQ(pages([&] { EXPECT_EQ(cursor->GetNextRecord(found.data()), QORVAN_EOF); }), 0);
  ASSERT_EQ(cursor->GetPriorRecord(found.data()), 0);
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "Z99") << "back from the end: the last record";
  ASSERT_EQ(cursor->GetPriorRecord(found.data()), 0);
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "C10");

  // Not the first: the start descends and finds the first entry.
  Insert(*cursor, "B15", 2);
  EXPECT_GT(pages(first), 0);
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "A05");

  // Another cursor's entry that sorts before it changes the index: the start sees that entry.
  Insert(*cursor, "A01", 3);
  auto other = Open();
  Insert(*other, "A00", 4);
  EXPECT_GT(pages(first), 0);
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "A00");

  // Inside a range the first entry of the index is not the range's first.
  const std::vector<uint8_t> low = With(kCodigo, "A00");
  const std::vector<uint8_t> high = With(kCodigo, "B10");
  cursor->SetRange(false, low.data(), 1, high.data(), 1);
  Insert(*cursor, "A02", 5);
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"A00", "A01", "A02", "A05", "A10", "A20", "B10"}));
  cursor->ResetRange();
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"A00", "A01", "A02", "A05", "A10", "A20", "B10", "B15",
                                                      "B20", "C10", "Z99"}));
}

// After an append the cursor stands on the new entry of whichever index it follows, one with indexes
// after it included: the steps from there reach the entry's true neighbours in that order.
TEST_F(FindCursor, AnAppendStandsOnItsEntryInTheIndexFollowed) {
  // Each index's order shown by its own field: the neighbours' names, or their quantities.
  struct Case {
    std::string index;
    std::string code, name;
    int32_t qty;
    std::string next, prior;
  };
  const std::vector<Case> cases{
      {"PorQtde", "D10", "Giz", 6, "7", "5"},
      {"PorNome", "D20", "Hino", 3, "Lapis", "Giz"},
      {"PorQtdeDesc", "D30", "Regua", 8, "7", "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const auto shown = [&] {
      return c.index == "PorNome" ? Text(*cursor, found.data(), kNome)
                                  : std::to_string(Int(*cursor, found.data(), kQtde));
    };
    cursor->SetIndexName(c.index);
    Insert(*cursor, c.code, c.qty, c.name);
    EXPECT_EQ(Current(), c.code);
    ASSERT_EQ(cursor->GetNextRecord(found.data()), 0);
    EXPECT_EQ(shown(), c.next);
    ASSERT_EQ(cursor->GetPriorRecord(found.data()), 0);
    EXPECT_EQ(Text(*cursor, found.data(), kCodigo), c.code);
    ASSERT_EQ(cursor->GetPriorRecord(found.data()), 0);
    EXPECT_EQ(shown(), c.prior);
  }
}

// Standing on the record it holds again (a start, then the step onto the first record) copies nothing
// from the data file; a change to that record through another cursor, or its deletion, is seen at once.
TEST_F(FindCursor, TheRecordHeldIsReadAgainOnlyOnceItsFileChanged) {
  cursor->SetIndexName("PorCodigo");
  const auto readFirst = [&](int64_t& reads) {
    const int64_t before = cursor->RecordsRead();
    cursor->SetToBegin();
    const uint16_t status = cursor->GetNextRecord(found.data());
    reads = cursor->RecordsRead() - before;
    return status;
  };
  int64_t reads = 0;
  ASSERT_EQ(readFirst(reads), 0);
  ASSERT_EQ(readFirst(reads), 0);
  EXPECT_EQ(reads, 0) << "the record held is the first one";
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "A10");
  EXPECT_EQ(Int(*cursor, found.data(), kQtde), 5);

  auto other = Open();
  other->SetIndexName("PorCodigo");
  std::vector<uint8_t> record(other->RecordSize());
  other->SetToBegin();
  ASSERT_EQ(other->GetNextRecord(record.data()), 0);
  ASSERT_EQ(other->GetCurrentRecord(record.data(), true), 0);
  PutInt(*other, record.data(), kQtde, 50);
  other->ModifyRecord(record.data());
  ASSERT_EQ(readFirst(reads), 0);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "A10");
  EXPECT_EQ(Int(*cursor, found.data(), kQtde), 50);
  EXPECT_EQ(Int(*cursor, cursor->CurrentRecord(), kQtde), 50);

  ASSERT_EQ(other->GetCurrentRecord(record.data(), false), 0);
  ASSERT_EQ(other->GetCurrentRecord(record.data(), true), 0);
  other->DeleteRecord(record.data());
  ASSERT_EQ(readFirst(reads), 0);
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "A20");
  ASSERT_EQ(readFirst(reads), 0);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "A20");
}

// With an index cache far smaller than the tree, a walk over every leaf in index order leaves the
// root cached: the next seek reads its leaf and nothing else.
TEST_F(FindCursor, AWalkOverTheLeavesKeepsTheRootOfASmallCache) {
  constexpr int kRecords = 600;
  for (int i = 0; i < kRecords; ++i)
    Insert(*cursor, "K" + std::to_string(1000 + i), i % 37);
  cursor.reset();
  TDataEngine& engine = DataEngine();
  struct TRestore {
    TDataEngine& engine;
    int32_t size = engine.MaxIndexBufferSize;
    ~TRestore() { engine.MaxIndexBufferSize = size; }
  } restore{engine};
  engine.MaxIndexBufferSize = 4 * (1024 + 64); // four pages of this table's index
  cursor = Open();
  const TIndexFile& file = cursor->IndexFileForFilters();
  ASSERT_EQ(file.BufferBytesCapacity(), 4 * (1024 + 64));
  ASSERT_GT(file.IOBlocksUsed(), 20) << "the tree must be far bigger than the cache";

  cursor->SetIndexName("PorCodigo");
  auto seek = [&](int i) {
    const std::string code = "K" + std::to_string(1000 + i);
    ASSERT_TRUE(cursor->Find(false, With(kCodigo, code).data(), 0, false, 0, found.data())) << code;
    EXPECT_EQ(Text(*cursor, found.data(), kCodigo), code);
  };
  seek(3);
  EXPECT_EQ(Codes(*cursor).size(), kRecords + 5u);
  for (const int i : {10, 300, 150}) {
    const int32_t misses = file.CacheMisses();
    seek(i);
    EXPECT_EQ(file.CacheMisses() - misses, 1) << "only the leaf of " << i << " was read";
  }
}

} // namespace data_cursor_find_test
} // namespace qorvan
