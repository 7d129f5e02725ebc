#include "engine/core/data_table.h"
#include "engine/expr/evaluator.h"
#include "engine/expr/exp_tree.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/cursor_filter_set.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/allocation_counter.h"
#include "tests/engine/tables/filter_table_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qorvan {
namespace cursor_filters_test {

using namespace qorvan::test;

class FilterTableTest : public ::testing::Test {
public:
  void Create(uint32_t localeID, bool keyStatistics = true) {
    UseShortLockWaits();
    InstallSharedIndexFile();
    UseShortSessionWaits(session);
    CreateItemsTable(dir.Path().string(), localeID, keyStatistics);
    directory = session.OpenDataDirectory("db", dir.Path().string() + "/");
  }

  std::unique_ptr<TDataCursor> Open() {
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName("itens");
    cursor->OpenCursor();
    return cursor;
  }

  // The codes of the visible records in the cursor's order.
  static std::vector<int32_t> Codes(TDataCursor& cursor) {
    std::vector<int32_t> codes;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
      codes.push_back(ItemCode(cursor, record.data()));
    return codes;
  }

  // The codes of the records that pass `tree` by the plain evaluator, over every record of the table.
  std::set<int32_t> Expected(TDataCursor& filtered, TExpToken& tree) {
    if (!plain) {
      plain = Open();
      plain->SetIndexPos(kPhysicalOrderPos);
    }
    TDataCursor* all = plain.get();
    std::set<int32_t> codes;
    std::vector<uint8_t> record(all->RecordSize());
    TCursorFilterSet& set = filtered.FilterSet();
    all->SetToBegin();
    while (all->GetNextRecord(record.data()) == 0) {
      EvaluateExpTokens(
          tree, record.data(), nullptr,
          [&set](TExpObject*, const uint8_t* data, TExpToken& token) {
            set.GetFilterFieldValue(data, token);
          },
          filtered.LocaleID());
      if (!tree.IsNull && GetFixed16(tree.Value()) != 0)
        codes.insert(ItemCode(*all, record.data()));
    }
    return codes;
  }

  // The names of the records shown or expected but not both, for failure messages.
  std::string Differences(const std::vector<int32_t>& shown, const std::set<int32_t>& expected) {
    std::set<int32_t> odd(shown.begin(), shown.end());
    for (int32_t code : expected)
      if (!odd.erase(code))
        odd.insert(code);
    std::string names;
    auto all = Open();
    std::vector<uint8_t> record(all->RecordSize());
    all->SetToBegin();
    while (all->GetNextRecord(record.data()) == 0 && names.size() < 300) {
      if (!odd.count(ItemCode(*all, record.data())))
        continue;
      std::vector<uint8_t> value(64, 0);
      bool blank = false;
      all->GetField(kItemName, record.data(), value.data(), blank);
      names += " [" + std::to_string(ItemCode(*all, record.data())) + ":" +
               (blank ? std::string("NULL") : std::string(reinterpret_cast<const char*>(value.data()))) + "]";
    }
    return names;
  }

  TempDir dir;
  TDataSession session;
  TDataDirectory* directory = nullptr;
  std::unique_ptr<TDataCursor> plain; // in physical order, without filters
};

// ---- Oracle: the filtered cursor shows exactly what the evaluator passes ----

struct OracleCase {
  std::string Text;
  bool CaseInsensitive = false;
};

std::vector<OracleCase> OracleConditions() {
  std::vector<OracleCase> cases{{"Qty = 3"},
                                {"Qty <> 3"},
                                {"Qty < 0"},
                                {"Qty <= 0"},
                                {"Qty > 10"},
                                {"Qty >= 10"},
                                {"Qty = NULL"},
                                {"Qty <> NULL"},
                                {"Qty >= NULL"},
                                {"Qty < NULL"},
                                {"Qty > 2.5"},
                                {"Qty = 2.5"},
                                {"Qty IS NULL"},
                                {"Qty < 100000000000"},
                                {"Code > 100"},
                                {"Code = 7"},
                                {"5 < Qty"},
                                {"Name = 'Ana'"},
                                {"Name <> 'Ana'"},
                                {"Name < 'B'"},
                                {"Name <= 'Bruno'"},
                                {"Name > 'Zé'"},
                                {"Name >= 'beto'"},
                                {"Name = NULL"},
                                {"Name < NULL"},
                                {"Name <= NULL"},
                                {"Name > NULL"},
                                {"Name >= NULL"},
                                {"Name = 'An*'"},
                                {"Name <> 'An*'"},
                                {"Name = 'a*'"},
                                {"Name = 'Ana Maria Joaquina Silva'"},
                                {"UPPER(Name) = 'ANA'"},
                                {"UPPER(Name) >= 'B'"},
                                {"LOWER(Name) = 'elia'"},
                                {"UPPER(Name) < 'C'"},
                                {"Name LIKE 'An%'"},
                                {"Name NOT LIKE 'An%'"},
                                {"Name LIKE '%a'"},
                                {"UPPER(Name) LIKE 'AN%'"},
                                {"Qty IN (1, 3, 5)"},
                                {"Qty NOT IN (1, 3, 5)"},
                                {"Name IN ('Ana', 'Bruno', 'Zé')"},
                                {"UPPER(Name) IN ('ANA', 'BETO')"},
                                {"Name NOT IN ('Ana')"},
                                {"Qty IN (2, NULL)"},
                                {"Qty BETWEEN 2 AND 6"},
                                {"Qty NOT BETWEEN 2 AND 6"},
                                {"Name BETWEEN 'A' AND 'C'"},
                                {"Name NOT BETWEEN 'B' AND 'D'"},
                                {"Qty BETWEEN 6 AND 2"},
                                {"Qty NOT BETWEEN 6 AND 2"},
                                {"Qty BETWEEN NULL AND 4"},
                                {"NOT (Qty = 3)"},
                                {"NOT (Name < 'C')"},
                                {"NOT (Qty IN (1, 2))"},
                                {"Price > 50"},
                                {"Price <= 20.5"},
                                {"1 = 1"},
                                {"1 = 0"},
                                {"TEXTSEARCH('parafuso' IN Notes)"},
                                {"TEXTSEARCH('pa* cola' IN Notes)"},
                                {"TEXTSEARCH('martelo serra' IN Notes)"},
                                {"Qty = 3 AND Price > 50"},
                                {"Qty = 3 OR Price > 50"},
                                {"Name = 'Ana' OR Qty > 15"},
                                {"Qty >= 5 AND Name < 'C' AND Price < 70"},
                                {"(Qty = 1 OR Qty = 2) AND NOT (Name = 'Ana')"},
                                {"Price > 10 AND (Qty < 3 AND Name > 'B')"},
                                {"Name LIKE 'A%' AND Qty BETWEEN 0 AND 10"},
                                {"TEXTSEARCH('cola' IN Notes) AND Qty > 4"},
                                {"TEXTSEARCH('fita' IN Notes) OR Name = 'Beto'"},
                                {"Name = 'ana'", true},
                                {"Name <> 'ANA'", true},
                                {"Name = 'an*'", true},
                                {"Name = 'élia' AND Qty > 0", true}};
  // AND and OR of indexed and unindexed legs, drawn from the leaves above.
  std::mt19937 random(11);
  const size_t leaves = cases.size();
  for (int i = 0; i < 16; ++i) {
    const OracleCase& a = cases[random() % 40];
    const OracleCase& b = cases[random() % 60];
    const OracleCase& c = cases[random() % leaves];
    if (a.CaseInsensitive || b.CaseInsensitive || c.CaseInsensitive)
      continue;
    const char* op1 = random() % 2 ? " AND " : " OR ";
    const char* op2 = random() % 2 ? " AND " : " OR ";
    cases.push_back({"(" + a.Text + ")" + op1 + "((" + b.Text + ")" + op2 + "(" + c.Text + "))"});
  }
  return cases;
}

class FilterOracleTest : public FilterTableTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(FilterOracleTest, PassingRecordsEqualThePlainEvaluatorBeforeAndAfterChanges) {
  Create(GetParam());
  // Every cursor operation reads the table's stamps under the read lock, so another process's writes
  // are seen at once.
  session.SetStrictChangeDetection(true);
  auto writer = Open();
  std::mt19937 random(GetParam() + 5);
  for (int32_t code = 1; code <= 200; ++code)
    AppendItem(*writer, RandomItem(random, code));
  int32_t ownCode = 10000;
  int32_t otherCode = 50000;
  int32_t childCode = 100000;
  ChildProcess child;
  ASSERT_EQ(child.Call("items_open " + dir.Path().string() + "/"), "ok");
  auto check = [&](TDataCursor& cursor, TFilter& filter, const std::string& text, const char* phase) {
    const std::set<int32_t> expected = Expected(cursor, *filter.FilterTokens());
    // The count comes from the sets alone (rebuilt when the cursor detects a change), before
    // navigation looks at the records.
    cursor.SetToEnd();
    EXPECT_EQ(cursor.RecordCount(), static_cast<int32_t>(expected.size()))
        << text << " (" << phase << "): count";
    const std::vector<int32_t> shown = Codes(cursor);
    EXPECT_EQ(std::set<int32_t>(shown.begin(), shown.end()), expected)
        << text << " (" << phase << ")" << Differences(shown, expected);
    EXPECT_EQ(shown.size(), expected.size()) << text << " (" << phase << "): no record twice";

    EXPECT_EQ(cursor.RecordCount(), static_cast<int32_t>(expected.size())) << text << " (" << phase << ")";
  };
  uint32_t seed = 100;
  for (const OracleCase& condition : OracleConditions()) {
    auto cursor = Open();
    cursor->SetIndexName(seed % 2 ? "ByName" : "ByQtyDesc");
    const int32_t handle =
        cursor->AddFilter(nullptr, condition.Text, nullptr, true, {},
                          {.CalculateCosts = true, .CaseInsensitive = condition.CaseInsensitive});
    cursor->ActivateFilter(handle);
    TFilter& filter = cursor->FindFilter(handle);
    check(*cursor, filter, condition.Text, "built");
    std::mt19937 own(seed++);
    ChangeItems(*cursor, own, 4, ownCode);
    check(*cursor, filter, condition.Text, "after its own changes");
    std::mt19937 other(seed++);
    ChangeItems(*writer, other, 4, otherCode);
    check(*cursor, filter, condition.Text, "after another cursor's changes");
    ASSERT_EQ(child.Call("items_change " + std::to_string(seed++) + " 4 " + std::to_string(childCode)), "ok");
    childCode += 4;
    check(*cursor, filter, condition.Text, "after another process's changes");
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, FilterOracleTest, ::testing::Values(0u, 1046u));

} // namespace cursor_filters_test
} // namespace qorvan

namespace qorvan {
namespace cursor_filters_test {

using namespace qorvan::test;

// 1,000 records: Code 1..1000, Qty = Code mod 10, Name "N" + Code mod 50, Price = Code, Notes one of
// four words by Code mod 4; locale 0.
class FilterRatingTest : public FilterTableTest {
public:
  void Fill(bool keyStatistics = true, int32_t records = 1000) {
    Create(0, keyStatistics);
    auto writer = Open();
    static const char* const words[] = {"alfa", "beta", "gama", "delta"};
    for (int32_t code = 1; code <= records; ++code) {
      ItemRow row;
      row.Code = code;
      row.Qty = code % 10;
      row.Name = "N" + std::to_string(code % 50);
      row.Price = code;
      row.Notes = words[code % 4];
      AppendItem(*writer, row);
    }
    recordSize = writer->DataTable()->DataFile().IOBlockSize();
  }

  int64_t recordSize = 0;
};

TEST_F(FilterRatingTest, LevelCountAndCostPerCondition) {
  Fill();
  const int64_t r = recordSize;
  struct Case {
    std::string Text;
    TOptimizeLevel Level;
    int32_t Count;
    int64_t Cost;
  };
  // Index ranges cost KeySize x keys plus 40 % (30 % on a compressed index): Qty keys take 9 bytes, Code
  // keys 5, Name keys 22. UPPER against a plain text is no case-insensitive pair.
  const std::vector<Case> cases{
      {"Qty = 3", olFull, 100, 1260},
      {"Qty > 7", olFull, 200, 2520},
      {"Qty <> 3", olFull, 900, 11340},
      {"Code <= 10", olFull, 10, 70},
      {"Name = 'N7'", olFull, 20, 616},
      {"UPPER(Name) = UPPER('n7')", olFull, 20, 572},
      {"UPPER(Name) = 'N7'", olNone, 1000, 1000 * r},
      {"Name = 'N1*'", olFull, 220, 6776},
      {"Name <> 'N1*'", olPartial, 780, 24024 + 780 * r},
      {"Qty IN (1, 2)", olFull, 200, 2520},
      {"Qty BETWEEN 2 AND 4", olFull, 500, 6300},
      {"TEXTSEARCH('beta' IN Notes)", olFull, 0, 0}, // the full-text index keeps no key statistics
      {"Price > 500", olNone, 1000, 1000 * r},
      {"NOT (Qty = 3)", olPartial, 100, 1260 + 100 * r},
      {"Qty = 3 AND Price > 500", olPartial, 100, 1260 + 100 * r},
      {"Qty = 3 OR Price > 500", olNone, 1000, 1000 * r},
      {"Qty = 3 OR Code <= 10", olFull, 110, 1330},
      {"1 = 1", olFull, 1000, 1000 * r},
  };
  auto cursor = Open();
  for (const Case& c : cases) {
    const int32_t handle = cursor->AddFilter(nullptr, c.Text, nullptr, true, {}, {.CalculateCosts = true});
    const TExpToken& root = *cursor->FindFilter(handle).FilterTokens();
    EXPECT_EQ(root.OptimizeLevel, c.Level) << c.Text;
    EXPECT_EQ(root.OptimizeCount, c.Count) << c.Text;
    EXPECT_EQ(root.OptimizeCost, c.Cost) << c.Text;
    EXPECT_EQ(cursor->FindFilter(handle).OptimizeLevel, c.Level) << c.Text;
    cursor->DropFilter(handle);
  }
}

TEST_F(FilterRatingTest, AndDemotesTheDearerScanToTheCheaperSidesRecords) {
  Fill();
  auto cursor = Open();
  const int32_t handle =
      cursor->AddFilter(nullptr, "Qty = 3 AND Price > 500", nullptr, true, {}, {.CalculateCosts = true});
  const TExpToken& root = *cursor->FindFilter(handle).FilterTokens();
  const TExpToken& scan = *root.RightExpToken();
  EXPECT_EQ(ExpTokensAsString(&scan), "Price > 500");
  EXPECT_EQ(scan.OptimizeLevel, olNone);
  EXPECT_EQ(scan.OptimizeCount, 100);
  EXPECT_EQ(scan.OptimizeCost, 100 * recordSize);
  // Without costs only the level table speaks.
  const int32_t plain = cursor->AddFilter(nullptr, "Qty = 3 AND Price > 500", nullptr, true, {});
  EXPECT_EQ(cursor->FindFilter(plain).OptimizeLevel, olPartial);
  EXPECT_EQ(cursor->FilterOptimizeLevel(), olPartial);
}

TEST_F(FilterRatingTest, WithoutKeyStatisticsCountsAreZero) {
  Fill(false, 100);
  auto cursor = Open();
  const int32_t handle = cursor->AddFilter(nullptr, "Qty = 3", nullptr, true, {}, {.CalculateCosts = true});
  const TExpToken& root = *cursor->FindFilter(handle).FilterTokens();
  EXPECT_EQ(root.OptimizeLevel, olFull);
  EXPECT_EQ(root.OptimizeCount, 0);
  EXPECT_EQ(root.OptimizeCost, 0);
  cursor->ActivateFilter(handle);
  EXPECT_EQ(cursor->RecordCount(), 10) << "the set itself still comes from the keys";
}

TEST_F(FilterRatingTest, RatingsFollowTheIndexesAndRecordsAsTheyAreNow) {
  // A cursor keeps the index views its ratings used for the next rating: one kept for an index that
  // was dropped, replaced at the same position or grown since must not answer for what is there now.
  Fill();
  auto cursor = std::make_unique<TDataCursor>(*directory);
  cursor->SetTableName("itens");
  cursor->SetExclusive(true);
  cursor->OpenCursor();
  const auto rate = [&](const std::string& text, TOptimizeLevel& level) {
    const int32_t handle = cursor->AddFilter(nullptr, text, nullptr, true, {}, {.CalculateCosts = true});
    level = cursor->FindFilter(handle).OptimizeLevel;
    const int32_t count = cursor->FindFilter(handle).FilterTokens()->OptimizeCount;
    cursor->ActivateFilter(handle);
    const int32_t records = cursor->RecordCount();
    cursor->DropFilter(handle);
    return std::to_string(count) + " keys, " + std::to_string(records) + " records";
  };
  TOptimizeLevel level = olNone;
  EXPECT_EQ(rate("Qty = 3", level), "100 keys, 100 records");
  EXPECT_EQ(level, olFull);
  for (int32_t code = 1001; code <= 1005; ++code) {
    ItemRow row;
    row.Code = code;
    row.Qty = 3;
    row.Price = 5;
    AppendItem(*cursor, row);
  }
  EXPECT_EQ(rate("Qty = 3", level), "105 keys, 105 records");
  cursor->DeleteIndex("ByQtyDesc");
  EXPECT_EQ(rate("Qty = 3", level), "1005 keys, 105 records");
  EXPECT_EQ(level, olNone);
  TIndexDefinition byPrice;
  byPrice.IndexName = "ByPrice";
  byPrice.IndexNameLength = static_cast<uint8_t>(byPrice.IndexName.size());
  byPrice.KeyFields[0] = 4;
  cursor->AddSecondaryIndex(byPrice);
  EXPECT_EQ(rate("Price <= 10", level), "15 keys, 15 records");
  EXPECT_EQ(level, olFull);
  EXPECT_EQ(rate("Qty = 3", level), "1005 keys, 105 records");
  EXPECT_EQ(level, olNone);
}

TEST_F(FilterRatingTest, RewriteMovesTheCheapestConditionUpAndLeft) {
  Fill();
  auto cursor = Open();
  struct Case {
    std::string Text;
    std::string Rewritten;
  };
  const std::vector<Case> cases{
      {"Price > 500 AND (Name = 'N7' AND Qty = 3)", "Name = 'N7' AND Qty = 3 AND Price > 500"},
      {"Price > 500 AND Qty = 3", "Qty = 3 AND Price > 500"},
      {"(Price > 500 AND Qty > 7) AND Code <= 10", "Code <= 10 AND Qty > 7 AND Price > 500"},
      {"Qty = 3 OR Price > 500", "Qty = 3 OR Price > 500"},
  };
  for (const Case& c : cases) {
    const int32_t handle = cursor->AddFilter(nullptr, c.Text, nullptr, true, {}, {.CalculateCosts = true});
    TFilter& filter = cursor->FindFilter(handle);
    EXPECT_EQ(ExpTokensAsString(filter.FilterTokens()), c.Rewritten) << c.Text;
    EXPECT_EQ(filter.Rewritten, c.Text != c.Rewritten) << c.Text;
    // Reordering keeps the meaning.
    cursor->ActivateFilter(handle);
    EXPECT_EQ(cursor->RecordCount(), static_cast<int32_t>(Expected(*cursor, *filter.FilterTokens()).size()))
        << c.Text;
    cursor->DropFilter(handle);
  }
}

TEST_F(FilterRatingTest, RecordReadsFollowWhatTheIndexesCannotAnswer) {
  Fill();
  auto cursor = Open();
  cursor->SetIndexPos(kPhysicalOrderPos);
  auto readsOf = [&](const std::string& text) {
    const int32_t handle = cursor->AddFilter(nullptr, text, nullptr, true, {}, {.CalculateCosts = true});
    const int64_t before = cursor->RecordsRead();
    cursor->ActivateFilter(handle);
    const int64_t reads = cursor->RecordsRead() - before;
    const int32_t count = cursor->RecordCount();
    cursor->DropFilter(handle);
    return std::make_pair(reads, count);
  };
  // Repositioning after the activation reads the record the cursor lands on.
  const auto full = readsOf("Qty = 3 AND Code > 500");
  EXPECT_EQ(full.second, 50);
  EXPECT_EQ(full.first, 1) << "the count itself reads no record";
  const auto partial = readsOf("Qty = 3 AND Price > 500");
  EXPECT_EQ(partial.second, 50);
  EXPECT_EQ(partial.first, 100 + 1) << "only the records the indexed leg passed";
  const auto scan = readsOf("Qty = 3 OR Price > 500");
  EXPECT_EQ(scan.second, 550);
  EXPECT_GE(scan.first, 1000) << "OR with an unindexed leg reads every record";
}

TEST_F(FilterRatingTest, KeyedReadsGiveTheFewRecordsOfOneIndexedComparisonOrRefuse) {
  Fill(true, 60);
  auto cursor = Open();
  struct Case {
    std::string Text;
    uint8_t IndexPos;
    size_t Limit;
    bool Answered;
    std::vector<int32_t> Codes; // in record order
  } cases[] = {
      {"Code = 17", kPhysicalOrderPos, 8, true, {17}},
      {"Code = 999", kPhysicalOrderPos, 8, true, {}},
      {"Name = 'N7'", kPhysicalOrderPos, 8, true, {7, 57}},
      {"Qty = 3", kPhysicalOrderPos, 8, true, {3, 13, 23, 33, 43, 53}},
      {"Qty = 3", kPhysicalOrderPos, 5, false, {}},
      // An index order meets a single record only.
      {"Code = 17", 3, 8, true, {17}},
      {"Name = 'N7'", 3, 8, false, {}},
      // What no index answers exactly, or more than one comparison.
      {"Price = 5", kPhysicalOrderPos, 8, false, {}},
      {"Code = 17 OR Code = 18", kPhysicalOrderPos, 8, false, {}},
      {"Qty > 3", kPhysicalOrderPos, 100, true, {}},
  };
  // The last case: every record with a quantity above 3, by the plain evaluator's count.
  for (int32_t code = 1; code <= 60; ++code)
    if (code % 10 > 3)
      cases[9].Codes.push_back(code);
  std::vector<uint8_t> records;
  // A filter of the case's text, its records read and it dropped: the records given are the only ones
  // read, and no set is built for them.
  const auto readKeyed = [&](const Case& c) {
    cursor->SetIndexPos(c.IndexPos);
    const int32_t handle = cursor->AddFilter(nullptr, c.Text, nullptr, true, {}, {.CalculateCosts = true});
    const int64_t before = cursor->RecordsRead();
    const int64_t sets = cursor->FilterSetsBuilt();
    size_t count = 99;
    EXPECT_EQ(cursor->ReadKeyedFilterRecords(cursor->FindFilter(handle), c.Limit, records, count), c.Answered)
        << c.Text;
    EXPECT_EQ(cursor->FilterSetsBuilt(), sets) << c.Text;
    std::vector<int32_t> codes;
    for (size_t i = 0; i < count; ++i)
      codes.push_back(ItemCode(*cursor, records.data() + i * cursor->RecordSize()));
    EXPECT_EQ(codes, c.Codes) << c.Text;
    EXPECT_EQ(cursor->RecordsRead() - before, static_cast<int64_t>(c.Codes.size())) << c.Text;
    cursor->DropFilter(handle);
  };
  for (const Case& c : cases) {
    readKeyed(c);
    EXPECT_EQ(cursor->FilterSetsBuilt(), 0) << c.Text;
  }
  // Another active filter keeps, by its set, the records it passes: only those are read. An active
  // callback filter is asked anew at every read, so its set cannot judge: the cursor refuses.
  const int32_t other = cursor->AddFilter(nullptr, "Qty = 7", nullptr, true, {}, {.CalculateCosts = true});
  cursor->ActivateFilter(other);
  const Case withOther[] = {{"Code = 17", kPhysicalOrderPos, 8, true, {17}},
                            {"Code = 18", kPhysicalOrderPos, 8, true, {}},
                            {"Name = 'N7'", kPhysicalOrderPos, 8, true, {7, 57}},
                            {"Qty = 3", kPhysicalOrderPos, 8, true, {}}};
  for (const Case& c : withOther)
    readKeyed(c);
  const pFilterFunction all = [](TClientData*, TDataCursor&, uint16_t, const uint8_t*, int32_t) {
    return true;
  };
  cursor->ActivateFilter(cursor->AddFilter(nullptr, "", nullptr, true, all, {}));
  const int32_t handle = cursor->AddFilter(nullptr, "Code = 17", nullptr, true, {}, {.CalculateCosts = true});
  size_t count = 99;
  EXPECT_FALSE(cursor->ReadKeyedFilterRecords(cursor->FindFilter(handle), 8, records, count));
  EXPECT_EQ(count, 0u);
}

} // namespace cursor_filters_test
} // namespace qorvan

namespace qorvan {
namespace cursor_filters_test {

using namespace qorvan::test;

std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQORVANEngineError& error) {
    return error.what();
  }
  return "no error";
}

TEST_F(FilterRatingTest, FilterListLimitsAndErrors) {
  Fill(true, 20);
  auto cursor = Open();
  std::vector<int32_t> handles;
  for (int i = 0; i < 64; ++i)
    handles.push_back(cursor->AddFilter(nullptr, "Qty > " + std::to_string(i), nullptr, true, {}));
  auto add = [&](const std::string& text) { return cursor->AddFilter(nullptr, text, nullptr, true, {}); };
  EXPECT_EQ(ErrorText([&] { add("Qty = 1"); }),
            "QORVAN Engine Error # 9482 Too many filters defined for the table 'itens'");
  cursor->DropFilter(handles[10]);
  EXPECT_NO_THROW(add("Qty = 1")) << "a dropped filter makes room";
  cursor->DropFilter(0);
  EXPECT_EQ(cursor->FilterSet().List().size(), 0u);

  struct Case {
    std::string Text;
    std::string Error;
  };
  const std::vector<Case> cases{
      {"Name", "QORVAN Engine Error # 10051 Filter error for the table 'itens' - filter expression must be a "
               "boolean expression at line 1, column 1"},
      {"Qty = ",
       "QORVAN Engine Error # 10051 Filter error for the table 'itens' - Missing expression in filter "
       "expression at line 1, column 7"},
      {"Nada = 1",
       "QORVAN Engine Error # 10051 Filter error for the table 'itens' - Expected column name but "
       "instead found Nada in filter expression at line 1, column 1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorText([&] { add(c.Text); }), c.Error) << c.Text;
  EXPECT_EQ(
      ErrorText([&] { cursor->AddFilter(nullptr, "", nullptr, true, {}); }),
      "QORVAN Engine Error # 10051 Filter error for the table 'itens' - invalid filter specified at line 0, "
      "column 0");
  EXPECT_EQ(cursor->FilterSet().List().size(), 0u) << "a failed add leaves no filter behind";
  EXPECT_EQ(ErrorText([&] { cursor->ActivateFilter(77); }),
            "QORVAN Engine Error # 10050 Invalid filter handle specified for the table 'itens'");
}

TEST_F(FilterRatingTest, CallbackFiltersOrderingAndActivation) {
  Fill(true, 100);
  auto cursor = Open();
  int calls = 0;
  const pFilterFunction even = [&calls](TClientData*, TDataCursor& c, uint16_t, const uint8_t* record,
                                        int32_t) {
    ++calls;
    return ItemCode(c, record) % 2 == 0;
  };
  const int32_t qty = cursor->AddFilter(nullptr, "Qty = 4", nullptr, true, {}, {.CalculateCosts = true});
  const int32_t callback =
      cursor->AddFilter(nullptr, "", nullptr, true, even, {.UseExisting = true, .CalculateCosts = true});
  const int32_t code = cursor->AddFilter(nullptr, "Code <= 50", nullptr, true, {}, {.CalculateCosts = true});
  const std::vector<TFilter*>& list = cursor->FilterSet().List();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], &cursor->FindFilter(qty));
  EXPECT_EQ(list[1], &cursor->FindFilter(code)) << "filters without UseExisting stay before those with it";
  EXPECT_EQ(list[2], &cursor->FindFilter(callback));
  EXPECT_EQ(cursor->FindFilter(callback).OptimizeLevel, olNone) << "a callback filter is never optimised";
  EXPECT_EQ(cursor->FilterOptimizeLevel(), olPartial) << "full AND full AND none, in list order";

  cursor->ActivateFilter(0);
  EXPECT_EQ(Codes(*cursor), (std::vector<int32_t>{4, 14, 24, 34, 44}));
  EXPECT_TRUE(cursor->HasActiveCallbackFilter());
  calls = 0;
  cursor->ActivateFilter(callback);
  EXPECT_EQ(calls, 5 + 1) << "UseExisting asks only about the records the filters before it passed (and "
                             "the record the cursor lands on is checked once more)";
  EXPECT_GE(cursor->FilterExecutionTime(), 0.0);

  cursor->DeactivateFilter(qty);
  EXPECT_EQ(cursor->RecordCount(), 25);
  cursor->DeactivateFilter(0);
  EXPECT_FALSE(cursor->HasActiveCallbackFilter());
  EXPECT_EQ(cursor->RecordCount(), 100);
  cursor->DropFilter(0);
  EXPECT_EQ(ErrorText([&] { cursor->FindFilter(qty); }),
            "QORVAN Engine Error # 10050 Invalid filter handle specified for the table 'itens'");
}

TEST_F(FilterRatingTest, SparseKeyListAtItsThresholdAndOneRecordAbove) {
  Fill();
  auto cursor = Open();
  cursor->SetIndexName("ByName");
  // 1,000 record slots and a threshold of 1 %: 10 passing records build the list, 11 do not.
  const int32_t at = cursor->AddFilter(nullptr, "Code <= 10", nullptr, true, {}, {.CalculateCosts = true});
  cursor->ActivateFilter(at);
  EXPECT_EQ(cursor->FilterSet().SparseKeys().size(), 10u);
  EXPECT_EQ(Codes(*cursor), (std::vector<int32_t>{1, 10, 2, 3, 4, 5, 6, 7, 8, 9}))
      << "N1, N10, N2 ... in name order";
  // A record the cursor changes moves in the list; one it deletes leaves it.
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  ItemRow row;
  row.Code = 1;
  row.Name = "Z";
  row.Qty = 1;
  PutItem(*cursor, record.data(), row);
  cursor->ModifyRecord(record.data());
  EXPECT_EQ(cursor->FilterSet().SparseKeys().size(), 10u);
  EXPECT_EQ(Codes(*cursor), (std::vector<int32_t>{10, 2, 3, 4, 5, 6, 7, 8, 9, 1}));
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  cursor->DeleteRecord(record.data());
  EXPECT_EQ(cursor->FilterSet().SparseKeys().size(), 9u);
  EXPECT_EQ(Codes(*cursor), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 1}));
  cursor->DropFilter(at);

  const int32_t above = cursor->AddFilter(nullptr, "Code <= 12", nullptr, true, {}, {.CalculateCosts = true});
  cursor->ActivateFilter(above);
  EXPECT_EQ(cursor->RecordCount(), 11);
  EXPECT_TRUE(cursor->FilterSet().SparseKeys().empty());
}

// A filter that lets one record in 200 through builds a key list for the index (passing keys N1 .. N5
// are codes 1 .. 5), which the cursor need not read while its steps are short. Activated while the
// cursor stands on a record, the filter lands it on the next passing key, reading at most the record it
// lands on; seeks and steps find what they find when the list was read before the cursor moved.
TEST_F(FilterRatingTest, ASparseFilterReadsOnlyTheRecordsTheCursorLandsOn) {
  Fill();
  struct Case {
    int32_t StandOn; // code of the record the cursor stands on before the filter
    int32_t Lands;
    std::vector<int32_t> Next, Prior; // what the steps from there return, one way or the other
  };
  // Name order: N0, N1, N10 .. N19, N2, N20 ..; a record that no longer passes leaves the cursor on
  // its successor, which the next step returns.
  const Case cases[] = {{52, 3, {3, 4, 5}, {2, 1}},
                        {2, 2, {3, 4, 5}, {1}},
                        {50, 1, {1, 2, 3, 4, 5}, {}},
                        {99, 5, {5}, {4, 3, 2, 1}},
                        {6, 5, {}, {4, 3, 2, 1}}};
  const auto landed = [this](int32_t standOn, bool listFirst, int64_t& reads) {
    auto cursor = Open();
    cursor->SetIndexName("ByName");
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0 && ItemCode(*cursor, record.data()) != standOn) {
    }
    const int64_t before = cursor->RecordsRead();
    const int32_t handle =
        cursor->AddFilter(nullptr, "Code <= 5", nullptr, true, {}, {.CalculateCosts = true});
    if (listFirst) {
      cursor->ActivateFilter(handle, false);
      EXPECT_EQ(cursor->FilterSet().SparseKeys().size(), 5u);
      cursor->RepositionCurrentRecord();
    } else {
      cursor->ActivateFilter(handle);
    }
    EXPECT_EQ(cursor->RecordCount(), 5);
    reads = cursor->RecordsRead() - before;
    return cursor;
  };
  const auto steps = [](TDataCursor& cursor, bool forward) {
    std::vector<int32_t> codes;
    std::vector<uint8_t> record(cursor.RecordSize());
    while ((forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data())) == 0)
      codes.push_back(ItemCode(cursor, record.data()));
    return codes;
  };
  for (const Case& c : cases) {
    for (const bool listFirst : {false, true}) {
      const std::string context =
          "on " + std::to_string(c.StandOn) + (listFirst ? ", list read first" : ", list unread");
      int64_t reads = 0;
      auto cursor = landed(c.StandOn, listFirst, reads);
      // The record the cursor stood on is read again only when it lands on another one.
      EXPECT_EQ(reads, (listFirst ? 5 : 0) + (c.Lands != c.StandOn ? 1 : 0)) << context;
      std::vector<uint8_t> record(cursor->RecordSize());
      ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0) << context;
      EXPECT_EQ(ItemCode(*cursor, record.data()), c.Lands) << context;
      EXPECT_EQ(steps(*cursor, true), c.Next) << context;
      cursor = landed(c.StandOn, listFirst, reads);
      EXPECT_EQ(steps(*cursor, false), c.Prior) << context;
      if (listFirst)
        continue;
      // The list read after the landing: the first step through it looks up the cursor's slot.
      for (const bool forward : {true, false}) {
        cursor = landed(c.StandOn, false, reads);
        EXPECT_EQ(cursor->FilterSet().SparseKeys().size(), 5u);
        EXPECT_EQ(steps(*cursor, forward), forward ? c.Next : c.Prior) << context << ", list read after";
      }
    }
  }
  // Walks from either end read each passing record at most once, and the list only when it was asked
  // for; past the end, the walk back returns every record.
  using Codes = std::vector<int32_t>;
  for (const bool forward : {true, false}) {
    int64_t readsWithoutList = 0;
    for (const bool listFirst : {false, true}) {
      const std::string context =
          std::string(forward ? "forward" : "backward") + (listFirst ? ", list read first" : ", list unread");
      auto cursor = Open();
      cursor->SetIndexName("ByName");
      const int64_t before = cursor->RecordsRead();
      cursor->ActivateFilter(
          cursor->AddFilter(nullptr, "Code <= 5", nullptr, true, {}, {.CalculateCosts = true}));
      if (listFirst) {
        EXPECT_EQ(cursor->FilterSet().SparseKeys().size(), 5u);
      }
      if (forward)
        cursor->SetToBegin();
      else
        cursor->SetToEnd();
      const Codes there = forward ? Codes{1, 2, 3, 4, 5} : Codes{5, 4, 3, 2, 1};
      EXPECT_EQ(steps(*cursor, forward), there) << context;
      const int64_t reads = cursor->RecordsRead() - before;
      if (listFirst) {
        EXPECT_EQ(reads, readsWithoutList + 5) << context;
      } else {
        EXPECT_LE(reads, 5) << context;
        readsWithoutList = reads;
      }
      EXPECT_EQ(steps(*cursor, !forward), Codes(there.rbegin(), there.rend())) << context << ", back again";
    }
  }
}

TEST_F(FilterRatingTest, DroppingAFilterInPhysicalOrderReadsOnlyTheRecordsWrittenSinceTheSetWasBuilt) {
  Fill(true, 200);
  auto cursor = Open();
  cursor->SetIndexPos(kPhysicalOrderPos);
  // Returns the records read by the drop and the codes shown afterwards.
  const auto dropped = [&] {
    const int32_t handle = cursor->AddFilter(nullptr, "Qty = 3", nullptr, true, {}, {.CalculateCosts = true});
    cursor->ActivateFilter(handle);
    EXPECT_EQ(cursor->RecordCount(),
              static_cast<int32_t>(Expected(*cursor, *cursor->FindFilter(handle).FilterTokens()).size()));
    const int64_t before = cursor->RecordsRead();
    cursor->DropFilter(handle);
    const int64_t reads = cursor->RecordsRead() - before;
    return std::make_pair(reads, Codes(*cursor));
  };
  std::vector<int32_t> all(200);
  for (int32_t code = 1; code <= 200; ++code)
    all[code - 1] = code;
  const auto full = dropped();
  EXPECT_LE(full.first, 1) << "only the record the cursor lands on";
  EXPECT_EQ(full.second, all);
  EXPECT_EQ(cursor->RecordCount(), 200);

  // Record 5 deleted: its slot stays used; the set kept from before the filter leaves it out by
  // rereading that one slot, not the table.
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->SetToBegin();
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  ASSERT_EQ(ItemCode(*cursor, record.data()), 5);
  cursor->DeleteRecord(record.data());
  const auto afterDelete = dropped();
  EXPECT_LE(afterDelete.first, 3);
  all.erase(all.begin() + 4);
  EXPECT_EQ(afterDelete.second, all);
  EXPECT_EQ(cursor->RecordCount(), 199);
}

TEST_F(FilterRatingTest, PhysicalOrderFollowsOtherCursorsWritesByRereadingOnlyThoseRecords) {
  Fill(true, 200);
  auto reader = Open();
  reader->SetIndexPos(kPhysicalOrderPos);
  auto writer = Open();
  writer->SetIndexPos(kPhysicalOrderPos);
  const auto deleteCode = [&](int32_t code) {
    ASSERT_TRUE(DeleteItemByCode(*writer, code)) << "no record " << code;
  };
  const auto append = [&](int32_t code) {
    ItemRow row;
    row.Code = code;
    row.Qty = 1;
    row.Name = "novo";
    AppendItem(*writer, row);
  };
  // The reader's set is built once with a deleted slot in the table (a full read).
  deleteCode(5);
  std::vector<int32_t> expected = Codes(*reader);
  ASSERT_EQ(expected.size(), 199u);

  // Each step is written by the other cursor; the reader then refreshes, drops a filter and counts.
  struct Step {
    const char* What;
    std::function<void()> Write;
    std::function<void()> Expect;
    int64_t MaxReads;
  };
  const Step steps[] = {
      {"append into the freed slot", [&] { append(201); },
       [&] { expected.insert(expected.begin() + 4, 201); }, 8},
      {"append past the end", [&] { append(202); }, [&] { expected.push_back(202); }, 8},
      {"delete", [&] { deleteCode(10); },
       [&] { expected.erase(std::find(expected.begin(), expected.end(), 10)); }, 8},
      {"append rolled back",
       [&] {
         directory->StartTransaction();
         append(203);
         directory->RollbackTransaction();
       },
       // The undone writes are not followed one by one: the set is read again.
       [] {}, std::numeric_limits<int64_t>::max()},
  };
  for (const Step& step : steps) {
    step.Write();
    step.Expect();
    const int64_t before = reader->RecordsRead();
    const int32_t handle = reader->AddFilter(nullptr, "Qty = 3", nullptr, true, {}, {.CalculateCosts = true});
    reader->ActivateFilter(handle);
    reader->DropFilter(handle);
    EXPECT_EQ(reader->RecordCount(), static_cast<int32_t>(expected.size())) << step.What;
    EXPECT_LE(reader->RecordsRead() - before, step.MaxReads)
        << step.What << ": only the written records are reread";
    EXPECT_EQ(Codes(*reader), expected) << step.What;
  }
}

// Another cursor's write makes a filtered cursor rebuild its sets, except a set read from index keys
// alone while no key and no record slot changed: that one would come out the same.
TEST_F(FilterRatingTest, AnotherCursorsWriteRebuildsOnlyTheSetsItCanChange) {
  Fill(true, 200);
  auto writer = Open();
  writer->SetIndexPos(kPhysicalOrderPos);
  const auto change = [&](int32_t code, int field, const uint8_t* value) {
    std::vector<uint8_t> record(writer->RecordSize());
    writer->SetToBegin();
    while (writer->GetNextRecord(record.data()) == 0)
      if (ItemCode(*writer, record.data()) == code) {
        ASSERT_EQ(writer->GetCurrentRecord(record.data(), true), 0);
        writer->PutField(field, record.data(), value);
        writer->ModifyRecord(record.data());
        return;
      }
    FAIL() << "no record " << code;
  };
  uint8_t qty[4], price[8];
  PutInt32(qty, 777);
  const double dear = 9999.0;
  std::memcpy(price, &dear, 8);
  struct Step {
    const char* What;
    std::function<void()> Write;
    bool KeyOrSlotChanged;
  };
  const Step steps[] = {
      {"a column no index holds", [&] { change(3, kItemPrice, price); }, false},
      {"a column of another index", [&] { change(3, kItemQty, qty); }, true},
      {"the key of the filter's index", [&] { change(4, kItemName, reinterpret_cast<const uint8_t*>("N3")); },
       true},
      {"a column no index holds again", [&] { change(53, kItemPrice, price); }, false},
      {"an append",
       [&] { AppendItem(*writer, {.Code = 201, .Name = "N3", .Qty = {}, .Price = 5000.0, .Notes = {}}); },
       true},
      {"a delete", [&] { ASSERT_TRUE(DeleteItemByCode(*writer, 103)); }, true},
  };
  // Name is answered by its index exactly; Price by reading the records.
  struct Reader {
    const char* Filter;
    bool KeysOnly;
    std::unique_ptr<TDataCursor> Cursor;
    TExpToken* Tree = nullptr;
  };
  Reader readers[] = {{"Name = 'N3'", true, Open()}, {"Price > 1000", false, Open()}};
  for (Reader& reader : readers) {
    const int32_t handle =
        reader.Cursor->AddFilter(nullptr, reader.Filter, nullptr, true, {}, {.CalculateCosts = true});
    reader.Cursor->ActivateFilter(handle);
    reader.Tree = reader.Cursor->FindFilter(handle).FilterTokens();
    ASSERT_EQ(reader.Cursor->FindFilter(handle).OptimizeLevel, reader.KeysOnly ? olFull : olNone);
  }
  // Index blocks read into the cache count as changed content: a set built while its blocks came in
  // is built once more after the next change. Two changes later every block is in the cache.
  for (int32_t code : {7, 8}) {
    change(code, kItemPrice, price);
    for (Reader& reader : readers)
      Codes(*reader.Cursor);
  }
  for (const Step& step : steps) {
    int64_t built[2];
    for (int i = 0; i < 2; ++i)
      built[i] = readers[i].Cursor->FilterSetsBuilt();
    step.Write();
    for (int i = 0; i < 2; ++i) {
      TDataCursor& cursor = *readers[i].Cursor;
      const std::vector<int32_t> shown = Codes(cursor);
      EXPECT_EQ(std::set<int32_t>(shown.begin(), shown.end()), Expected(cursor, *readers[i].Tree))
          << readers[i].Filter << ", " << step.What;
      EXPECT_EQ(cursor.FilterSetsBuilt() - built[i], readers[i].KeysOnly && !step.KeyOrSlotChanged ? 0 : 1)
          << readers[i].Filter << ", " << step.What;
    }
  }
}

// A cursor walking a sparse set in physical order, which it has walked before, follows every change
// made between two of its steps: by another cursor ahead of it, or by itself where it stands.
TEST_F(FilterRatingTest, AWalkThroughASparseSetFollowsChangesMadeBetweenItsSteps) {
  Fill(true, 1000);
  auto reader = Open();
  reader->SetIndexPos(kPhysicalOrderPos);
  reader->ActivateFilter(
      reader->AddFilter(nullptr, "Name = 'N3'", nullptr, true, {}, {.CalculateCosts = true}));
  auto writer = Open();
  writer->SetIndexPos(kPhysicalOrderPos);
  std::vector<uint8_t> record(reader->RecordSize());
  const auto rename = [&record](TDataCursor& cursor, const char* name) {
    ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
    cursor.PutField(kItemName, record.data(), reinterpret_cast<const uint8_t*>(name));
    cursor.ModifyRecord(record.data());
  };
  const auto renameByWriter = [&](int32_t code, const char* name) {
    writer->SetToBegin();
    while (writer->GetNextRecord(record.data()) == 0)
      if (ItemCode(*writer, record.data()) == code)
        return rename(*writer, name);
    FAIL() << "no record " << code;
  };
  // The codes of the records named N3, in physical order, after (before) the record numbered `from`.
  const auto matching = [&](int32_t from, bool after) {
    auto plainCursor = Open();
    plainCursor->SetIndexPos(kPhysicalOrderPos);
    std::vector<int32_t> codes;
    std::vector<uint8_t> row(plainCursor->RecordSize()), name(64);
    while (plainCursor->GetNextRecord(row.data()) == 0) {
      bool blank = false;
      plainCursor->GetField(kItemName, row.data(), name.data(), blank);
      const int32_t number = plainCursor->PhysicalRecordNumber();
      if (!blank && std::string(reinterpret_cast<const char*>(name.data())) == "N3" &&
          (after ? number > from : number < from))
        codes.push_back(ItemCode(*plainCursor, row.data()));
    }
    return codes;
  };
  struct Step {
    const char* What;
    int Steps; // records read before the change
    std::function<void()> Change;
    // A cursor that takes its own record out of its set stands on the next one: its walk goes on from
    // there, so the rest is checked from the start.
    bool FromStart;
  };
  const Step steps[] = {
      {"another cursor renames the next record out", 3, [&] { renameByWriter(153, "X"); }, false},
      {"another cursor renames a record ahead in", 3, [&] { renameByWriter(160, "N3"); }, false},
      {"another cursor deletes the next record", 4, [&] { ASSERT_TRUE(DeleteItemByCode(*writer, 203)); },
       false},
      {"another cursor appends one", 10,
       [&] { AppendItem(*writer, {.Code = 1001, .Name = "N3", .Qty = {}, .Price = {}, .Notes = {}}); },
       false},
      {"the cursor renames its own record out", 6, [&] { rename(*reader, "Y"); }, true},
  };
  for (const Step& step : steps) {
    for (int pass = 0; pass < 3; ++pass)
      ASSERT_EQ(Codes(*reader), matching(0, true)) << step.What;
    reader->SetToBegin();
    for (int i = 0; i < step.Steps; ++i)
      ASSERT_EQ(reader->GetNextRecord(record.data()), 0) << step.What;
    const int32_t at = step.FromStart ? 0 : reader->PhysicalRecordNumber();
    step.Change();
    if (step.FromStart)
      reader->SetToBegin();
    std::vector<int32_t> rest;
    while (reader->GetNextRecord(record.data()) == 0)
      rest.push_back(ItemCode(*reader, record.data()));
    EXPECT_EQ(rest, matching(at, true)) << step.What;
    // And back again from the end, past where the change was made.
    std::vector<int32_t> back, expectedBack = matching(std::numeric_limits<int32_t>::max(), false);
    std::reverse(expectedBack.begin(), expectedBack.end());
    reader->SetToEnd();
    while (reader->GetPriorRecord(record.data()) == 0)
      back.push_back(ItemCode(*reader, record.data()));
    EXPECT_EQ(back, expectedBack) << step.What;
  }
}

// A scan copies each cached record straight out of the cache: it takes and gives back no buffer, and
// still reads what another cursor of the table has just written, before and after it is flushed.
TEST_F(FilterRatingTest, AScanCopiesCachedRecordsWithoutTakingTheirBuffers) {
  Fill(true, 200);
  auto reader = Open();
  reader->SetIndexPos(kPhysicalOrderPos);
  auto writer = Open();
  writer->SetIndexPos(kPhysicalOrderPos);
  TDataFile& file = reader->DataTable()->DataFile();
  std::vector<int32_t> expected = Codes(*reader);
  ASSERT_EQ(expected.size(), 200u);

  const auto scan = [&](const char* what) {
    const int64_t taken = file.BuffersTaken();
    const int64_t reads = reader->RecordsRead();
    EXPECT_EQ(Codes(*reader), expected) << what;
    EXPECT_GE(reader->RecordsRead() - reads, static_cast<int64_t>(expected.size())) << what;
    return file.BuffersTaken() - taken;
  };
  EXPECT_EQ(scan("cached"), 0) << "every record came from the cache without a take";

  // A record another cursor deletes inside a transaction stays changed in the cache until the
  // commit: the scan takes that one buffer the usual way and leaves the record out.
  directory->StartTransaction();
  ASSERT_TRUE(DeleteItemByCode(*writer, 7));
  expected.erase(std::find(expected.begin(), expected.end(), 7));
  EXPECT_GE(scan("changed in a transaction"), 1);
  directory->CommitTransaction(false, true);
  EXPECT_EQ(scan("committed"), 0);
}

// A cursor in physical order that has only written stands on its record without the set of live
// records. After another cursor's writes it goes back to that record, or to the record that took its
// place, by reading the records around it; the set waits for the first move that needs it.
class PhysicalRepositionTest : public FilterRatingTest {
public:
  enum TOtherWrites { kDeleteAnother, kDeleteItsRecord, kDeleteItsRecordAndAllAfter };

  void Check(TOtherWrites writes) {
    Fill(true, 200);
    auto writer = Open();
    writer->SetIndexPos(kPhysicalOrderPos);
    std::vector<uint8_t> record(writer->RecordSize());
    const auto remove = [&](int32_t code) {
      ASSERT_TRUE(DeleteItemByCode(*writer, code)) << "no record " << code;
    };
    // Two freed slots before the reader opens: its live records are never simply every used slot, so
    // the set would be read whole.
    remove(7);
    remove(8);
    // Switching to physical order and appending read no more than the records they stand on.
    auto reader = Open();
    const int64_t opened = reader->RecordsRead();
    reader->SetIndexPos(kPhysicalOrderPos);
    ItemRow row;
    row.Code = 1001;
    row.Qty = 1;
    row.Name = "novo";
    AppendItem(*reader, row);
    EXPECT_LE(reader->RecordsRead() - opened, 4) << "the whole table has 200 records";

    // The physical order as another cursor sees it, and what the reader stands on after the writes.
    std::vector<int32_t> order = Codes(*writer);
    const size_t at = std::find(order.begin(), order.end(), 1001) - order.begin();
    ASSERT_LT(at, order.size());
    std::vector<int32_t> removed;
    if (writes == kDeleteAnother)
      removed = {order[at == 0 ? 1 : 0]};
    else if (writes == kDeleteItsRecord)
      removed = {1001};
    else
      removed.assign(order.begin() + static_cast<std::ptrdiff_t>(at), order.end());
    ASSERT_LT(at + 1, order.size()) << "1001 must not be the last for these cases";
    int32_t current = 0, next = 0;
    if (writes == kDeleteAnother) {
      current = 1001;
      next = order[at + 1];
    } else if (writes == kDeleteItsRecord) {
      current = next = order[at + 1]; // the successor takes its place and is returned next
    } else {
      current = order[at - 1]; // nothing after it: the one before, and the end next
    }
    for (const int32_t code : removed)
      remove(code);

    const int64_t before = reader->RecordsRead();
    ASSERT_EQ(reader->GetCurrentRecord(record.data(), false), 0);
    if (writes != kDeleteItsRecordAndAllAfter) { // that one walks over every deleted record
      EXPECT_LE(reader->RecordsRead() - before, 4) << "the whole table has 200 records";
    }
    EXPECT_EQ(ItemCode(*reader, record.data()), current);
    const uint16_t result = reader->GetNextRecord(record.data());
    EXPECT_EQ(result == 0 ? ItemCode(*reader, record.data()) : 0, next);
    EXPECT_EQ(reader->RecordCount(), static_cast<int32_t>(order.size() - removed.size()));
  }
};

TEST_F(PhysicalRepositionTest, ItsRecordIsStillThere) {
  Check(kDeleteAnother);
}

TEST_F(PhysicalRepositionTest, ItsRecordWasDeletedAndTheNextOneIsReturnedNext) {
  Check(kDeleteItsRecord);
}

TEST_F(PhysicalRepositionTest, ItsRecordAndAllAfterItWereDeletedSoTheOneBeforeIsCurrent) {
  Check(kDeleteItsRecordAndAllAfter);
}

// In physical order a read ahead spans the blocks from the current record to the filter's last
// member before a run of more than a quarter of the allowance outside the filter, up to the allowance.
TEST_F(FilterRatingTest, PhysicalReadAheadCountsTheFiltersNextRecords) {
  Fill(true, 200);
  auto cursor = Open();
  cursor->SetIndexPos(kPhysicalOrderPos);
  cursor->ActivateFilter(
      cursor->AddFilter(nullptr, "Code <= 3 OR Code >= 150", nullptr, true, {}, {.CalculateCosts = true}));
  std::vector<uint8_t> record(cursor->RecordSize());
  const auto at = [&](int32_t code) {
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0)
      if (ItemCode(*cursor, record.data()) == code)
        return;
    ADD_FAILURE() << "no record " << code;
  };
  struct Case {
    int32_t At, Allowance, Direction, Expected;
  };
  const Case kCases[] = {
      {1, 8, kDirectionForward, 3},        // 1 to 3, then 146 records outside
      {1, 800, kDirectionForward, 200},    // the gap is allowed: 1 to 200
      {1, 800, kDirectionBackward, 1},     // nothing before: the record itself
      {160, 8, kDirectionForward, 8},      // the allowance
      {160, 800, kDirectionBackward, 160}, // 160 down to 150, then across the gap to 1
      {198, 800, kDirectionForward, 3},    // the end of the table
  };
  for (const Case& c : kCases) {
    at(c.At);
    EXPECT_EQ(cursor->ReadAheadRecords(c.Allowance, c.Direction), c.Expected)
        << c.At << " " << c.Allowance << " " << c.Direction;
  }
}

// The few records of an indexed comparison, close to each other in the file, come from the disk in one
// transfer: a stock issue's items are read once, not once each.
TEST_F(FilterRatingTest, KeyedReadsTakeCloseRecordsInOneTransfer) {
  Fill(true, 200);
  auto cursor = Open();
  cursor->SetIndexPos(kPhysicalOrderPos);
  const int32_t handle =
      cursor->AddFilter(nullptr, "Code > 190", nullptr, true, {}, {.CalculateCosts = true});
  TDataFile& file = cursor->DataTable()->DataFile();
  cursor->FreeBuffers();
  const int32_t before = file.Reads();
  std::vector<uint8_t> records;
  size_t count = 0;
  ASSERT_TRUE(cursor->ReadKeyedFilterRecords(cursor->FindFilter(handle), 50, records, count));
  ASSERT_EQ(count, 10u);
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(ItemCode(*cursor, records.data() + i * cursor->RecordSize()), static_cast<int32_t>(191 + i));
  EXPECT_EQ(file.Reads() - before, 1);

  // A lone record is read as it is, with no look for records ahead.
  const int32_t lone = cursor->AddFilter(nullptr, "Code = 17", nullptr, true, {}, {.CalculateCosts = true});
  cursor->FreeBuffers();
  const int32_t readAheads = cursor->TotalReadAheads();
  ASSERT_TRUE(cursor->ReadKeyedFilterRecords(cursor->FindFilter(lone), 50, records, count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(ItemCode(*cursor, records.data()), 17);
  EXPECT_EQ(cursor->TotalReadAheads(), readAheads);
}

// A unique key's record, once found, is named again by the value without a walk down the index; a record
// that no longer holds the value, or is gone, is not given for it again: the index answers instead, also
// when another process moved the value while this one's stamps of the table were still the old ones.
TEST_F(FilterRatingTest, KeyedReadsOfAUniqueKeyRememberTheRecordOfEachValue) {
  Fill(true, 200);
  auto cursor = Open();
  auto writer = Open();
  cursor->SetIndexPos(kPhysicalOrderPos);
  TFilter& filter = cursor->FindFilter(
      cursor->AddFilter(nullptr, "Code = 17", nullptr, true, {}, {.CalculateCosts = true}));
  const TIndexFile& index = cursor->IndexFileForFilters();
  ChildProcess child;
  struct Step {
    std::function<void()> Change;
    std::vector<double> Prices; // of the records given for code 17 (Fill gives each its code as price)
    bool FromIndex;             // index pages taken to find them
  } steps[] = {
      {[] {}, {17}, true},
      {[] {}, {17}, false},
      {[&] { ASSERT_TRUE(RecodeItem(*writer, 17, 217)); }, {}, true},
      {[&] { ASSERT_TRUE(RecodeItem(*writer, 18, 17)); }, {18}, true},
      {[] {}, {18}, false},
      {[&] { ASSERT_TRUE(DeleteItemByCode(*writer, 17)); }, {}, true},
      {[&] { AppendItem(*writer, {.Code = 17, .Price = 500}); }, {500}, true},
      {[] {}, {500}, false},
      // The other process's commit is seen when the record is read from the disk again.
      {[&] {
         ASSERT_EQ(child.Call("items_open " + dir.Path().string() + "/"), "ok");
         ASSERT_EQ(child.Call("items_recode 17 317 19 17"), "ok");
         cursor->DataTable()->DataFile().FreeBuffers();
       },
       {19},
       true},
  };
  std::vector<uint8_t> records;
  for (size_t i = 0; i < std::size(steps); ++i) {
    steps[i].Change();
    const int64_t taken = index.BuffersTaken();
    size_t count = 99;
    ASSERT_TRUE(cursor->ReadKeyedFilterRecords(filter, 8, records, count)) << i;
    std::vector<double> prices;
    for (size_t r = 0; r < count; ++r) {
      const uint8_t* record = records.data() + r * cursor->RecordSize();
      EXPECT_EQ(ItemCode(*cursor, record), 17) << i;
      prices.push_back(ItemPrice(*cursor, record));
    }
    EXPECT_EQ(prices, steps[i].Prices) << i;
    EXPECT_EQ(index.BuffersTaken() > taken, steps[i].FromIndex) << i;
  }
}

// Look-ups that come just behind records an earlier look-up read (a join's rows for one outer row after
// another's, in many places of the file at once) take the next record with them and keep it, so that the
// look-up after them finds its records in the cache; a look-up behind no cached record reads only its own.
TEST_F(FilterRatingTest, KeyedReadsJustBehindCachedRecordsTakeTheNextOnes) {
  Fill(true, 1000);
  auto cursor = Open();
  cursor->SetIndexPos(kPhysicalOrderPos);
  const TDataFile& file = cursor->DataTable()->DataFile();
  std::vector<uint8_t> records;
  // The file reads of a look-up of the 20 items named `name` (codes 50 apart, too far apart to be read
  // together).
  const auto reads = [&](const std::string& name) {
    const int32_t handle =
        cursor->AddFilter(nullptr, "Name = '" + name + "'", nullptr, true, {}, {.CalculateCosts = true});
    const int32_t before = file.Reads();
    size_t count = 0;
    EXPECT_TRUE(cursor->ReadKeyedFilterRecords(cursor->FindFilter(handle), 64, records, count)) << name;
    EXPECT_EQ(count, 20u) << name;
    const int32_t made = file.Reads() - before;
    cursor->DropFilter(handle);
    return made;
  };
  const struct {
    const char* Name;
    int32_t Reads;
  } steps[] = {{"N7", 20}, {"N9", 20}, {"N10", 20}, {"N11", 0}, {"N8", 20}, {"N9", 0}};
  cursor->FreeBuffers();
  for (const auto& step : steps)
    EXPECT_EQ(reads(step.Name), step.Reads) << step.Name;
}

// A filter's run of adjacent records (a join's rows for one key) is read in one transfer both ways,
// its last record included.
TEST_F(FilterRatingTest, PhysicalWalkReadsAFiltersRunInOneTransfer) {
  Fill(true, 200);
  auto cursor = Open();
  cursor->SetIndexPos(kPhysicalOrderPos);
  cursor->ActivateFilter(
      cursor->AddFilter(nullptr, "Code >= 50 AND Code <= 54", nullptr, true, {}, {.CalculateCosts = true}));
  TDataFile& file = cursor->DataTable()->DataFile();
  std::vector<uint8_t> record(cursor->RecordSize());
  for (const bool forward : {true, false}) {
    cursor->FreeBuffers();
    const int32_t before = file.Reads();
    std::vector<int32_t> codes;
    for (uint16_t result = forward ? cursor->GetFirstRecord(record.data())
                                   : cursor->GetLastRecord(record.data());
         result == 0;
         result = forward ? cursor->GetNextRecord(record.data()) : cursor->GetPriorRecord(record.data()))
      codes.push_back(ItemCode(*cursor, record.data()));
    if (!forward)
      std::reverse(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int32_t>{50, 51, 52, 53, 54})) << forward;
    EXPECT_EQ(file.Reads() - before, 1) << forward;
  }
}

// A walk that deletes as it goes (a DELETE over a table) stands on the record after each deleted
// one: those records come in runs, not one read each. In physical order through a filter (the first
// half), then in key order (the rest).
TEST_F(FilterRatingTest, DeletingWhileWalkingReadsTheRecordsAheadInRuns) {
  Fill(true, 600);
  auto cursor = Open();
  TDataFile& file = cursor->DataTable()->DataFile();
  std::vector<uint8_t> record(cursor->RecordSize());
  for (const uint8_t pos : {kPhysicalOrderPos, kPrimaryIndexPos}) {
    SCOPED_TRACE(int(pos));
    cursor->SetIndexPos(pos);
    const int32_t filter =
        cursor->AddFilter(nullptr, "Code <= 300", nullptr, true, {}, {.CalculateCosts = true});
    if (pos == kPhysicalOrderPos)
      cursor->ActivateFilter(filter);
    else
      cursor->DropFilter(filter);
    cursor->FreeBuffers();
    const int32_t before = file.Reads();
    std::vector<int32_t> deleted;
    for (uint16_t result = cursor->GetFirstRecord(record.data()); result == 0;
         result = cursor->GetCurrentRecord(record.data(), false)) {
      deleted.push_back(ItemCode(*cursor, record.data()));
      cursor->DeleteRecord(record.data());
    }
    std::vector<int32_t> expected(300);
    std::iota(expected.begin(), expected.end(), pos == kPhysicalOrderPos ? 1 : 301);
    EXPECT_EQ(deleted, expected);
    EXPECT_EQ(cursor->RecordCount(), 0);
    EXPECT_LT(file.Reads() - before, 300 / 4);
    if (pos == kPhysicalOrderPos)
      cursor->DropFilter(filter);
  }
}

// A condition no index serves reads the whole table to build its set: in runs of records, not one read
// each.
TEST_F(FilterRatingTest, AFilterWithoutAnIndexReadsTheTableInRuns) {
  Fill(true, 600);
  auto cursor = Open();
  TDataFile& file = cursor->DataTable()->DataFile();
  cursor->FreeBuffers();
  const int32_t before = file.Reads();
  const int32_t filter =
      cursor->AddFilter(nullptr, "Price > 300", nullptr, true, {}, {.CalculateCosts = true});
  cursor->ActivateFilter(filter);
  EXPECT_EQ(cursor->RecordCount(), 300);
  EXPECT_LT(file.Reads() - before, 600 / 4);
  cursor->DropFilter(filter);
}

// A condition no index serves, ANDed with one an index answers, reads only the index's candidates to
// build its set: candidates that lie together in runs of records, distant ones one by one, and never
// the records between them.
TEST_F(FilterRatingTest, AConditionOverIndexCandidatesReadsThemInRuns) {
  Fill(true, 600);
  auto cursor = Open();
  TDataFile& file = cursor->DataTable()->DataFile();
  struct Case {
    const char* Text;
    int32_t Count;
    int32_t Candidates;
    int32_t MostReads;
  };
  const Case cases[] = {{"Code <= 400 AND Price > 300", 100, 400, 400 / 4},
                        {"Qty = 3 AND Price > 300", 30, 60, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    cursor->FreeBuffers();
    const int32_t reads = file.Reads();
    const int64_t bytes = file.TotalReads();
    const int32_t filter = cursor->AddFilter(nullptr, c.Text, nullptr, true, {}, {.CalculateCosts = true});
    ASSERT_EQ(cursor->FindFilter(filter).OptimizeLevel, olPartial);
    cursor->ActivateFilter(filter);
    EXPECT_EQ(cursor->RecordCount(), c.Count);
    EXPECT_LE(file.Reads() - reads, c.MostReads);
    EXPECT_LE(file.TotalReads() - bytes, (c.Candidates + 16) * recordSize);
    cursor->DropFilter(filter);
  }
}

TEST_F(FilterRatingTest, LocateWithoutAUsableIndexGoesThroughAFilter) {
  Fill(true, 200);
  auto cursor = Open();
  std::vector<uint8_t> wanted(cursor->RecordSize());
  std::vector<uint8_t> found(cursor->RecordSize());
  cursor->InitRecord(wanted.data());
  ItemRow row;
  row.Code = 0;
  row.Price = 123;
  row.Name = "n23";
  PutItem(*cursor, wanted.data(), row);
  EXPECT_TRUE(cursor->Locate(1, {kItemPrice}, wanted.data(), false, 0, found.data()));
  EXPECT_EQ(ItemCode(*cursor, found.data()), 123);
  EXPECT_EQ(ItemCode(*cursor, cursor->CurrentRecord()), 123);
  EXPECT_TRUE(cursor->FilterSet().List().empty()) << "the temporary filter is gone";
  EXPECT_EQ(cursor->RecordCount(), 200);

  // Price and a name compared without case over its first two characters.
  EXPECT_TRUE(cursor->Locate(2, {kItemPrice, kItemName}, wanted.data(), true, 2, found.data()));
  EXPECT_EQ(ItemCode(*cursor, found.data()), 123);

  // Nothing matches: false, and the cursor stays where it was.
  row.Price = 123.5;
  PutItem(*cursor, wanted.data(), row);
  EXPECT_FALSE(cursor->Locate(1, {kItemPrice}, wanted.data(), false, 0, found.data()));
  EXPECT_EQ(ItemCode(*cursor, cursor->CurrentRecord()), 123);

  // A range on another index stays in force: the filter looks only inside it.
  cursor->SetIndexName("ByQtyDesc");
  std::vector<uint8_t> low(cursor->RecordSize());
  cursor->InitRecord(low.data());
  ItemRow bound;
  bound.Qty = 5;
  PutItem(*cursor, low.data(), bound);
  cursor->SetRange(false, low.data(), 1, low.data(), 1);
  EXPECT_EQ(cursor->RecordCount(), 20);
  row.Price = 123;
  PutItem(*cursor, wanted.data(), row);
  EXPECT_FALSE(cursor->Locate(1, {kItemPrice}, wanted.data(), false, 0, found.data())) << "Qty of 123 is 3";
  row.Price = 125;
  PutItem(*cursor, wanted.data(), row);
  EXPECT_TRUE(cursor->Locate(1, {kItemPrice}, wanted.data(), false, 0, found.data()));
  EXPECT_EQ(ItemCode(*cursor, found.data()), 125);
}

} // namespace cursor_filters_test
} // namespace qorvan

namespace qorvan {
namespace cursor_filters_test {

using namespace qorvan::test;

// A join filter: <column> = <the other table's current value>, the constant (3 at first) fed by a
// parameter token that stands for `other`.
std::unique_ptr<TExpToken> ColumnEqualsParameter(TExpToken& other, const char* name, int number) {
  other.TokenType = etFIELD;
  other.FieldName = "Other";
  other.DataType = dtInteger;
  other.SetDataSize(4);
  auto tree = std::make_unique<TExpToken>();
  tree->TokenType = etBINARY;
  tree->TokenOperator = eoEQ;
  tree->TokenLiteral = "=";
  tree->DataType = dtBoolean;
  tree->SetDataSize(2);
  auto column = std::make_unique<TExpToken>();
  column->TokenType = etFIELD;
  column->FieldName = column->TokenLiteral = name;
  column->FieldNumber = number;
  column->DataType = dtInteger;
  column->SetDataSize(4);
  auto constant = std::make_unique<TExpToken>();
  constant->TokenType = etCONST;
  constant->TokenOperator = eoCONST;
  constant->DataType = dtInteger;
  constant->SetDataSize(4);
  PutInt32(constant->Value(), 3);
  constant->ParamExpToken = &other;
  tree->SetLeftExpToken(std::move(column));
  tree->SetRightExpToken(std::move(constant));
  return tree;
}

std::unique_ptr<TExpToken> QtyEqualsParameter(TExpToken& other) {
  return ColumnEqualsParameter(other, "Qty", kItemQty);
}

pEvaluateFieldCallback IntegerParameter(const int32_t& current) {
  return [&current](TExpObject*, const uint8_t*, TExpToken& token) {
    PutInt32(token.Value(), current);
    token.IsNull = false;
  };
}

TEST_F(FilterRatingTest, ResetFilterTakesNewParameterValuesAndRebuildsTheSet) {
  Fill(true, 100);
  auto cursor = Open();
  TExpToken other; // the other table's column the constant follows
  const int32_t handle = cursor->AddFilter(nullptr, QtyEqualsParameter(other), {.CalculateCosts = true});
  cursor->ActivateFilter(handle);
  EXPECT_EQ(Codes(*cursor).front(), 3);

  int32_t current = 7;
  cursor->ResetFilter(handle, nullptr, nullptr, IntegerParameter(current), 0);
  std::vector<int32_t> codes = Codes(*cursor);
  ASSERT_EQ(codes.size(), 10u);
  EXPECT_EQ(codes.front(), 7);
  EXPECT_EQ(codes.back(), 97);
}

// A join whose outer rows come in the inner table's file order resets its filter for each and reads
// the records it names in physical order. Misses that follow each other through the file read on
// past the set, so a cold table costs a few reads instead of one per outer row; a join that jumps
// about reads only the records its sets name.
TEST_F(FilterRatingTest, JoinInFileOrderReadsOnPastEachOuterRowsRecords) {
  Fill(true, 600);
  auto cursor = Open();
  cursor->SetIndexPos(kPhysicalOrderPos);
  TExpToken other;
  const int32_t handle =
      cursor->AddFilter(nullptr, ColumnEqualsParameter(other, "Code", kItemCode), {.CalculateCosts = true});
  cursor->ActivateFilter(handle);
  TDataFile& file = cursor->DataTable()->DataFile();
  int32_t current = 0;
  const pEvaluateFieldCallback callback = IntegerParameter(current);
  const auto readsFor = [&](const std::vector<int32_t>& outerRows) {
    cursor->FreeBuffers();
    const int32_t before = file.Reads();
    for (const int32_t row : outerRows) {
      current = row;
      cursor->ResetFilter(handle, nullptr, nullptr, callback, 0, false);
      EXPECT_EQ(Codes(*cursor), std::vector<int32_t>{row});
    }
    return file.Reads() - before;
  };

  std::vector<int32_t> inOrder(600);
  std::iota(inOrder.begin(), inOrder.end(), 1);
  EXPECT_LE(readsFor(inOrder), 20); // 600 outer rows

  EXPECT_EQ(readsFor({301, 101, 501, 201, 221}), 5);
  EXPECT_EQ(file.CachedBlocks().size(), 5u);
}

// A look-up of a unique key also remembers the values after it in its leaf: a join whose outer values
// ascend finds their records without a walk down the index, and still gets what a change made of a
// value, by this process or by another one while this one's index pages and stamps were still the old
// ones (the look-up then leaves the rows to the filter's set, as a join does).
TEST_F(FilterRatingTest, KeyedReadsOfAUniqueKeyRememberTheValuesAfterIt) {
  Fill(true, 200);
  auto cursor = Open();
  auto writer = Open();
  cursor->SetIndexPos(kPhysicalOrderPos);
  TExpToken other;
  const int32_t handle =
      cursor->AddFilter(nullptr, ColumnEqualsParameter(other, "Code", kItemCode), {.CalculateCosts = true});
  TFilter& filter = cursor->FindFilter(handle);
  const TIndexFile& index = cursor->IndexFileForFilters();
  int32_t current = 0;
  const pEvaluateFieldCallback callback = IntegerParameter(current);
  std::vector<uint8_t> records;
  struct Found {
    std::vector<double> Prices; // of the records given (Fill gives each its code as price)
    bool FromIndex = false;     // index pages taken to find them
  };
  const auto lookUp = [&](int32_t code) {
    current = code;
    cursor->ResetFilterValues(handle, nullptr, callback, 0);
    const int64_t taken = index.BuffersTaken();
    Found found;
    size_t count = 99;
    if (cursor->ReadKeyedFilterRecords(filter, 8, records, count)) {
      for (size_t r = 0; r < count; ++r)
        found.Prices.push_back(ItemPrice(*cursor, records.data() + r * cursor->RecordSize()));
    } else {
      cursor->ActivateFilter(handle);
      std::vector<uint8_t> record(cursor->RecordSize());
      for (uint16_t result = cursor->GetFirstRecord(record.data()); result == 0;
           result = cursor->GetNextRecord(record.data()))
        found.Prices.push_back(ItemPrice(*cursor, record.data()));
      cursor->DeactivateFilter(handle);
    }
    found.FromIndex = index.BuffersTaken() > taken;
    return found;
  };

  EXPECT_TRUE(lookUp(40).FromIndex);
  int walks = 0;
  for (int32_t code = 41; code <= 48; ++code) {
    const Found found = lookUp(code);
    EXPECT_EQ(found.Prices, std::vector<double>{double(code)}) << code;
    walks += found.FromIndex ? 1 : 0;
  }
  EXPECT_LE(walks, 2) << "one walk for each value made 8";

  ChildProcess child;
  ASSERT_EQ(child.Call("items_open " + dir.Path().string() + "/"), "ok");
  const Found again = lookUp(48); // remembered now: no look at the index
  EXPECT_EQ(again.Prices, std::vector<double>{48});
  EXPECT_FALSE(again.FromIndex);
  struct Step {
    int32_t Code;
    std::function<void()> Change;
    std::vector<double> Prices;
  } steps[] = {
      {53, // not remembered: the index pages read before name the record that held it
       [&] {
         ASSERT_EQ(child.Call("items_recode 53 353 170 53"), "ok");
         cursor->DataTable()->DataFile().FreeBuffers();
       },
       {170}},
      {50,
       [&] {
         ASSERT_EQ(child.Call("items_recode 50 350 130 50"), "ok");
         cursor->DataTable()->DataFile().FreeBuffers();
       },
       {130}},
      {56, [&] { ASSERT_TRUE(DeleteItemByCode(*writer, 56)); }, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Code);
    step.Change();
    EXPECT_EQ(lookUp(step.Code).Prices, step.Prices);
  }
}

// A join resets its filter for every outer row: the new constant is evaluated into a kept token and
// the key intervals into buffers the index view keeps, so a reset allocates next to nothing.
TEST_F(FilterRatingTest, ResettingAJoinFilterReusesItsKeyBuffers) {
  Fill(true, 1000);
  auto cursor = Open();
  TExpToken other;
  const int32_t handle = cursor->AddFilter(nullptr, QtyEqualsParameter(other), {.CalculateCosts = true});
  cursor->ActivateFilter(handle);
  int32_t current = 0;
  const pEvaluateFieldCallback callback = IntegerParameter(current);
  for (current = 0; current < 3; ++current) // the kept buffers reach their size
    cursor->ResetFilter(handle, nullptr, nullptr, callback, 0, false);
  constexpr int kResets = 40;
  uint64_t allocations = 0;
  for (int reset = 0; reset < kResets; ++reset) {
    current = reset % 10;
    {
      const test::TAllocationCount count;
      cursor->ResetFilter(handle, nullptr, nullptr, callback, 0, false);
      allocations += count.Count();
    }
    std::vector<int32_t> codes = Codes(*cursor);
    ASSERT_EQ(codes.size(), 100u) << "Qty = " << current;
    EXPECT_EQ(codes.front(), current == 0 ? 10 : current);
    EXPECT_EQ(codes.back(), current == 0 ? 1000 : 990 + current);
  }
  // A block read into the cache now and then allocates; a new constant token, key buffers and
  // search stacks per reset were a dozen.
  EXPECT_LE(allocations, uint64_t(kResets)) << allocations << " allocations for " << kResets << " resets";
}

// The filters on one index share the key buffers of its view: conditions of one, two and no
// intervals, one after the other on the same cursor, each pass exactly their records.
TEST_F(FilterRatingTest, ConditionsOfEveryShapeOnOneIndexMarkTheirRecords) {
  Fill(true, 1000);
  struct Case {
    std::string Text;
    std::function<bool(int32_t code)> Passes;
  };
  const auto qty = [](int32_t code) { return code % 10; };
  const auto name = [](int32_t code) { return "N" + std::to_string(code % 50); };
  const std::vector<Case> cases{
      {"Qty <> 3", [&](int32_t c) { return qty(c) != 3; }},
      {"Qty = 3", [&](int32_t c) { return qty(c) == 3; }},
      {"Qty NOT BETWEEN 2 AND 4", [&](int32_t c) { return qty(c) < 2 || qty(c) > 4; }},
      {"Qty > 7", [&](int32_t c) { return qty(c) > 7; }},
      {"Qty BETWEEN 2 AND 4", [&](int32_t c) { return qty(c) >= 2 && qty(c) <= 4; }},
      {"Qty NOT IN (1, 2)", [&](int32_t c) { return qty(c) != 1 && qty(c) != 2; }},
      {"Qty <= 1", [&](int32_t c) { return qty(c) <= 1; }},
      {"Qty < 0", [](int32_t) { return false; }},
      {"Qty IN (1, 9)", [&](int32_t c) { return qty(c) == 1 || qty(c) == 9; }},
      {"Code >= 995", [](int32_t c) { return c >= 995; }},
      {"Code < 3", [](int32_t c) { return c < 3; }},
      {"Name <> 'N1*'", [&](int32_t c) { return name(c).rfind("N1", 0) != 0; }},
      {"Name = 'N7'", [&](int32_t c) { return name(c) == "N7"; }},
      {"Name >= 'N8'", [&](int32_t c) { return name(c) >= "N8"; }},
  };
  auto cursor = Open();
  for (const Case& c : cases) {
    std::vector<int32_t> expected;
    for (int32_t code = 1; code <= 1000; ++code)
      if (c.Passes(code))
        expected.push_back(code);
    const int32_t handle = cursor->AddFilter(nullptr, c.Text, nullptr, true, {}, {.CalculateCosts = true});
    cursor->ActivateFilter(handle);
    EXPECT_EQ(cursor->RecordCount(), static_cast<int32_t>(expected.size())) << c.Text;
    EXPECT_EQ(Codes(*cursor), expected) << c.Text;
    cursor->DropFilter(handle);
  }
}

// Reading the first (last) record in one step gives what SetToBegin and a step forward (SetToEnd and
// a step back) give, leaves the cursor where they leave it, and reads that record once either way: the
// step onto the record the start has just read copies nothing again.
TEST_F(FilterRatingTest, FirstAndLastRecordInOneStepMatchTheStartAndAStep) {
  Fill(true, 100);
  struct Case {
    std::string Index; // "" primary, "-" physical order
    std::string Filter;
  };
  const Case cases[] = {{"", ""},         {"", "Qty = 3"},    {"ByQtyDesc", ""}, {"ByQtyDesc", "Code > 95"},
                        {"-", "Qty = 9"}, {"", "Code > 1000"}};
  for (const Case& c : cases) {
    for (const bool forward : {true, false}) {
      const std::string context =
          "index '" + c.Index + "', filter '" + c.Filter + "', " + (forward ? "first" : "last");
      auto one = Open();
      auto pair = Open();
      for (TDataCursor* cursor : {one.get(), pair.get()}) {
        if (c.Index == "-")
          cursor->SetIndexPos(kPhysicalOrderPos);
        else if (!c.Index.empty())
          cursor->SetIndexName(c.Index);
        if (!c.Filter.empty())
          cursor->ActivateFilter(
              cursor->AddFilter(nullptr, c.Filter, nullptr, true, {}, {.CalculateCosts = true}));
        cursor->RecordCount(); // the filter's set is built before the reads are counted
        // Standing at the other end, the cursor holds another record than the one read below.
        forward ? cursor->SetToEnd() : cursor->SetToBegin();
      }
      std::vector<uint8_t> a(one->RecordSize(), 0xEE), b(pair->RecordSize(), 0xDD);
      const int64_t oneBefore = one->RecordsRead(), pairBefore = pair->RecordsRead();
      const uint16_t oneStatus = forward ? one->GetFirstRecord(a.data()) : one->GetLastRecord(a.data());
      if (forward)
        pair->SetToBegin();
      else
        pair->SetToEnd();
      const uint16_t pairStatus = forward ? pair->GetNextRecord(b.data()) : pair->GetPriorRecord(b.data());
      ASSERT_EQ(oneStatus, pairStatus) << context;
      EXPECT_EQ(a, b) << context;
      if (oneStatus == 0) {
        EXPECT_EQ(one->RecordsRead() - oneBefore, 1) << context;
        EXPECT_EQ(pair->RecordsRead() - pairBefore, 1) << context;
      }
      // Both go on alike, both ways.
      for (int step = 0; step < 3; ++step) {
        const bool ahead = step != 1 ? forward : !forward;
        const uint16_t x = ahead ? one->GetNextRecord(a.data()) : one->GetPriorRecord(a.data());
        const uint16_t y = ahead ? pair->GetNextRecord(b.data()) : pair->GetPriorRecord(b.data());
        EXPECT_EQ(x, y) << context << ", step " << step;
        EXPECT_EQ(a, b) << context << ", step " << step;
      }
      EXPECT_EQ(one->IsBOF(), pair->IsBOF()) << context;
      EXPECT_EQ(one->IsEOF(), pair->IsEOF()) << context;
    }
  }
}

TEST_F(FilterRatingTest, TheStartAndTheEndReadTheirEdgeRecordOnce) {
  // Going to the beginning (end) stands on the first (last) visible record and steps off it: the
  // record by the crack is the one just read, and the step takes no index page beyond those that
  // reading that record alone takes. Stepping on from there finds the same records as ever.
  Fill(true, 100);
  const auto pagesTaken = [](TDataCursor& cursor, const auto& move) {
    const TIndexFile& file = cursor.IndexFileForFilters();
    const int64_t before = int64_t(file.CacheHits()) + file.CacheMisses();
    move();
    return int64_t(file.CacheHits()) + file.CacheMisses() - before;
  };
  const auto positioned = [this](const std::string& index, const std::string& filter, bool forward) {
    auto cursor = Open();
    if (index == "-")
      cursor->SetIndexPos(kPhysicalOrderPos);
    else if (!index.empty())
      cursor->SetIndexName(index);
    if (!filter.empty())
      cursor->ActivateFilter(cursor->AddFilter(nullptr, filter, nullptr, true, {}, {.CalculateCosts = true}));
    cursor->RecordCount(); // the filter's set is built before the reads are counted
    // Standing at the other end, the cursor holds another record than the edge one.
    forward ? cursor->SetToEnd() : cursor->SetToBegin();
    return cursor;
  };
  struct Case {
    std::string Index; // "" primary, "-" physical order
    std::string Filter;
    int32_t First; // Code of the first and last visible record (0: none)
    int32_t Last;
  };
  const Case cases[] = {{"", "", 1, 100},        {"", "Qty = 3", 3, 93}, {"ByQtyDesc", "Code > 95", 99, 100},
                        {"-", "Qty = 9", 9, 99}, {"-", "", 1, 100},      {"", "Code > 1000", 0, 0}};
  for (const Case& c : cases) {
    for (const bool forward : {true, false}) {
      const std::string context =
          "index '" + c.Index + "', filter '" + c.Filter + "', " + (forward ? "begin" : "end");
      auto reader = positioned(c.Index, c.Filter, forward);
      std::vector<uint8_t> edge(reader->RecordSize());
      const int64_t readerPages = pagesTaken(*reader, [&] {
        forward ? reader->GetFirstRecord(edge.data()) : reader->GetLastRecord(edge.data());
      });
      auto cursor = positioned(c.Index, c.Filter, forward);
      const int64_t before = cursor->RecordsRead();
      const int64_t pages = pagesTaken(*cursor, [&] { forward ? cursor->SetToBegin() : cursor->SetToEnd(); });
      EXPECT_EQ(cursor->RecordsRead() - before, c.First == 0 ? 0 : 1) << context;
      EXPECT_EQ(pages, readerPages) << context;
      EXPECT_EQ(cursor->IsBOF(), forward || c.First == 0) << context;
      EXPECT_EQ(cursor->IsEOF(), !forward || c.First == 0) << context;
      std::vector<uint8_t> record(cursor->RecordSize());
      const uint16_t status =
          forward ? cursor->GetNextRecord(record.data()) : cursor->GetPriorRecord(record.data());
      if (c.First == 0) {
        EXPECT_EQ(status, forward ? QORVAN_EOF : QORVAN_BOF) << context;
        continue;
      }
      ASSERT_EQ(status, 0) << context;
      EXPECT_EQ(ItemCode(*cursor, record.data()), forward ? c.First : c.Last) << context;
    }
  }
}

} // namespace cursor_filters_test
} // namespace qorvan
