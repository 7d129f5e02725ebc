// INSERT, UPDATE and DELETE over a real table: rows and contents against a model of the table,
// WHERE conditions as cursor filters or candidate-row tests with their plans, parameters changed
// between runs, own and caller's transactions with commit intervals, abort and rollback.

#include "engine/core/data_table.h"
#include "engine/core/engine_hooks.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_bitmap.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/md5.h"
#include "engine/sql/data_query.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/record_writer.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/tables/filter_table_fixture.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/support/child_process.h"

#include <functional>
#include <map>
#include <random>
#include <set>

namespace qorvan {
namespace change_statements_test {

using test::ItemRow;
using test::SqlFixture;

// Parameter values of one execution, in marker order.
class Parameters {
public:
  Parameters& Integer(int32_t value) {
    uint8_t bytes[4];
    PutInt32(bytes, value);
    return Add(dtInteger, bytes, 4);
  }
  Parameters& Text(const std::string& value) {
    return Add(dtString, reinterpret_cast<const uint8_t*>(value.c_str()),
               static_cast<uint16_t>(value.size() + 1));
  }
  TStatementParameters Block() {
    TStatementParameters block;
    for (const auto& definition : FDefinitions)
      block.Definitions.push_back(&definition);
    block.RecordBuffer = FBuffer;
    return block;
  }

private:
  Parameters& Add(uint8_t type, const uint8_t* bytes, uint16_t size) {
    TFieldDefinition definition;
    definition.DataType = type;
    definition.DataSize = size;
    definition.Offset = static_cast<uint16_t>(FBuffer.size());
    FDefinitions.push_back(definition);
    FBuffer.push_back(1);
    FBuffer.insert(FBuffer.end(), bytes, bytes + size);
    return *this;
  }
  std::vector<TFieldDefinition> FDefinitions;
  std::vector<uint8_t> FBuffer;
};

class ChangeStatements : public SqlFixture {
protected:
  static constexpr int kRows = 300;

  // Hands `use` a cursor on "itens" opened by another session of this process, as another user's
  // would be; the session's directory closes afterwards.
  void WithOtherSessionsCursor(const std::function<void(TDataCursor&)>& use) {
    TDataSession other;
    test::UseShortSessionWaits(other);
    TDataDirectory* otherDirectory = other.OpenDataDirectory("outro", Folder());
    {
      TDataCursor holder(*otherDirectory);
      holder.SetTableName("itens");
      holder.OpenCursor();
      use(holder);
    }
    other.CloseDataDirectory(otherDirectory);
  }

  ChangeStatements() {
    InstallSharedIndexFile();
    test::CreateItemsTable(Folder(), 0);
    TDataCursor cursor(*directory);
    cursor.SetTableName("itens");
    cursor.OpenCursor();
    std::mt19937 random(17);
    for (int32_t code = 1; code <= kRows; ++code) {
      const ItemRow row = test::RandomItem(random, code);
      test::AppendItem(cursor, row);
      model[code] = row;
    }
    cursor.CloseCursor(false);
  }

  // Runs a prepared "INSERT INTO itens (Code, Name, Qty) VALUES (?, ?, ?)" for a "novo" row of 1 and
  // adds the row to the model.
  void InsertNew(TQueryStatement& statement, int32_t code) {
    Parameters parameters;
    parameters.Integer(code).Text("novo").Integer(1);
    ASSERT_EQ(Execute(statement, parameters.Block()).Code, 0) << code;
    ItemRow row;
    row.Code = code;
    row.Name = "novo";
    row.Qty = 1;
    model[code] = row;
  }

  // The table's rows by code, read through a fresh cursor.
  std::map<int32_t, ItemRow> Rows() {
    std::map<int32_t, ItemRow> rows;
    TDataCursor cursor(*directory);
    cursor.SetTableName("itens");
    cursor.OpenCursor();
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      ItemRow row;
      uint8_t value[64] = {};
      bool blank = false;
      row.Code = test::ItemCode(cursor, record.data());
      cursor.GetField(test::kItemName, record.data(), value, blank);
      if (!blank)
        row.Name = reinterpret_cast<const char*>(value);
      cursor.GetField(test::kItemQty, record.data(), value, blank);
      if (!blank)
        row.Qty = GetInt32(value);
      cursor.GetField(test::kItemPrice, record.data(), value, blank);
      if (!blank) {
        double price = 0;
        std::memcpy(&price, value, 8);
        row.Price = price;
      }
      std::memset(value, 0, sizeof value);
      cursor.GetField(test::kItemNotes, record.data(), value, blank);
      if (!blank)
        row.Notes = reinterpret_cast<const char*>(value);
      rows[row.Code] = row;
    }
    cursor.CloseCursor(false);
    return rows;
  }

  void ExpectModel(const std::string& context) {
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), model.size()) << context;
    for (const auto& [code, expected] : model) {
      const auto found = rows.find(code);
      ASSERT_NE(found, rows.end()) << context << ": code " << code;
      const ItemRow& row = found->second;
      EXPECT_EQ(row.Name, expected.Name) << context << ": code " << code;
      EXPECT_EQ(row.Qty, expected.Qty) << context << ": code " << code;
      EXPECT_EQ(row.Price, expected.Price) << context << ": code " << code;
      EXPECT_EQ(row.Notes, expected.Notes) << context << ": code " << code;
    }
  }

  // Executes a prepared statement; answers the error (code 0 on success).
  test::TSqlError Execute(TQueryStatement& statement, const TStatementParameters& parameters = {},
                          std::string* plan = nullptr) {
    return test::CatchSqlError([&] {
      TDataCursor* result = nullptr;
      std::string planText;
      statement.ExecuteStatement(result, parameters, plan != nullptr, planText);
      if (plan != nullptr)
        *plan = planText;
    });
  }

  // Every index of "itens" holds each record's key once, and nothing else.
  void VerifyIndexes() {
    TDataCursor cursor(*directory);
    cursor.SetTableName("itens");
    cursor.OpenCursor();
    test::VerifyCursorTableIndexes(cursor);
    cursor.CloseCursor(false);
  }

  // The codes of the rows whose stored hash is not the digest of their bytes, read through a fresh cursor.
  std::vector<int32_t> CodesWithWrongHashes() {
    std::vector<int32_t> wrong;
    TDataCursor cursor(*directory);
    cursor.SetTableName("itens");
    cursor.OpenCursor();
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
      if (!SameMD5Digest(GetRecordHash(record.data()), cursor.CalcRecordHash(record.data())))
        wrong.push_back(test::ItemCode(cursor, record.data()));
    cursor.CloseCursor(false);
    return wrong;
  }

  int32_t CountModel(const std::function<bool(const ItemRow&)>& matches) const {
    int32_t count = 0;
    for (const auto& [code, row] : model)
      count += matches(row) ? 1 : 0;
    return count;
  }

  std::map<int32_t, ItemRow> model;
};

// Each DELETE goes through a different kind of condition; rows affected and the rows left match the
// model, and the plan names how the condition ran.
TEST_F(ChangeStatements, DeleteByOptimisedPartlyOptimisedAndUnoptimisedConditions) {
  struct Case {
    const char* where;
    const char* level; // the plan's word for the condition
    std::function<bool(const ItemRow&)> matches;
  };
  const Case cases[] = {
      {"Code BETWEEN 10 AND 39", "is OPTIMIZED",
       [](const ItemRow& r) { return r.Code >= 10 && r.Code <= 39; }},
      {"Qty = 3 AND Price > 40", "is PARTIALLY-OPTIMIZED",
       [](const ItemRow& r) { return r.Qty == 3 && r.Price && *r.Price > 40; }},
      {"Price < 20", "is UN-OPTIMIZED and will be applied to each candidate row",
       [](const ItemRow& r) { return r.Price && *r.Price < 20; }},
      {"Name = 'Ana' OR Price IS NULL", "is UN-OPTIMIZED",
       [](const ItemRow& r) { return r.Name == std::string("Ana") || !r.Price; }},
      {"Name = 'bruno' AND Code > 0", "is PARTIALLY-OPTIMIZED",
       [](const ItemRow& r) { return r.Name == std::string("bruno"); }},
  };
  for (const Case& c : cases) {
    const int32_t expected = CountModel(c.matches);
    ASSERT_GT(expected, 0) << c.where;
    TQueryStatement& statement = Prepare(std::string("DELETE FROM itens WHERE ") + c.where);
    std::string plan;
    ASSERT_EQ(Execute(statement, {}, &plan).Code, 0) << c.where;
    EXPECT_EQ(statement.RowsAffected(), expected) << c.where;
    EXPECT_NE(plan.find(c.level), std::string::npos) << c.where << "\n" << plan;
    std::erase_if(model, [&](const auto& entry) { return c.matches(entry.second); });
    ExpectModel(c.where);
  }
}

// A condition the indexes answer reads no record when nothing matches; one they cannot answer reads
// every row.
TEST_F(ChangeStatements, OptimisedConditionsReadNoRecords) {
  const struct {
    const char* text;
    bool readsRows;
  } cases[] = {
      {"DELETE FROM ITENS WHERE Code > 100000", false}, // table files are found without regard to case
      {"UPDATE itens SET Qty = 0 WHERE Name = 'ninguem' AND Code < 50", false},
      {"DELETE FROM itens WHERE Price > 100000", true},
  };
  for (const auto& c : cases) {
    TQueryStatement& statement = Prepare(c.text);
    const TDataCursor& cursor = *statement.DataQuery()->MasterSourceTable()->DataCursor();
    const int64_t opened = cursor.RecordsRead();
    ASSERT_EQ(Execute(statement).Code, 0) << c.text;
    EXPECT_EQ(statement.RowsAffected(), 0) << c.text;
    const int64_t read = cursor.RecordsRead() - opened;
    if (c.readsRows)
      EXPECT_GE(read, kRows) << c.text;
    else
      EXPECT_EQ(read, 0) << c.text;
  }
  ExpectModel("nothing matched");
}

TEST_F(ChangeStatements, UpdateWithParametersChangedBetweenRuns) {
  TQueryStatement& statement =
      Prepare("UPDATE itens SET Qty = Qty * 2 + ?, Name = ? WHERE Code BETWEEN ? AND ? AND Price > 10");
  struct Run {
    int32_t add;
    const char* name;
    int32_t from, to;
  };
  for (const Run& run : {Run{5, "Primeiro", 1, 100}, Run{-7, "Segundo", 50, 260}}) {
    const auto matches = [&](const ItemRow& r) {
      return r.Code >= run.from && r.Code <= run.to && r.Price && *r.Price > 10;
    };
    Parameters parameters;
    parameters.Integer(run.add).Text(run.name).Integer(run.from).Integer(run.to);
    ASSERT_EQ(Execute(statement, parameters.Block()).Code, 0);
    EXPECT_EQ(statement.RowsAffected(), CountModel(matches));
    for (auto& [code, row] : model)
      if (matches(row)) {
        if (row.Qty)
          row.Qty = *row.Qty * 2 + run.add;
        row.Name = run.name;
      }
    ExpectModel(run.name);
  }
}

// A change that takes the last candidate out of the WHERE filter leaves no candidate after it: the
// walk ends there, and no row changed before it is taken up and changed again. Whether the filter
// comes with a key range or alone.
TEST_F(ChangeStatements, TheLastCandidateLeavingTheFilterEndsTheWalk) {
  for (const char* where : {"Code > 290 AND Qty > 0", "Qty > 0"}) {
    // The last row of the walk, in key and in physical order, leaves the filter when it is changed.
    ASSERT_EQ(Run("UPDATE itens SET Qty = 1 WHERE Code = 300").Code, 0);
    model[300].Qty = 1;
    const auto matches = [&](const ItemRow& r) {
      return (std::string(where) == "Qty > 0" || r.Code > 290) && r.Qty && *r.Qty > 0;
    };
    const int32_t expected = CountModel(matches);
    TQueryStatement& statement = Prepare(std::string("UPDATE itens SET Qty = Qty - 1 WHERE ") + where);
    ASSERT_EQ(Execute(statement).Code, 0) << where;
    EXPECT_EQ(statement.RowsAffected(), expected) << where;
    for (auto& [code, row] : model)
      if (matches(row))
        row.Qty = *row.Qty - 1;
    ExpectModel(where);
  }
}

// Keyed UPDATE and DELETE run again with new keys: each run changes its own key's row only, and the
// WHERE filter placed by the first run serves the later ones, its own writes included.
TEST_F(ChangeStatements, KeyedChangesRunAgainWithNewKeysChangeOnlyTheirRows) {
  TQueryStatement& setQty = Prepare("UPDATE itens SET Qty = ? WHERE Code = ?");
  TQueryStatement& moveCode = Prepare("UPDATE itens SET Code = Code + 1000 WHERE Code = ?");
  TQueryStatement& remove = Prepare("DELETE FROM itens WHERE Code = ?");
  struct TRun {
    TQueryStatement* Statement;
    int32_t Qty; // for setQty only
    int32_t Code;
    int32_t Affected;
  };
  const TRun runs[] = {
      {&setQty, 71, 5, 1},   {&setQty, 72, 17, 1},    {&setQty, 73, 400, 0}, {&setQty, 74, 17, 1},
      {&moveCode, 0, 20, 1}, {&moveCode, 0, 1020, 1}, {&moveCode, 0, 20, 0}, {&remove, 0, 5, 1},
      {&remove, 0, 5, 0},    {&remove, 0, 2020, 1},   {&remove, 0, 250, 1},
  };
  std::map<TQueryStatement*, int64_t> added;
  for (const TRun& run : runs) {
    Parameters parameters;
    if (run.Statement == &setQty)
      parameters.Integer(run.Qty);
    parameters.Integer(run.Code);
    const std::string context = std::to_string(run.Code);
    ASSERT_EQ(Execute(*run.Statement, parameters.Block()).Code, 0) << context;
    EXPECT_EQ(run.Statement->RowsAffected(), run.Affected) << context;
    added[run.Statement] = run.Statement->DataQuery()->MasterSourceTable()->DataCursor()->FiltersAdded();
    if (run.Affected == 0)
      continue;
    if (run.Statement == &setQty) {
      model[run.Code].Qty = run.Qty;
    } else if (run.Statement == &moveCode) {
      ItemRow row = model[run.Code];
      model.erase(run.Code);
      row.Code += 1000;
      model[row.Code] = row;
    } else {
      model.erase(run.Code);
    }
    ExpectModel(context);
  }
  for (const auto& [statement, filters] : added)
    EXPECT_EQ(filters, 1) << statement->DataQuery()->StatementText();
}

// A prepared UPDATE or DELETE whose whole WHERE one index answers, run again, walks the few records
// the index gives: no set of the table's records is built for it, and a record its own change moves
// within that index (a key that still matches, a name changed and changed back) is changed once. More
// records than such a walk takes go through the condition's set, with the same outcome.
TEST_F(ChangeStatements, KeyedChangesRunAgainChangeEachRecordTheIndexGivesOnce) {
  ASSERT_EQ(Run("UPDATE itens SET Name = 'par', Qty = 0 WHERE Code BETWEEN 101 AND 105").Code, 0);
  for (int32_t code = 101; code <= 105; ++code) {
    model[code].Name = "par";
    model[code].Qty = 0;
  }
  TQueryStatement& moveUp = Prepare("UPDATE itens SET Code = Code + 1000 WHERE Code > ?");
  TQueryStatement& rename = Prepare("UPDATE itens SET Name = ?, Qty = Qty + 1 WHERE Name = ?");
  TQueryStatement& remove = Prepare("DELETE FROM itens WHERE Code >= ?");
  struct TRun {
    TQueryStatement* Statement;
    int32_t Code;               // moveUp, remove
    const char *NewName, *Name; // rename
    int32_t Affected;
    bool BuildsSet;
  };
  const TRun runs[] = {
      {&moveUp, 295, "", "", 5, true},      // 296..300 become 1296..1300, which still match
      {&moveUp, 1297, "", "", 3, false},    // 1298..1300 become 2298..2300
      {&moveUp, 250, "", "", 50, true},     // more records than a walk takes
      {&rename, 0, "x", "par", 5, true},    // 101..105
      {&rename, 0, "par", "x", 5, false},   // back under the key it is read by
      {&rename, 0, "par", "par", 5, false}, // the same key
      {&rename, 0, "par", "ninguem", 0, false}, {&remove, 3299, "", "", 2, true},
      {&remove, 3298, "", "", 1, false},        {&remove, 3301, "", "", 0, false},
  };
  for (const TRun& run : runs) {
    Parameters parameters;
    if (run.Statement == &rename)
      parameters.Text(run.NewName).Text(run.Name);
    else
      parameters.Integer(run.Code);
    const std::string context = run.Statement->DataQuery()->StatementText() + " with " +
                                std::to_string(run.Code) + " " + run.NewName + " " + run.Name;
    const TDataCursor& cursor = *run.Statement->DataQuery()->MasterSourceTable()->DataCursor();
    const int64_t built = cursor.FilterSetsBuilt();
    ASSERT_EQ(Execute(*run.Statement, parameters.Block()).Code, 0) << context;
    EXPECT_EQ(run.Statement->RowsAffected(), run.Affected) << context;
    EXPECT_EQ(cursor.FilterSetsBuilt() > built, run.BuildsSet) << context;
    std::map<int32_t, ItemRow> next;
    for (auto [code, row] : model) {
      if (run.Statement == &moveUp && code > run.Code)
        row.Code += 1000;
      if (run.Statement == &rename && row.Name == std::string(run.Name)) {
        row.Name = run.NewName;
        row.Qty = *row.Qty + 1;
      }
      if (run.Statement != &remove || code < run.Code)
        next[row.Code] = row;
    }
    model = next;
    ExpectModel(context);
  }
}

// A keyed change run again sees what another session did to the table since the last run (a row it
// added with a key, a key it took from a row, a row it deleted), and stops at a record that session
// holds, leaving every row as it was.
TEST_F(ChangeStatements, AKeyedChangeRunAgainSeesWhatAnotherSessionDidSinceTheLastRun) {
  TQueryStatement& setQty = Prepare("UPDATE itens SET Qty = ? WHERE Code = ?");
  TQueryStatement& remove = Prepare("DELETE FROM itens WHERE Code = ?");
  const auto run = [&](TQueryStatement& statement, std::optional<int32_t> qty, int32_t code) {
    Parameters parameters;
    if (qty)
      parameters.Integer(*qty);
    parameters.Integer(code);
    const test::TSqlError error = Execute(statement, parameters.Block());
    EXPECT_EQ(error.Code, 0) << code << ": " << error.Text;
    return statement.RowsAffected();
  };
  // The second run of each is keyed already.
  EXPECT_EQ(run(setQty, 70, 7), 1);
  EXPECT_EQ(run(setQty, 71, 7), 1);
  EXPECT_EQ(run(remove, std::nullopt, 6), 1);
  EXPECT_EQ(run(remove, std::nullopt, 5), 1);
  model[7].Qty = 71;
  model.erase(6);
  model.erase(5);
  WithOtherSessionsCursor([&](TDataCursor& other) {
    ItemRow added;
    added.Code = 900;
    test::AppendItem(other, added);
    model[900] = added;
    ASSERT_TRUE(test::DeleteItemByCode(other, 9));
    model.erase(9);
    std::vector<uint8_t> record(other.RecordSize());
    other.SetToBegin();
    while (other.GetNextRecord(record.data()) == 0 && test::ItemCode(other, record.data()) != 8) {
    }
    ASSERT_EQ(other.GetCurrentRecord(record.data(), true), 0);
    ItemRow moved = model[8];
    moved.Code = 901;
    test::PutItem(other, record.data(), moved);
    other.ModifyRecord(record.data());
    model.erase(8);
    model[901] = moved;
  });
  const struct {
    TQueryStatement* Statement;
    int32_t Code;
    int32_t Affected;
  } cases[] = {{&setQty, 900, 1}, {&setQty, 8, 0},   {&setQty, 901, 1}, {&setQty, 9, 0},
               {&remove, 9, 0},   {&remove, 900, 1}, {&remove, 8, 0}};
  // Every run is keyed: the index gives its records, no set of the table's records is built.
  const int64_t built = setQty.DataQuery()->MasterSourceTable()->DataCursor()->FilterSetsBuilt() +
                        remove.DataQuery()->MasterSourceTable()->DataCursor()->FilterSetsBuilt();
  for (const auto& c : cases) {
    const bool updating = c.Statement == &setQty;
    EXPECT_EQ(run(*c.Statement, updating ? std::optional<int32_t>(c.Code) : std::nullopt, c.Code), c.Affected)
        << c.Code;
    if (c.Affected == 0)
      continue;
    if (updating)
      model[c.Code].Qty = c.Code;
    else
      model.erase(c.Code);
  }
  EXPECT_EQ(setQty.DataQuery()->MasterSourceTable()->DataCursor()->FilterSetsBuilt() +
                remove.DataQuery()->MasterSourceTable()->DataCursor()->FilterSetsBuilt(),
            built);
  ExpectModel("after the other session's changes");

  WithOtherSessionsCursor([&](TDataCursor& holder) {
    std::vector<uint8_t> record(holder.RecordSize());
    holder.SetToBegin();
    while (holder.GetNextRecord(record.data()) == 0 && test::ItemCode(holder, record.data()) != 12) {
    }
    holder.LockRecord(0);
    Parameters parameters;
    parameters.Integer(-1).Integer(12);
    const test::TSqlError error = Execute(setQty, parameters.Block());
    EXPECT_EQ(error.Code, QORVAN_RECLOCKFAILED) << error.Text;
    holder.UnlockRecord(holder.PhysicalRecordNumber());
  });
  ExpectModel("locked elsewhere");
}

TEST_F(ChangeStatements, UpdateValuesReadTheColumnsWrittenBeforeThemAndTextIsCutToTheColumn) {
  // Each SET value reads the row as the columns before it left it: Qty takes Code, then Code the new
  // Qty plus 1000.
  ASSERT_EQ(Run("UPDATE itens SET Qty = Code, Code = Qty + 1000 WHERE Code <= 3 AND Qty IS NOT NULL").Code,
            0);
  std::map<int32_t, ItemRow> moved;
  for (int32_t code = 1; code <= 3; ++code) {
    ItemRow row = model[code];
    if (!row.Qty)
      continue;
    model.erase(code);
    row.Qty = code;
    row.Code = code + 1000;
    moved[row.Code] = row;
  }
  model.merge(moved);
  ASSERT_EQ(Run("UPDATE itens SET Name = 'um nome longo demais para a coluna' WHERE Code = 10").Code, 0);
  model[10].Name = "um nome longo de";
  ExpectModel("swap and cut");
}

TEST_F(ChangeStatements, PlanOfAnUpdate) {
  std::string plan;
  ASSERT_EQ(Run("UPDATE itens SET Price = 1 WHERE Code < 20 AND NOT (Price > 50)", &plan).Code, 0);
  const std::string rule(80, '=');
  // The timing line is the only one that varies.
  const size_t footer = plan.find(">>>>> ");
  ASSERT_NE(footer, std::string::npos);
  plan.erase(plan.find(" in ", footer), plan.find("\r\n", footer) - plan.find(" in ", footer));
  const int32_t matches =
      CountModel([](const ItemRow& r) { return r.Code < 20 && !(r.Price && *r.Price > 50); });
  EXPECT_EQ(plan, rule + "\r\nSQL statement (Executed with 4.43 Build 1)\r\n" + rule +
                      "\r\n\r\nUPDATE itens SET Price = 1 WHERE Code < 20 AND NOT (Price > 50)\r\n\r\n"
                      "Tables Involved\r\n---------------\r\n\r\n"
                      "itens (itens) table opened shared, has 300 rows\r\n\r\n"
                      "WHERE Clause Execution\r\n----------------------\r\n\r\n"
                      "NOTE: Using a NOT operator will force an optimized condition to be partially-\r\n"
                      "optimized due to the need for an additional record scan to remove deleted \r\n"
                      "records\r\n\r\n"
                      "The expression:\r\n\r\nCode < 20 AND NOT Price > 50\r\n\r\n"
                      "is PARTIALLY-OPTIMIZED, covers 19 rows or index keys, costs 2109 bytes, and \r\n"
                      "will be applied to the itens table (itens) before any joins\r\n\r\n" +
                      rule + "\r\n>>>>> " + std::to_string(matches) + " rows affected\r\n" + rule + "\r\n");
}

TEST_F(ChangeStatements, InsertValuesConvertAndReportMismatches) {
  ASSERT_EQ(Run("INSERT INTO itens VALUES (1001, 'Nova', 7, 3, 'prego cola')").Code, 0);
  model[1001] = ItemRow{1001, "Nova", 7, 3.0, "prego cola"};
  ASSERT_EQ(Run("INSERT INTO itens (Price, Code) VALUES (2.5, 1002)").Code, 0);
  model[1002] = ItemRow{1002, std::nullopt, std::nullopt, 2.5, std::nullopt};
  ExpectModel("inserted");

  struct Case {
    const char* text;
    const char* message;
  };
  const Case errors[] = {
      {"INSERT INTO itens VALUES (1003, 'x')",
       "The number of columns must match match the number of values in INSERT SQL statement"},
      {"INSERT INTO itens (Code, Name) VALUES (1003)",
       "The number of columns must match match the number of values in INSERT SQL statement"},
      {"INSERT INTO itens (Code) VALUES (Qty)",
       "Expected column name but instead found Qty in INSERT SQL statement"},
      {"INSERT INTO itens (Nada) VALUES (1)",
       "Expected column name but instead found Nada in INSERT SQL statement"},
      {"UPDATE itens SET Nada = 1", "Expected column name but instead found Nada in UPDATE SQL statement"},
      {"UPDATE itens SET Code = 1 WHERE Qty + 1", "Expected NULL, Boolean expression but instead found + in "
                                                  "UPDATE SQL statement"},
  };
  for (const Case& c : errors) {
    const test::TSqlError error = PrepareError(c.text);
    EXPECT_EQ(error.Code, 11949) << c.text;
    EXPECT_EQ(error.Message, c.message) << c.text;
  }
  // Parameters are verified again at each execution against the column they fill.
  TQueryStatement& statement = Prepare("INSERT INTO itens (Code, Qty) VALUES (1004, ?)");
  Parameters text;
  text.Text("muitos");
  const test::TSqlError wrongType = Execute(statement, text.Block());
  EXPECT_EQ(wrongType.Code, 11949);
  EXPECT_EQ(wrongType.Message,
            "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, "
            "Float, or BCD expression but instead found ? in INSERT SQL statement");
  // A key violation changes nothing.
  EXPECT_EQ(Run("INSERT INTO itens (Code, Name) VALUES (5, 'repetido')").Code, QORVAN_KEYVIOL);
  ExpectModel("after the errors");
}

// An INSERT reads none of the records already stored: the cost of a row must not grow with the table.
TEST_F(ChangeStatements, InsertReadsNoExistingRecords) {
  TQueryStatement& statement = Prepare("INSERT INTO itens (Code, Name, Qty) VALUES (?, ?, ?)");
  const TDataCursor& cursor = *statement.DataQuery()->MasterSourceTable()->DataCursor();
  const int64_t opened = cursor.RecordsRead();
  for (int32_t code = 2001; code <= 2005; ++code) {
    Parameters parameters;
    parameters.Integer(code).Text("novo").Integer(code - 2000);
    ASSERT_EQ(Execute(statement, parameters.Block()).Code, 0) << code;
    EXPECT_EQ(statement.RowsAffected(), 1) << code;
    ItemRow row;
    row.Code = code;
    row.Name = "novo";
    row.Qty = code - 2000;
    model[code] = row;
  }
  // At most the row just written is read back, once per INSERT.
  EXPECT_LE(cursor.RecordsRead() - opened, 5);
  // The statement's own cursor still walks every row, old and new.
  TQueryStatement& remove = Prepare("DELETE FROM itens WHERE Price > 100000 OR Qty = 3");
  ASSERT_EQ(Execute(remove).Code, 0);
  const int32_t removed = CountModel([](const ItemRow& row) { return row.Qty == 3; });
  EXPECT_EQ(statement.RowsAffected(), 1);
  EXPECT_EQ(remove.RowsAffected(), removed);
  std::erase_if(model, [](const auto& entry) { return entry.second.Qty == 3; });
  ExpectModel("after the inserts");
}

// A prepared INSERT run again after other statements deleted rows (the table then has free slots, so
// its live records are not simply every slot) still reads only around the row it wrote last, also when
// that row is gone.
TEST_F(ChangeStatements, APreparedInsertAfterOtherStatementsDeletedRowsReadsNoWholeTable) {
  TQueryStatement& statement = Prepare("INSERT INTO itens (Code, Name, Qty) VALUES (?, ?, ?)");
  const TDataCursor& cursor = *statement.DataQuery()->MasterSourceTable()->DataCursor();
  const auto insert = [&](int32_t code) { InsertNew(statement, code); };
  const struct {
    const char* Delete;
    std::function<bool(int32_t)> Deletes;
    int32_t Inserted;
  } steps[] = {
      {"DELETE FROM itens WHERE Code = 7 OR Code = 9", [](int32_t code) { return code == 7 || code == 9; },
       3001},
      // The row the INSERT stands on is gone: it lands on the next one.
      {"DELETE FROM itens WHERE Code = 3001", [](int32_t code) { return code == 3001; }, 3002},
      // Gone with every row after it: it lands on the one before.
      {"DELETE FROM itens WHERE Code >= 3000", [](int32_t code) { return code >= 3000; }, 3003},
  };
  insert(3000);
  for (const auto& step : steps) {
    ASSERT_EQ(Run(step.Delete).Code, 0) << step.Delete;
    std::erase_if(model, [&](const auto& entry) { return step.Deletes(entry.first); });
    const int64_t before = cursor.RecordsRead();
    insert(step.Inserted);
    EXPECT_LE(cursor.RecordsRead() - before, 6) << step.Delete;
  }
  ExpectModel("after the inserts between deletes");
}

// The row a prepared INSERT wrote last went with a run of several hundred rows after it, few beside the
// table's: the INSERT lands again on the live row before that run by reading the run, not the table.
TEST_F(ChangeStatements, APreparedInsertWhoseRowWentWithALongRunOfRowsReadsThatRunOnly) {
  TQueryStatement& statement = Prepare("INSERT INTO itens (Code, Name, Qty) VALUES (?, ?, ?)");
  const TDataCursor& cursor = *statement.DataQuery()->MasterSourceTable()->DataCursor();
  const auto insert = [&](int32_t code) { InsertNew(statement, code); };
  // Slots 301..1300; the INSERT stands on the last.
  for (int32_t code = 3000; code < 4000; ++code)
    insert(code);
  ASSERT_EQ(Run("DELETE FROM itens WHERE Code >= 3700").Code, 0);
  std::erase_if(model, [](const auto& entry) { return entry.first >= 3700; });
  const int64_t before = cursor.RecordsRead();
  insert(4000);
  EXPECT_LE(cursor.RecordsRead() - before, 310) << "the table has 1300 slots, 300 of them freed";
  ExpectModel("after the insert over the freed run");
}

// A prepared INSERT run in transactions of five rows keeps the set of its table's live records as
// "every record" while it only appends: the work on that set is the same for a table of 300 rows and
// one of 5,300 (it wrote out the whole set for every row before).
TEST_F(ChangeStatements, APreparedInsertsWorkOnItsRecordSetDoesNotGrowWithTheTable) {
  TQueryStatement& statement = Prepare("INSERT INTO itens (Code, Name, Qty) VALUES (?, ?, ?)");
  const auto setWork = [&](int32_t firstCode) {
    // Five rows a transaction, as a saved document writes its items.
    const auto save = [&](int32_t first) {
      EXPECT_EQ(Run("START TRANSACTION").Code, 0);
      for (int32_t code = first; code < first + 5; ++code)
        InsertNew(statement, code);
      EXPECT_EQ(Run("COMMIT").Code, 0);
    };
    save(firstCode); // the first after a change outside the statement rebuilds the set
    const int64_t before = TDataBitmap::WordsVisited();
    for (int32_t code = firstCode + 5; code < firstCode + 55; code += 5)
      save(code);
    return TDataBitmap::WordsVisited() - before;
  };
  const int64_t small = setWork(20000);
  {
    TDataCursor cursor(*directory);
    cursor.SetTableName("itens");
    cursor.OpenCursor();
    std::mt19937 random(29);
    for (int32_t code = 30000; code < 35000; ++code) {
      const ItemRow row = test::RandomItem(random, code);
      test::AppendItem(cursor, row);
      model[code] = row;
    }
    cursor.CloseCursor(false);
  }
  const int64_t large = setWork(50000);
  EXPECT_LE(large, small + 50) << "small table: " << small << " words";
  ExpectModel("after the inserts");
}

// A cursor in physical order over a table whose first rows were deleted reads its first row by reading
// up to it, not the whole table; the next row follows in physical order.
TEST_F(ChangeStatements, TheFirstRowAfterFreedSlotsIsReadWithoutTheWholeTable) {
  ASSERT_EQ(Run("DELETE FROM itens WHERE Code <= 60").Code, 0);
  TDataCursor cursor(*directory);
  cursor.SetTableName("itens");
  cursor.OpenCursor();
  cursor.SetIndexPos(kPhysicalOrderPos);
  std::vector<uint8_t> record(cursor.RecordSize());
  const int64_t before = cursor.RecordsRead();
  ASSERT_EQ(cursor.GetFirstRecord(record.data()), 0);
  EXPECT_EQ(test::ItemCode(cursor, record.data()), 61);
  EXPECT_LE(cursor.RecordsRead() - before, 64) << "the table has 300 slots, 60 of them freed";
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  EXPECT_EQ(test::ItemCode(cursor, record.data()), 62);
  EXPECT_EQ(cursor.RecordCount(), kRows - 60);
  cursor.CloseCursor(false);
}

// Each INSERT prepared anew (as a query component does per row) opens its own cursor on the target:
// neither the preparation nor the execution reads the stored rows, only the row just written.
TEST_F(ChangeStatements, AFreshlyPreparedInsertReadsOnlyTheRowItWrites) {
  {
    TDataCursor cursor(*directory);
    cursor.SetTableName("itens");
    cursor.OpenCursor();
    std::mt19937 random(23);
    for (int32_t code = kRows + 1; code <= 2000; ++code) {
      const ItemRow row = test::RandomItem(random, code);
      test::AppendItem(cursor, row);
      model[code] = row;
    }
    cursor.CloseCursor(false);
  }
  for (int32_t code = 2001; code <= 2003; ++code) {
    TQueryStatement& statement =
        Prepare("INSERT INTO itens (Code, Name) VALUES (" + std::to_string(code) + ", 'novo')");
    TDataCursor& cursor = *statement.DataQuery()->MasterSourceTable()->DataCursor();
    EXPECT_EQ(cursor.RecordsRead(), 0) << code;
    ASSERT_EQ(Execute(statement).Code, 0) << code;
    EXPECT_EQ(statement.RowsAffected(), 1);
    EXPECT_LE(cursor.RecordsRead(), 1) << code;
    ItemRow row;
    row.Code = code;
    row.Name = "novo";
    model[code] = row;
    // The same cursor still counts and walks every live row when asked.
    EXPECT_EQ(cursor.RecordCount(), static_cast<int32_t>(model.size())) << code;
    std::vector<uint8_t> record(cursor.RecordSize());
    std::set<int32_t> codes;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
      codes.insert(test::ItemCode(cursor, record.data()));
    EXPECT_EQ(codes.size(), model.size()) << code;
    EXPECT_TRUE(codes.count(code)) << code;
  }
  ExpectModel("after the fresh inserts");
}

TEST_F(ChangeStatements, OwnTransactionCommitsEveryIntervalAndRollsBackOnErrorOrAbort) {
  std::vector<uint8_t> triggers;
  DataEngine().Hooks().SetTransactionTriggerCallback(
      [&](uint8_t type, TDataSession*, TDataDirectory*, const std::vector<std::string>&) {
        triggers.push_back(type);
      });
  struct Reset {
    ~Reset() { DataEngine().Hooks().SetTransactionTriggerCallback({}); }
  } reset;

  // One own transaction: started once, committed once at the end (interval commits keep the locks).
  ASSERT_EQ(Run("UPDATE itens SET Qty = 1 WHERE Code <= 50 COMMIT INTERVAL 7").Code, 0);
  EXPECT_EQ(triggers, (std::vector<uint8_t>{0, 1}));
  EXPECT_FALSE(directory->InTransaction());
  for (auto& [code, row] : model)
    if (code <= 50)
      row.Qty = 1;

  // A key violation half-way rolls the whole statement back.
  triggers.clear();
  const test::TSqlError violation = Run("UPDATE itens SET Code = 5000 + Code MOD 2 WHERE Code > 100");
  EXPECT_EQ(violation.Code, QORVAN_KEYVIOL);
  EXPECT_EQ(triggers, (std::vector<uint8_t>{0, 2}));
  ExpectModel("after the violation");

  // An abort keeps what earlier intervals committed and rolls back the rest.
  TQueryStatement& statement = Prepare("DELETE FROM itens COMMIT INTERVAL 100");
  std::vector<uint16_t> percents;
  statement.SetAbortProgressCallback(nullptr, [&](TClientData*, uint16_t percent, bool& abort) {
    percents.push_back(percent);
    abort = percent >= 50;
  });
  triggers.clear();
  ASSERT_EQ(Execute(statement).Code, 0);
  EXPECT_EQ(statement.RowsAffected(), 100);
  EXPECT_EQ(triggers, (std::vector<uint8_t>{0, 2}));
  ASSERT_FALSE(percents.empty());
  EXPECT_GE(percents.back(), 50);
  EXPECT_EQ(Rows().size(), static_cast<size_t>(kRows - 100));
}

// UPDATE changes each record under its record lock: a record another session holds stops the
// statement, and its own transaction leaves every row as it was.
TEST_F(ChangeStatements, ARecordLockedElsewhereStopsTheUpdateAndNothingChanges) {
  WithOtherSessionsCursor([&](TDataCursor& holder) {
    holder.SetToBegin();
    for (int i = 0; i < 40; ++i)
      ASSERT_EQ(holder.GetNextRecord(nullptr), 0);
    holder.LockRecord(0);
    const test::TSqlError error = Run("UPDATE itens SET Qty = -1 WHERE Code <= 60");
    EXPECT_EQ(error.Code, QORVAN_RECLOCKFAILED) << error.Text;
    ExpectModel("locked elsewhere");
    holder.UnlockRecord(holder.PhysicalRecordNumber());
  });
  ASSERT_EQ(Run("UPDATE itens SET Qty = -1 WHERE Code <= 60").Code, 0);
  for (auto& [code, row] : model)
    if (code <= 60)
      row.Qty = -1;
  ExpectModel("unlocked");
}

// Inside the caller's transaction a change commits nothing of its own, unless it gives COMMIT
// INTERVAL: then the caller's transaction is committed at each multiple and stays open, so that the
// caller's rollback undoes only the rows after the last one.
TEST_F(ChangeStatements, InsideTheCallersTransactionOnlyACommitIntervalCommits) {
  std::vector<uint8_t> triggers;
  DataEngine().Hooks().SetTransactionTriggerCallback(
      [&](uint8_t type, TDataSession*, TDataDirectory*, const std::vector<std::string>&) {
        triggers.push_back(type);
      });
  struct Reset {
    ~Reset() { DataEngine().Hooks().SetTransactionTriggerCallback({}); }
  } reset;
  ASSERT_EQ(Run("START TRANSACTION").Code, 0);
  TQueryStatement& whole = Prepare("DELETE FROM itens WHERE Code > 10");
  ASSERT_EQ(Execute(whole).Code, 0);
  EXPECT_EQ(whole.RowsAffected(), kRows - 10);
  EXPECT_TRUE(directory->InTransaction());
  EXPECT_EQ(Run("ROLLBACK").Code, 0);
  EXPECT_EQ(triggers, (std::vector<uint8_t>{0, 2}));
  ExpectModel("after the caller's rollback");

  // 288 rows in physical (code) order: 57 commits of 5, the last 3 rows left to the caller.
  triggers.clear();
  ASSERT_EQ(Run("START TRANSACTION").Code, 0);
  TQueryStatement& interval = Prepare("DELETE FROM itens WHERE Code > 12 COMMIT INTERVAL 5");
  ASSERT_EQ(Execute(interval).Code, 0);
  EXPECT_EQ(interval.RowsAffected(), kRows - 12);
  EXPECT_TRUE(directory->InTransaction());
  EXPECT_EQ(Run("ROLLBACK").Code, 0);
  // The interval commits keep the transaction going: no commit ends it.
  EXPECT_EQ(triggers, (std::vector<uint8_t>{0, 2}));
  for (int32_t code = 13; code <= kRows - 3; ++code)
    model.erase(code);
  ExpectModel("committed at the intervals");
}

// An UPDATE digests the hashes of the rows it changes side by side, in groups it writes back before
// each interval commit, at the end and on the way out of a failure: every row then carries the hash of
// its bytes, whether the statement went through, committed at intervals, stopped half-way inside the
// caller's transaction (which commits or rolls back) or rolled back its own.
TEST_F(ChangeStatements, UpdatedRowsCarryTheHashOfTheirBytesHoweverTheStatementEnds) {
  const uint64_t sideBySide = MD5DigestsSideBySideOnThisThread();
  ASSERT_EQ(Run("UPDATE itens SET Qty = 7, Price = 1.5").Code, 0);
  for (auto& [code, row] : model) {
    row.Qty = 7;
    row.Price = 1.5;
  }
  // 300 rows: all but the first (hashed at once) went side by side, sixteen at a time and the last
  // eleven together.
  EXPECT_GE(MD5DigestsSideBySideOnThisThread() - sideBySide, 299u);
  EXPECT_EQ(CodesWithWrongHashes(), std::vector<int32_t>{});
  ExpectModel("whole table");

  ASSERT_EQ(Run("UPDATE itens SET Name = 'lote' WHERE Code <= 37 COMMIT INTERVAL 5").Code, 0);
  for (auto& [code, row] : model)
    if (code <= 37)
      row.Name = "lote";
  EXPECT_EQ(CodesWithWrongHashes(), std::vector<int32_t>{});
  ExpectModel("interval commits");

  // Row 41 is locked by another session: rows 1 to 40 change before the statement fails.
  for (const char* end : {"COMMIT", "ROLLBACK", ""}) {
    SCOPED_TRACE(*end ? end : "own transaction");
    WithOtherSessionsCursor([&](TDataCursor& holder) {
      holder.SetToBegin();
      for (int i = 0; i < 41; ++i)
        ASSERT_EQ(holder.GetNextRecord(nullptr), 0);
      holder.LockRecord(0);
      if (*end != '\0') {
        ASSERT_EQ(Run("START TRANSACTION").Code, 0);
      }
      EXPECT_EQ(Run("UPDATE itens SET Qty = Qty + 100 WHERE Code <= 60").Code, QORVAN_RECLOCKFAILED);
      EXPECT_EQ(CodesWithWrongHashes(), std::vector<int32_t>{});
      holder.UnlockRecord(holder.PhysicalRecordNumber());
    });
    if (*end != '\0') {
      ASSERT_EQ(Run(end).Code, 0);
    }
    if (std::string(end) == "COMMIT")
      for (auto& [code, row] : model)
        if (code <= 40)
          row.Qty = *row.Qty + 100;
    EXPECT_EQ(CodesWithWrongHashes(), std::vector<int32_t>{});
    ExpectModel("after the failure");
  }
}

// An index on the record hash takes each record's new hash with its change: none waits.
TEST_F(ChangeStatements, AnIndexOnTheRecordHashStaysInStepWithAnUpdate) {
  ASSERT_EQ(Run("CREATE INDEX ByHash ON itens (RecordHash)").Code, 0);
  ASSERT_EQ(Run("UPDATE itens SET Qty = 3").Code, 0);
  EXPECT_EQ(CodesWithWrongHashes(), std::vector<int32_t>{});
  VerifyIndexes();
}

// Each changed row takes one record lock, kept until the statement's transaction ends; the kept locks
// then go back to the data file in runs, or scattered ones all at once, not one call each. Afterwards another
// session can lock the whole table, and while a statement holds its rows another session cannot lock one of
// them.
TEST_F(ChangeStatements, KeptRecordLocksGoBackInRunsWhenTheTransactionEnds) {
  for (const char* text : {"UPDATE itens SET Qty = Qty + 1", "DELETE FROM itens WHERE Code > 150"}) {
    const int64_t before = OSRangeLockCalls();
    ASSERT_EQ(Run(text).Code, 0) << text;
    const int64_t calls = OSRangeLockCalls() - before;
    const int32_t rows = statements.back()->RowsAffected();
    ASSERT_GE(rows, 150) << text;
    EXPECT_LT(calls, rows + 40) << text << ": " << calls << " lock calls for " << rows << " rows";
    WithOtherSessionsCursor([&](TDataCursor& holder) {
      EXPECT_NO_THROW(holder.LockTable()) << text;
      holder.UnlockTable();
    });
  }

  // Rows here and there give their kept locks back with one call: a commit of five costs what a
  // commit of one does.
  const auto commitCalls = [&](const char* text) {
    EXPECT_EQ(Run("START TRANSACTION").Code, 0);
    EXPECT_EQ(Run(text).Code, 0) << text;
    const int64_t before = OSRangeLockCalls();
    EXPECT_EQ(Run("COMMIT").Code, 0);
    return OSRangeLockCalls() - before;
  };
  const int64_t one = commitCalls("UPDATE itens SET Qty = 5 WHERE Code = 40");
  EXPECT_EQ(commitCalls("UPDATE itens SET Qty = 6 WHERE Code IN (3, 40, 77, 120, 141)"), one);
  WithOtherSessionsCursor([&](TDataCursor& holder) {
    EXPECT_NO_THROW(holder.LockTable()) << "every scattered row was given back";
    holder.UnlockTable();
  });

  ASSERT_EQ(Run("START TRANSACTION").Code, 0);
  ASSERT_EQ(Run("UPDATE itens SET Qty = 7 WHERE Code <= 20").Code, 0);
  WithOtherSessionsCursor([&](TDataCursor& holder) {
    holder.SetToBegin();
    ASSERT_EQ(holder.GetNextRecord(nullptr), 0);
    EXPECT_EQ(test::CatchSqlError([&] { holder.LockRecord(0); }).Code, QORVAN_RECLOCKFAILED);
    ASSERT_EQ(Run("ROLLBACK").Code, 0);
    EXPECT_NO_THROW(holder.LockTable()) << "the rollback gave every row back";
    holder.UnlockTable();
  });
}

// A DELETE walking the table in physical order takes the index entries of its rows out in batches:
// whichever way it ends — its own transaction, commit intervals, the caller's commit, an abort — every
// index holds exactly the live records, and a progress report sees the indexes already in step.
TEST_F(ChangeStatements, DeletesLeaveEveryIndexInStepWithTheRecords) {
  const auto verifyIndexes = [&](const std::string& context) {
    SCOPED_TRACE(context);
    VerifyIndexes();
  };
  const auto deleteModel = [&](double below) {
    std::erase_if(model,
                  [below](const auto& entry) { return entry.second.Price && *entry.second.Price < below; });
  };

  ASSERT_EQ(Run("DELETE FROM itens WHERE Price < 20").Code, 0);
  deleteModel(20);
  ExpectModel("own transaction");
  verifyIndexes("own transaction");

  ASSERT_EQ(Run("DELETE FROM itens WHERE Price < 35 COMMIT INTERVAL 7").Code, 0);
  deleteModel(35);
  ExpectModel("commit intervals");
  verifyIndexes("commit intervals");

  ASSERT_EQ(Run("START TRANSACTION").Code, 0);
  ASSERT_EQ(Run("DELETE FROM itens WHERE Price < 50").Code, 0);
  ASSERT_EQ(Run("COMMIT").Code, 0);
  deleteModel(50);
  ExpectModel("the caller's transaction");
  verifyIndexes("the caller's transaction");

  // Each report walks the table in the order of an index and finds only live records, as many as the
  // physical order has.
  TQueryStatement& statement = Prepare("DELETE FROM itens WHERE Price < 80");
  int reports = 0;
  statement.SetAbortProgressCallback(nullptr, [&](TClientData*, uint16_t percent, bool& abort) {
    TDataCursor reader(*directory);
    reader.SetTableName("itens");
    reader.OpenCursor();
    const int32_t physical = reader.RecordCount();
    reader.SetIndexName("ByQtyDesc");
    std::vector<uint8_t> record(reader.RecordSize());
    int32_t walked = 0;
    reader.SetToBegin();
    while (reader.GetNextRecord(record.data()) == 0)
      ++walked;
    EXPECT_EQ(walked, physical) << "at " << percent << "%";
    reader.CloseCursor(false);
    ++reports;
    abort = percent >= 60;
  });
  ASSERT_EQ(Execute(statement).Code, 0);
  EXPECT_GT(reports, 1);
  statements.clear();
  verifyIndexes("an abort");
  deleteModel(50);
  ExpectModel("an abort rolls the statement back");
}

// Cursors work on the engine's own index files.
// A table "notas": ID (auto-increment) and Texto (memo, full-text indexed).
class MemoStatements : public SqlFixture {
protected:
  MemoStatements() {
    InstallSharedIndexFile();
    TNewTableOptions options;
    std::vector<TFieldDefinition> fields{test::TableField(1, "ID", dtInteger, 0, stAutoInc),
                                         test::TableField(2, "Texto", dtBlob, 0, stMemo)};
    TIndexDefinitions indexes{};
    indexes[0].KeyFields[0] = 1;
    indexes[31].KeyFields[0] = 2;
    test::CreateTestTable(Folder(), "notas", "db", options, fields, 0, indexes, false);
  }

  // "ID:text" per row in physical order, "ID:-" for a NULL memo.
  std::string Notes() {
    TDataCursor cursor(*directory);
    cursor.SetTableName("notas");
    cursor.OpenCursor();
    std::vector<uint8_t> record(cursor.RecordSize());
    std::string text;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      uint8_t id[4] = {};
      bool blank = false;
      cursor.GetField(1, record.data(), id, blank);
      std::string memo = "-";
      uint8_t unused[8] = {};
      cursor.GetField(2, record.data(), unused, blank);
      if (!blank) {
        int32_t size = 0;
        cursor.OpenBlob(2, record.data(), kBlobReadMode, size);
        memo.assign(static_cast<size_t>(size), '\0');
        int32_t read = 0;
        if (size > 0)
          cursor.GetBlob(2, record.data(), 0, reinterpret_cast<uint8_t*>(memo.data()), size, read, false);
        cursor.FreeBlob(2, record.data(), false, false);
      }
      text += (text.empty() ? "" : " ") + std::to_string(GetInt32(id)) + ":" + memo;
    }
    cursor.CloseCursor(false);
    return text;
  }
};

// Memo values are written whole, replaced, emptied by NULL; TEXTSEARCH conditions run through the
// full-text index; LASTAUTOINC reads the table's last auto-increment value.
TEST_F(MemoStatements, MemoValuesTextSearchAndLastAutoInc) {
  for (const char* text :
       {"INSERT INTO notas (Texto) VALUES ('parafuso e porca')", "INSERT INTO notas (Texto) VALUES ('prego')",
        "INSERT INTO notas (Texto) VALUES ('porca')"})
    ASSERT_EQ(Run(text).Code, 0) << text;
  EXPECT_EQ(Notes(), "1:parafuso e porca 2:prego 3:porca");
  std::string plan;
  ASSERT_EQ(Run("UPDATE notas SET Texto = 'arruela' WHERE TEXTSEARCH('porca' IN Texto)", &plan).Code, 0);
  EXPECT_NE(plan.find("NOTE: Optimized TEXTSEARCH() conditions do not use statistics"), std::string::npos)
      << plan;
  EXPECT_NE(plan.find("is OPTIMIZED"), std::string::npos) << plan;
  EXPECT_EQ(Notes(), "1:arruela 2:prego 3:arruela");
  ASSERT_EQ(Run("UPDATE notas SET Texto = NULL WHERE ID = 2").Code, 0);
  ASSERT_EQ(Run("INSERT INTO notas (Texto) VALUES ('cola')").Code, 0);
  ASSERT_EQ(Run("UPDATE notas SET Texto = 'ultima' WHERE ID = LASTAUTOINC('notas')").Code, 0);
  EXPECT_EQ(Notes(), "1:arruela 2:- 3:arruela 4:ultima");
  EXPECT_EQ(Run("DELETE FROM notas WHERE ID = LASTAUTOINC('outra')").Code, QORVAN_OSENOENT);
}

class ChangeVisibility : public SqlFixture {
protected:
  ChangeVisibility() { InstallSharedIndexFile(); }
};

// Another process sees the rows an UPDATE changes only once its transaction commits.
TEST_F(ChangeVisibility, AnotherProcessSeesChangesOnlyAfterCommit) {
  test::CreateStockTable(*directory, "stock");
  for (const char* text :
       {"INSERT INTO stock VALUES (1)", "INSERT INTO stock VALUES (2)", "INSERT INTO stock VALUES (3)"})
    ASSERT_EQ(Run(text).Code, 0);
  test::ChildProcess process;
  ASSERT_EQ(process.Call("sql_open " + Folder() + " shared"), "ok");
  ASSERT_EQ(Run("START TRANSACTION").Code, 0);
  ASSERT_EQ(Run("UPDATE stock SET Qtde = Qtde * 10 WHERE Qtde >= 2").Code, 0);
  ASSERT_EQ(Run("DELETE FROM stock WHERE Qtde = 1").Code, 0);
  EXPECT_EQ(process.Call("sql_read"), "ok 1,2,3");
  ASSERT_EQ(Run("COMMIT").Code, 0);
  EXPECT_EQ(process.Call("sql_read"), "ok 20,30");
}

// A statement writing row after row locks its rows ahead of its walk, many with one call to the
// system, yet another process sees locked exactly the rows it changed, until the transaction ends; a
// row that process holds stops the statement with its error, nothing changed and nothing left locked.
TEST_F(ChangeVisibility, RowsWrittenInOneWalkAreLockedForOtherProcessesWithFewCalls) {
  constexpr int kRows = 200, kChanged = 150;
  test::CreateStockTable(*directory, "stock");
  for (int quantity = 1; quantity <= kRows; ++quantity)
    ASSERT_EQ(Run("INSERT INTO stock VALUES (" + std::to_string(quantity) + ")").Code, 0);
  test::ChildProcess process;
  ASSERT_EQ(process.Call("sql_open " + Folder() + " shared"), "ok");
  const std::string original = process.Call("sql_read");
  const auto lockFromOutside = [&](int record) {
    const std::string answer = process.Call("sql_lock " + std::to_string(record));
    if (answer == "ok") {
      EXPECT_EQ(process.Call("sql_unlock " + std::to_string(record)), "ok");
    }
    return answer;
  };
  for (const char* text :
       {"UPDATE stock SET Qtde = Qtde + 1000 WHERE Qtde <= 150", "DELETE FROM stock WHERE Qtde <= 150"}) {
    ASSERT_EQ(Run("START TRANSACTION").Code, 0);
    const int64_t before = OSRangeLockCalls();
    ASSERT_EQ(Run(text).Code, 0) << text;
    const int64_t calls = OSRangeLockCalls() - before;
    EXPECT_EQ(statements.back()->RowsAffected(), kChanged) << text;
    EXPECT_LT(calls, kChanged / 10) << text;
    for (int record : {1, 2, 64, 65, 66, 149, 150})
      EXPECT_EQ(lockFromOutside(record), "10258") << text << ", record " << record;
    for (int record : {151, 152, 193, 194, 200})
      EXPECT_EQ(lockFromOutside(record), "ok") << text << ", record " << record;
    ASSERT_EQ(Run("ROLLBACK").Code, 0);
    for (int record : {1, 150})
      EXPECT_EQ(lockFromOutside(record), "ok") << text << ", record " << record << " after the rollback";
  }
  EXPECT_EQ(process.Call("sql_read"), original);

  ASSERT_EQ(process.Call("sql_lock 100"), "ok");
  const test::TSqlError error = Run("UPDATE stock SET Qtde = 0");
  EXPECT_EQ(error.Code, QORVAN_RECLOCKFAILED) << error.Text;
  EXPECT_NE(error.Text.find("Cannot lock record in the table 'stock'"), std::string::npos) << error.Text;
  ASSERT_EQ(process.Call("sql_unlock 100"), "ok");
  EXPECT_EQ(process.Call("sql_read"), original);
  for (int record : {1, 99, 101, 164, 200})
    EXPECT_EQ(lockFromOutside(record), "ok") << "record " << record << " after the failed statement";
}

// A long walk that locks every row it meets takes ever longer runs of locks ahead: thousands of rows
// cost a handful of calls to the system, and the rows past the last one it changed stay free.
TEST_F(ChangeVisibility, ALongWalkLocksItsRowsInAFewCalls) {
  constexpr int kRows = 2048, kChanged = 2000;
  test::CreateStockTable(*directory, "stock");
  ASSERT_EQ(Run("INSERT INTO stock VALUES (1)").Code, 0);
  for (int rows = 1; rows < kRows; rows *= 2)
    ASSERT_EQ(Run("INSERT INTO stock SELECT Qtde + " + std::to_string(rows) + " FROM stock").Code, 0);
  test::ChildProcess process;
  ASSERT_EQ(process.Call("sql_open " + Folder() + " shared"), "ok");
  ASSERT_EQ(Run("START TRANSACTION").Code, 0);
  const int64_t before = OSRangeLockCalls();
  ASSERT_EQ(Run("UPDATE stock SET Qtde = Qtde + 10000 WHERE Qtde <= " + std::to_string(kChanged)).Code, 0);
  EXPECT_EQ(statements.back()->RowsAffected(), kChanged);
  // Runs of one length would take kChanged / 64 calls.
  EXPECT_LE(OSRangeLockCalls() - before, 12);
  for (int record : {1, 1500, kChanged})
    EXPECT_EQ(process.Call("sql_lock " + std::to_string(record)), "10258") << "record " << record;
  for (int record : {kChanged + 1, kRows}) {
    EXPECT_EQ(process.Call("sql_lock " + std::to_string(record)), "ok") << "record " << record;
    EXPECT_EQ(process.Call("sql_unlock " + std::to_string(record)), "ok");
  }
  ASSERT_EQ(Run("COMMIT").Code, 0);
  EXPECT_EQ(process.Call("sql_lock " + std::to_string(kChanged)), "ok");
}

// DELETE and UPDATE test each row against the canned result of their IN sub-select, which runs once
// before the change (so the UPDATE of the table it reads still sees the old rows).
TEST_F(ChangeStatements, InSubSelectsChooseTheRowsChanged) {
  test::CreateStockTable(*directory, "stock");
  for (const char* text : {"INSERT INTO stock VALUES (5)", "INSERT INTO stock VALUES (7)",
                           "INSERT INTO stock VALUES (7)", "INSERT INTO stock VALUES (400)"})
    ASSERT_EQ(Run(text).Code, 0);
  TQueryStatement& deleting = Prepare("DELETE FROM itens WHERE Code IN (SELECT Qtde FROM stock)");
  ASSERT_EQ(Execute(deleting).Code, 0);
  EXPECT_EQ(deleting.RowsAffected(), 2);
  model.erase(5);
  model.erase(7);
  ExpectModel("DELETE ... IN");

  TQueryStatement& updating =
      Prepare("UPDATE itens SET Qty = -1 WHERE Code < 10 AND Code NOT IN (SELECT Qtde - 1 FROM stock)");
  ASSERT_EQ(Execute(updating).Code, 0);
  EXPECT_EQ(updating.RowsAffected(), 5); // 1, 2, 3, 8 and 9: 4 and 6 are in the sub-select
  for (int32_t code : {1, 2, 3, 8, 9})
    model[code].Qty = -1;
  ExpectModel("UPDATE ... NOT IN");

  // The sub-select reads the table being changed: every row it saw before the change is doubled once.
  ASSERT_EQ(
      Run("UPDATE stock SET Qtde = Qtde * 2 WHERE Qtde IN (SELECT Qtde FROM stock WHERE Qtde < 10)").Code, 0);
  EXPECT_EQ(FirstColumnIntegers(Prepare("SELECT Qtde FROM stock ORDER BY Qtde")),
            (std::vector<int32_t>{10, 14, 14, 400}));
}

// Values take the column's type: a date text becomes a date, an integer a float, TRUE an integer, a
// fraction is rounded or cut into an integer column, and a longer text is cut to the column.
TEST_F(ChangeStatements, InsertValuesTakeTheColumnsType) {
  TNewTableOptions options;
  std::vector<TFieldDefinition> fields{
      test::TableField(1, "Dia", dtDate), test::TableField(2, "Nome", dtString, 5),
      test::TableField(3, "Valor", dtFloat), test::TableField(4, "N", dtInteger)};
  TIndexDefinitions indexes{};
  test::CreateTestTable(Folder(), "datas", "db", options, fields, 0, indexes, false);
  ASSERT_EQ(Run("INSERT INTO datas VALUES ('2024-01-31', 'abcdefgh', 3, TRUE)").Code, 0);
  ASSERT_EQ(Run("INSERT INTO datas (N, Nome) VALUES (7.0, NULL)").Code, 0);
  TDataCursor cursor(*directory);
  cursor.SetTableName("datas");
  cursor.OpenCursor();
  std::vector<uint8_t> record(cursor.RecordSize());
  uint8_t value[16] = {};
  bool blank = false;
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  cursor.GetField(1, record.data(), value, blank);
  int32_t year = 0, month = 0, day = 0;
  DayNumberToDate(GetInt32(value), year, month, day);
  EXPECT_EQ(year * 10000 + month * 100 + day, 20240131);
  cursor.GetField(2, record.data(), value, blank);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value)), "abcde");
  cursor.GetField(3, record.data(), value, blank);
  double number = 0;
  std::memcpy(&number, value, 8);
  EXPECT_EQ(number, 3.0);
  cursor.GetField(4, record.data(), value, blank);
  EXPECT_EQ(GetInt32(value), 1);
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  cursor.GetField(2, record.data(), value, blank);
  EXPECT_TRUE(blank);
  cursor.GetField(4, record.data(), value, blank);
  EXPECT_EQ(GetInt32(value), 7);
  EXPECT_EQ(cursor.GetNextRecord(record.data()), QORVAN_EOF);
  cursor.CloseCursor(false);
}

} // namespace change_statements_test
} // namespace qorvan
