// The table's Filter expression on its cursor: shown records, counts, optimisation level, searches
// on an unfiltered table, and a bad expression.

#include "engine/runtime/engine_error.h"
#include "tests/engine/components/session_kinds_fixture.h"

namespace qorvan::test {
namespace table_filters_test {

using TableFilters = SessionKindsTest;
QORVAN_ON_BOTH_SESSION_KINDS(TableFilters);

TEST_P(TableFilters, FilterSelectsCountsAndFinds) {
  CreateEstoque();
  auto table = MakeTable();
  table->SetIndexName("PorCodigo");
  table->Open();
  const int quantities[] = {5, 50, 7, 70, 9, 90};
  for (int i = 0; i < 6; ++i)
    Insert(*table, "C" + std::to_string(i), quantities[i], i % 2 == 0 ? "pouco" : "muito");

  table->SetFilter("Qtde > 10");
  EXPECT_EQ(Codes(*table).size(), 6u) << "a filter text alone changes nothing";
  table->SetFiltered(true);
  EXPECT_EQ(Codes(*table), (std::vector<std::string>{"C1", "C3", "C5"}));
  EXPECT_EQ(table->RecordCount(), 3);
  EXPECT_EQ(table->FilterRecordCount(), 3);
  EXPECT_EQ(table->FilterOptimizeLevel(), TQORVANTable::TFilterOptimizeLevel::foFull);

  table->SetFilter("Nome = 'POUCO' AND Qtde < 9");
  EXPECT_EQ(Codes(*table), std::vector<std::string>{});
  table->SetFilterOptions({platform::TFilterOption::foCaseInsensitive});
  EXPECT_EQ(Codes(*table), (std::vector<std::string>{"C0", "C2"}));
  EXPECT_EQ(table->FilterOptimizeLevel(), TQORVANTable::TFilterOptimizeLevel::foPartial);

  // Inserting a record the filter rejects leaves the count as it was.
  Insert(*table, "C9", 1, "muito");
  EXPECT_EQ(table->FilterRecordCount(), 2);

  table->SetFiltered(false);
  EXPECT_EQ(table->RecordCount(), 7);
  // FindFirst and FindNext follow the filter while the table shows every record.
  table->SetFilterOptions({});
  table->SetFilter("Qtde >= 50");
  ASSERT_TRUE(table->FindFirst());
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "C1");
  ASSERT_TRUE(table->FindNext());
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "C3");
  EXPECT_EQ(table->RecordCount(), 7);
  table->Next();
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "C4") << "navigation is unfiltered again";
  ASSERT_TRUE(table->FindLast());
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "C5");
  EXPECT_FALSE(table->FindNext());
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "C5");

  // OnFilterRecord selects through the cursor as well, together with the expression.
  table->SetFilter("Qtde > 6");
  table->SetFiltered(true);
  table->SetOnFilterRecord([](platform::TDataSet& dataSet, bool& accept) {
    accept = dataSet.FieldByName("Nome").AsString() == "pouco";
  });
  EXPECT_EQ(Codes(*table), (std::vector<std::string>{"C2", "C4"}));
  EXPECT_EQ(table->FilterRecordCount(), 2);
  table->SetOnFilterRecord(nullptr);
  EXPECT_EQ(Codes(*table).size(), 5u);
  table->SetFiltered(false);

  // A filter opened with the table takes effect at once; a bad one is the engine's error.
  table->Close();
  table->SetFilter("Qtde < 8");
  table->SetFiltered(true);
  table->Open();
  EXPECT_EQ(Codes(*table), (std::vector<std::string>{"C0", "C2", "C9"}));
  try {
    table->SetFilter("Qtde >> 1");
    FAIL() << "accepted";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), 10051);
  }
}

} // namespace table_filters_test
} // namespace qorvan::test
