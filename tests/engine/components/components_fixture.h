#pragma once

// The component layer over a temporary folder: the engine initialised once for the suite, short lock
// waits, a database "db" on the folder and a table "estoque" (ID auto-increment, unique Codigo,
// Qtde, Nome, memo Obs) with the secondary indexes PorCodigo (unique) and PorQtde.

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/query.h"
#include "engine/components/session.h"
#include "engine/components/table.h"
#include "platform/data/data_source.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorvan::test {

class ComponentsTest : public ::testing::Test {
public:
  void SetUp() override {
    Initialize();
    TQORVANEngineInstance& engine = EngineInstance();
    engine.SetActive(false);
    for (auto setting : {TQORVANEngineInstance::lsReadRetries, TQORVANEngineInstance::lsWriteRetries,
                         TQORVANEngineInstance::lsTransRetries})
      engine.SetLockSetting(setting, 2);
    for (auto setting : {TQORVANEngineInstance::lsReadWait, TQORVANEngineInstance::lsWriteWait,
                         TQORVANEngineInstance::lsTransWait})
      engine.SetLockSetting(setting, 1);
    DefaultSession().SetLockRetryCount(2);
    DefaultSession().SetLockWaitTime(1);
    database = std::make_unique<TQORVANDatabase>();
    database->SetDatabaseName("db");
    database->SetDirectory(dir.Path().string());
    database->Open();
  }
  void TearDown() override {
    database.reset();
    EngineInstance().SetActive(false);
  }

  std::unique_ptr<TQORVANTable> MakeTable(const std::string& name = "estoque") {
    auto table = std::make_unique<TQORVANTable>();
    if (!sessionName.empty())
      table->SetSessionName(sessionName);
    table->SetDatabaseName("db");
    table->SetTableName(name);
    return table;
  }

  // "estoque" in the order of PorQtde, opened as the detail of `master` through `source` on Qtde: it
  // shows the rows whose Qtde is that of the master's current row. `source` must outlive the detail.
  std::unique_ptr<TQORVANTable> OpenQtdeDetail(platform::TDataSource& source, TQORVANTable& master) {
    auto detail = MakeTable();
    detail->SetIndexName("PorQtde");
    source.SetDataSet(&master);
    detail->SetMasterSource(&source);
    detail->SetMasterFields("Qtde");
    detail->Open();
    return detail;
  }

  void CreateEstoque() {
    auto table = MakeTable();
    table->FieldDefs().Add("ID", platform::ftAutoInc);
    table->FieldDefs().Add("Codigo", platform::ftString, 10, true);
    table->FieldDefs().Add("Qtde", platform::ftInteger);
    table->FieldDefs().Add("Nome", platform::ftString, 30);
    table->FieldDefs().Add("Obs", platform::ftMemo);
    table->IndexDefs().Add("", "ID", {platform::TIndexOption::ixPrimary});
    table->IndexDefs().Add("PorCodigo", "Codigo", {platform::TIndexOption::ixUnique});
    table->IndexDefs().Add("PorQtde", "Qtde");
    table->CreateTable();
  }

  static void Insert(TQORVANTable& table, const std::string& code, int qty, const std::string& name = "") {
    table.Append();
    table.FieldByName("Codigo").SetAsString(code);
    table.FieldByName("Qtde").SetAsInteger(qty);
    if (!name.empty())
      table.FieldByName("Nome").SetAsString(name);
    table.Post();
  }

  using Rows = std::vector<std::pair<std::string, int>>;

  // A query on the "db" database with the given text, asking for a live result or not.
  static std::unique_ptr<TQORVANQuery> MakeQuery(const std::string& sql, bool live = false) {
    auto query = std::make_unique<TQORVANQuery>();
    query->SetDatabaseName("db");
    query->SetRequestLive(live);
    query->SQL().SetText(sql);
    return query;
  }

  // Codigo and Qtde of every row of a dataset, first to last.
  static Rows Walk(platform::TDataSet& data) {
    Rows rows;
    for (data.First(); !data.Eof(); data.Next())
      rows.emplace_back(data.FieldByName("Codigo").AsString(), data.FieldByName("Qtde").AsInteger());
    return rows;
  }

  static std::vector<std::string> Codes(TQORVANTable& table) {
    std::vector<std::string> codes;
    for (table.First(); !table.Eof(); table.Next())
      codes.push_back(table.FieldByName("Codigo").AsString());
    return codes;
  }

  TempDir dir;
  std::unique_ptr<TQORVANDatabase> database;
  // The session of "db" for the tables MakeTable makes (empty: the default session).
  std::string sessionName;
};

} // namespace qorvan::test
