// Table creation, alteration (with data-loss questions answered by the client), index adds and drops,
// copy, empty, rename and delete through the table component, on a local session and on a remote one
// served by the real qorvan-server over the same folder: the same files and the same rows on both.

#include "engine/runtime/engine_error.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/session_kinds_fixture.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <set>

namespace qorvan::test {
namespace remote_table_definitions_test {

class RemoteTableDefinitions : public SessionKindsTest {
protected:
  // estoque made through the case's session, with A1 (5, Alfa), B2 (2, Beta), C3 (9, Gama), D4 (5, Delta).
  void FillEstoque() {
    ComponentsTest::CreateEstoque();
    auto table = MakeTable();
    table->Open();
    Insert(*table, "A1", 5, "Alfa");
    Insert(*table, "B2", 2, "Beta");
    Insert(*table, "C3", 9, "Gama");
    Insert(*table, "D4", 5, "Delta");
  }

  std::set<std::string> FileNames() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      if (entry.is_regular_file())
        names.insert(entry.path().filename().string());
    // The folder's lock file and journal come and go with its sessions and commits.
    std::erase_if(names,
                  [](const std::string& name) { return name == "qorvan.lck" || name == "qorvan.jnl"; });
    return names;
  }

  // code -> name, in the order of `index`.
  static std::map<std::string, std::string> Names(TQORVANTable& table, const std::string& index = "") {
    table.SetIndexName(index);
    std::map<std::string, std::string> rows;
    for (table.First(); !table.Eof(); table.Next())
      rows[table.FieldByName("Codigo").AsString()] =
          table.FieldByName("Nome").IsNull() ? "<null>" : table.FieldByName("Nome").AsString();
    return rows;
  }

  static uint16_t ErrorCodeOf(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const EQORVANEngineError& error) {
      return error.ErrorCode();
    } catch (const platform::EDatabaseError&) {
      return 1;
    }
    return 0;
  }
};

struct Loss {
  TDataLossCause Cause;
  std::string Context;
  bool operator==(const Loss&) const = default;
};

TEST_P(RemoteTableDefinitions, CreateAndAlterWithDataLossAnsweredContinueThenStop) {
  FillEstoque();
  EXPECT_EQ(FileNames(), (std::set<std::string>{"estoque.blb", "estoque.dat", "estoque.idx"}));
  auto table = MakeTable();
  // The definitions to alter are the table's own: fields read by an open, indexes by their names.
  table->Open();
  table->Close();
  table->GetIndexNames();
  std::vector<Loss> losses;
  // Each question takes the next answer: true goes on, false stops.
  std::deque<bool> answers;
  bool stopAsking = false;
  table->OnDataLost = [&](TQORVANDataSet&, TDataLossCause cause, const std::string& context,
                          bool& continueWork, bool& stop) {
    losses.push_back({cause, context});
    continueWork = answers.empty() ? false : answers.front();
    if (!answers.empty())
      answers.pop_front();
    stop = stopAsking;
  };
  TQORVANTable::TCreateOptions options;
  options.LastAutoIncValue = -1;
  table->TableFieldDefs().Find("Nome").SetDataType(platform::ftInteger);

  // The first name that is not a number is let go, the second stops the rebuild: nothing changes.
  answers = {true, false};
  table->AlterTable(options);
  EXPECT_EQ(losses, (std::vector<Loss>{{TDataLossCause::dlFieldConversion, "Nome"},
                                       {TDataLossCause::dlFieldConversion, "Nome"}}));
  EXPECT_EQ(FileNames(), (std::set<std::string>{"estoque.blb", "estoque.dat", "estoque.idx"}));
  table->Open();
  EXPECT_EQ(table->FieldByName("Nome").DataType(), platform::ftString);
  EXPECT_EQ(Names(*table), (std::map<std::string, std::string>{
                               {"A1", "Alfa"}, {"B2", "Beta"}, {"C3", "Gama"}, {"D4", "Delta"}}));
  table->Close();

  // Going on without further questions: the names become empty integers, the old files are kept.
  losses.clear();
  answers = {true};
  stopAsking = true;
  table->TableFieldDefs().Find("Nome").SetDataType(platform::ftInteger);
  std::vector<uint16_t> progress;
  table->OnAlterProgress = [&](TQORVANDataSet&, uint16_t percent) { progress.push_back(percent); };
  table->AlterTable(options);
  EXPECT_EQ(losses, (std::vector<Loss>{{TDataLossCause::dlFieldConversion, "Nome"}}));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(FileNames(), (std::set<std::string>{"estoque.bbk", "estoque.blb", "estoque.dat", "estoque.dbk",
                                                "estoque.ibk", "estoque.idx"}));
  table->Open();
  EXPECT_EQ(table->FieldByName("Nome").DataType(), platform::ftInteger);
  EXPECT_EQ(Names(*table, "PorCodigo"),
            (std::map<std::string, std::string>{
                {"A1", "<null>"}, {"B2", "<null>"}, {"C3", "<null>"}, {"D4", "<null>"}}));
}

TEST_P(RemoteTableDefinitions, IndexesAddedStoppedAndDropped) {
  FillEstoque();
  auto table = MakeTable();
  std::vector<Loss> losses;
  bool goOn = false;
  table->OnDataLost = [&](TQORVANDataSet&, TDataLossCause cause, const std::string& context,
                          bool& continueWork, bool&) {
    losses.push_back({cause, context});
    continueWork = goOn;
  };
  table->SetExclusive(true);
  table->Open();
  // D4 repeats quantity 5: a stop leaves the table without the index and with every record.
  table->AddIndex("PorQtdeUnica", "Qtde", {platform::TIndexOption::ixUnique});
  EXPECT_EQ(losses, (std::vector<Loss>{{TDataLossCause::dlKeyViolation, "PorQtdeUnica"}}));
  std::vector<std::string> names = table->GetIndexNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "PorQtdeUnica"), 0);
  EXPECT_EQ(table->RecordCount(), 4);

  // Going on drops the later record; the new index orders the rest.
  goOn = true;
  losses.clear();
  table->AddIndex("PorQtdeUnica", "Qtde", {platform::TIndexOption::ixUnique});
  EXPECT_EQ(losses.size(), 1u);
  EXPECT_EQ(table->RecordCount(), 3);
  table->SetIndexName("PorQtdeUnica");
  std::vector<std::string> order;
  for (table->First(); !table->Eof(); table->Next())
    order.push_back(table->FieldByName("Codigo").AsString());
  EXPECT_EQ(order, (std::vector<std::string>{"B2", "A1", "C3"}));

  // Dropping the active index goes back to the primary order; an unknown name is refused.
  table->DeleteIndex("PorQtdeUnica");
  EXPECT_EQ(table->IndexName(), "");
  names = table->GetIndexNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "PorQtdeUnica"), 0);
  EXPECT_EQ(ErrorCodeOf([&] { table->DeleteIndex("Nenhum"); }), 10022);
  table->DeleteAllIndexes();
  EXPECT_EQ(table->GetIndexNames().size(), 1u);
  order.clear();
  for (table->First(); !table->Eof(); table->Next())
    order.push_back(table->FieldByName("Codigo").AsString());
  EXPECT_EQ(order, (std::vector<std::string>{"A1", "B2", "C3"}));
  table->Close();

  // Another session sees the table as the index changes left it.
  auto other = MakeLocalTable();
  other->Open();
  EXPECT_EQ(other->GetIndexNames().size(), 1u);
  EXPECT_EQ(other->RecordCount(), 3);
}

TEST_P(RemoteTableDefinitions, CopyEmptyRenameAndDelete) {
  FillEstoque();
  auto table = MakeTable();
  table->Open();
  table->SetFilter("Qtde > 2");
  table->SetFiltered(true);
  // An open table copies what it shows, with its indexes; without data, only the structure.
  table->CopyTable("", "copia");
  table->CopyTable("", "vazia", false);
  EXPECT_EQ(ErrorCodeOf([&] { table->CopyTable("", "estoque"); }), 13060);
  table->Close();

  auto copy = MakeTable("copia");
  copy->Open();
  EXPECT_EQ(Names(*copy, "PorCodigo"),
            (std::map<std::string, std::string>{{"A1", "Alfa"}, {"C3", "Gama"}, {"D4", "Delta"}}));
  copy->Close();
  auto empty = MakeTable("vazia");
  empty->Open();
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_EQ(empty->GetIndexNames().size(), 3u);
  empty->Close();

  copy->EmptyTable();
  copy->RenameTable("copia2");
  EXPECT_EQ(copy->TableName(), "copia2");
  copy->Open();
  EXPECT_EQ(copy->RecordCount(), 0);
  EXPECT_EQ(copy->GetIndexNames().size(), 3u) << "emptying keeps the indexes";
  copy->Close();
  EXPECT_EQ(ErrorCodeOf([&] { empty->RenameTable("copia2"); }), 13060);
  empty->DeleteTable();
  EXPECT_EQ(FileNames(), (std::set<std::string>{"copia2.blb", "copia2.dat", "copia2.idx", "estoque.blb",
                                                "estoque.dat", "estoque.idx"}));
}

// A local caller may name tables by path; a remote session's names stay inside its database.
TEST_P(RemoteTableDefinitions, PathFormNamesAreRefusedAndNothingLeavesTheFolder) {
  if (!Remote())
    GTEST_SKIP() << "local callers may name paths";
  FillEstoque();
  const std::filesystem::path parent = std::filesystem::path(dir.Path()).parent_path();
  struct Case {
    const char* Label;
    std::string Name;
  };
  const std::vector<Case> cases{{"parent", "../fora"},
                                {"sub-folder", "sub/tabela"},
                                {"backslash", "sub\\tabela"},
                                {"drive", "c:tabela"},
                                {"dots", ".."},
                                {"absolute", "/tmp/fora"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    auto created = MakeTable(c.Name);
    created->FieldDefs().Add("Codigo", platform::ftString, 10);
    EXPECT_NE(ErrorCodeOf([&] { created->CreateTable(); }), 0);
    auto table = MakeTable();
    EXPECT_NE(ErrorCodeOf([&] { table->RenameTable(c.Name); }), 0);
    EXPECT_NE(ErrorCodeOf([&] { table->CopyTable("", c.Name); }), 0);
  }
  EXPECT_EQ(FileNames(), (std::set<std::string>{"estoque.blb", "estoque.dat", "estoque.idx"}));
  EXPECT_FALSE(std::filesystem::exists(parent / "fora.dat"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/fora.dat"));
  auto table = MakeTable();
  table->Open();
  EXPECT_EQ(table->RecordCount(), 4);
}

QORVAN_ON_BOTH_SESSION_KINDS(RemoteTableDefinitions);

} // namespace remote_table_definitions_test
} // namespace qorvan::test
