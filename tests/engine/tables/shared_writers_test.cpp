#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_writer.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/engine/tables/shared_writers_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qorvan {
namespace shared_writers_test {

using namespace qorvan::test;

// Three processes append, change and delete records of one table at once, without transactions and
// without strict change detection, each with its cursors open throughout (its cached pages and headers
// go stale under the others' writes). Afterwards every index, the case-insensitive compressed one
// included, holds exactly the records' keys.
TEST(SharedWritersTest, ConcurrentChangesLeaveEveryIndexMatchingTheRecords) {
  TempDir dir;
  const std::string folder = dir.Path().string() + "/";
  CreateItemsTable(dir.Path().string(), 1046);
  constexpr int kRounds = 300;
  std::string answers[2];
  {
    InstallSharedIndexFile();
    TDataSession session;
    UseContendedWaits(session);
    TDataDirectory* directory = session.OpenDataDirectory("db", folder);
    TDataCursor writer(*directory);
    writer.SetTableName("itens");
    writer.OpenCursor();
    TDataCursor reader(*directory);
    reader.SetTableName("itens");
    reader.OpenCursor();
    reader.SetIndexName("ByNameCI");
    std::mt19937 random(7);
    for (int32_t code = 1; code <= 150; ++code)
      AppendItem(writer, RandomItem(random, code));

    ChildProcess children[2];
    const std::string commands[2] = {
        "items_share " + folder + " ByNameCI 21 " + std::to_string(kRounds) + " 100000",
        "items_share " + folder + " ByQtyDesc 22 " + std::to_string(kRounds) + " 200000"};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
      threads.emplace_back([&, i] {
        try {
          answers[i] = children[i].Call(commands[i]);
        } catch (const std::exception& error) {
          answers[i] = error.what();
        }
      });
    int32_t nextCode = 300000;
    int contended = -1;
    try {
      contended = ChangeItemsAlongsideOthers(writer, reader, random, kRounds, nextCode);
    } catch (const EQORVANEngineError& error) {
      ADD_FAILURE() << "this process: engine error " << error.ErrorCode();
    }
    for (auto& thread : threads)
      thread.join();
    EXPECT_LE(contended, kRounds / 2) << "this process mostly waited";
  }
  for (const std::string& answer : answers) {
    ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    EXPECT_LE(std::stoi(answer.substr(3)), kRounds / 2) << "a child mostly waited";
  }

  // Read back from the files alone: this process's caches went with its session.
  TestTableFiles files(folder, "itens", "db");
  files.Open();
  TRecordWriter writer(files.Data(), files.Index(), files.Blob());
  VerifyTableIndexes(writer, files.Data(), files.Index());
}

} // namespace shared_writers_test
} // namespace qorvan
