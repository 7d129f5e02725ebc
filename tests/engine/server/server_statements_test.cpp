// Statements run by a server session for its client: the tables a statement opens are databases of
// the server, and the user's rights on each decide what the statement may do there.

#include "server_fixture.h"

#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/server_session.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/query_types.h"
#include "engine/tables/data_cursor.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace qorvan::test {
namespace server_statements_test {

using ServerStatements = ServerFixture;

struct TOutcome {
  uint16_t Error = 0;
  std::string User;
  std::string Database;
  int32_t Rows = -1; // the result's row count of a SELECT, the rows affected otherwise
};

TEST_F(ServerStatements, TheUsersRightsOnADatabaseDecideWhatAStatementMayDoThere) {
  InstallSharedIndexFile();
  const std::string folder = ::testing::TempDir() + "qorvan_statement_rights";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  TConfiguration& configuration = FServer->Configuration();
  bool directoryError = false;
  ASSERT_TRUE(configuration.AddDatabase("Estoque", "", folder, directoryError));
  ASSERT_TRUE(configuration.AddDatabaseUser("Estoque", "an*", TConfiguration::GetAdminRights()));
  TRawSession raw = RawLogin();
  auto* session = static_cast<TServerSession*>(FServer->AcquireSession(raw.Handle, false, true));
  ASSERT_NE(session, nullptr);
  TDataSession& data = session->DataSession();
  ASSERT_TRUE(data.IsServer());
  TDataDirectory* directory = data.OpenDataDirectory("Estoque", folder);
  // What the server's open-database request gives the statement directory.
  directory->ServerRights = TConfiguration::GetAdminRights();
  std::vector<std::unique_ptr<TQueryStatement>> statements;
  const auto run = [&](const std::string& text) {
    TOutcome outcome;
    statements.push_back(std::make_unique<TQueryStatement>(*directory));
    TQueryStatement& statement = *statements.back();
    try {
      statement.PrepareStatement(text);
      TDataCursor* result = nullptr;
      std::string plan;
      statement.ExecuteStatement(result, {}, false, plan);
      outcome.Rows = result != nullptr ? result->RecordCount() : statement.RowsAffected();
    } catch (const EQORVANEngineError& error) {
      outcome.Error = error.ErrorCode();
      outcome.User = error.ErrorUserName();
      outcome.Database = error.ErrorDatabaseName();
    }
    return outcome;
  };
  ASSERT_EQ(run("CREATE TABLE itens (Code INTEGER)").Error, 0);
  for (int code = 1; code <= 3; ++code)
    ASSERT_EQ(run("INSERT INTO itens VALUES (" + std::to_string(code) + ")").Error, 0);

  struct Case {
    int32_t rights;
    const char* text;
    uint16_t error;
    int32_t rows;
  };
  const int32_t read = 1 << drRead;
  const int32_t remove = 1 << drDelete;
  const std::vector<Case> cases = {
      {read, "SELECT * FROM itens", 0, 3},
      {read, "DELETE FROM itens WHERE Code = 1", QORVAN_REMOTENOTAUTH, -1},
      {read, "UPDATE itens SET Code = 9", QORVAN_REMOTENOTAUTH, -1},
      {read, "SELECT * FROM itens", 0, 3},
      {read | remove, "DELETE FROM itens WHERE Code = 1", 0, 1},
      {read, "SELECT * FROM itens", 0, 2},
      // A database the user may not read is as unknown to its statements as a missing one.
      {remove, "SELECT * FROM itens", QORVAN_REMOTENODB, -1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(configuration.ModifyDatabaseUser("Estoque", "an*", c.rights));
    const TOutcome outcome = run(c.text);
    EXPECT_EQ(outcome.Error, c.error) << c.text << " with rights " << c.rights;
    if (c.error == 0) {
      EXPECT_EQ(outcome.Rows, c.rows) << c.text;
    }
    if (c.error == QORVAN_REMOTENOTAUTH) {
      EXPECT_EQ(outcome.User, kUser) << c.text;
      EXPECT_EQ(outcome.Database, "Estoque") << c.text;
    }
  }
  statements.clear();
  data.CloseDataDirectory(directory);
  FServer->UnlockSession(*session);
  std::filesystem::remove_all(folder);
}

} // namespace server_statements_test
} // namespace qorvan::test
