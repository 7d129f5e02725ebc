// Transactions through statements: start, commit (with FLUSH), rollback, WITH lists as restricted
// transactions, their error texts, a commit by one process seen by another, and transfers of several
// processes at once seen whole by readers in yet others.

#include "engine/index/index_file_format.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/child_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace qorvan {
namespace transaction_statements_test {

using test::AppendQuantity;
using test::JoinQuantities;
using test::ReadQuantities;
using test::SqlFixture;

class TransactionStatements : public SqlFixture {
protected:
  TransactionStatements() {
    test::CreateStockTable(*directory, "stock");
    test::CreateStockTable(*directory, "items");
    stock = &directory->OpenDataTable(CutTableName("stock"), TOpenTableOptions());
  }
  TDataTable* stock = nullptr;
};

TEST_F(TransactionStatements, ErrorsNameTheDatabase) {
  const std::string name = DatabaseName();
  struct Step {
    const char* text;
    const char* message; // nullptr: succeeds
  };
  const std::string inProgress = "Transaction already in progress for " + name + " database";
  const std::string none = "No transaction in progress for " + name + " database";
  const Step steps[] = {
      {"COMMIT", none.c_str()},       {"ROLLBACK WORK", none.c_str()},
      {"START TRANSACTION", nullptr}, {"start transaction with stock", inProgress.c_str()},
      {"COMMIT WORK", nullptr},       {"COMMIT", none.c_str()},
  };
  for (const Step& step : steps) {
    const test::TSqlError error = Run(step.text);
    if (step.message == nullptr) {
      EXPECT_EQ(error.Code, 0) << step.text << ": " << error.Text;
      continue;
    }
    EXPECT_EQ(error.Code, 11950) << step.text;
    EXPECT_EQ(error.Message, step.message) << step.text;
    EXPECT_EQ(error.Text, std::string("QORVAN Engine Error # 11950 SQL execution error - ") + step.message);
    EXPECT_EQ(error.Database, name) << step.text;
  }
  EXPECT_FALSE(directory->InTransaction());
}

TEST_F(TransactionStatements, RollbackUndoesAndCommitKeeps) {
  AppendQuantity(*stock, 1);
  ASSERT_EQ(Run("START TRANSACTION").Code, 0);
  EXPECT_TRUE(directory->InTransaction());
  EXPECT_FALSE(directory->RestrictedTransaction());
  AppendQuantity(*stock, 2);
  ASSERT_EQ(Run("ROLLBACK").Code, 0);
  EXPECT_FALSE(directory->InTransaction());
  EXPECT_EQ(JoinQuantities(ReadQuantities(*stock)), "1");

  ASSERT_EQ(Run("START TRANSACTION WITH stock, \"items.dat\"").Code, 0);
  EXPECT_TRUE(directory->RestrictedTransaction());
  EXPECT_EQ(directory->TransactionDataTables().size(), 2u);
  AppendQuantity(*stock, 3);
  ASSERT_EQ(Run("COMMIT FLUSH").Code, 0);
  EXPECT_FALSE(directory->InTransaction());
  EXPECT_EQ(JoinQuantities(ReadQuantities(*stock)), "1,3");
}

TEST_F(TransactionStatements, OnlyCommitFlushForcesTheWrittenFilesToDisk) {
  // A durable commit is on disk once its journal is: every flush of the folder's journal is counted
  // (and fails, which fails the durable commit).
  const auto flushesOfCommit = [&](const char* commit) {
    EXPECT_EQ(Run("START TRANSACTION").Code, 0);
    AppendQuantity(*stock, 5);
    OSFault fault;
    fault.operation = OSFaultOperation::kFlush;
    fault.repeat = true;
    fault.file = dir.File("qorvan.jnl");
    ScopedOSFault armed(fault);
    const test::TSqlError error = Run(commit);
    const int fired = OSFaultInjector::Fired();
    if (directory->InTransaction())
      directory->RollbackTransaction();
    return std::make_pair(error.Code, fired);
  };
  const auto plain = flushesOfCommit("COMMIT");
  EXPECT_EQ(plain.first, 0);
  EXPECT_EQ(plain.second, 0);
  const auto flushed = flushesOfCommit("COMMIT FLUSH");
  EXPECT_NE(flushed.first, 0);
  EXPECT_GT(flushed.second, 0);
}

// In a session that forces every write to the disk, the statements of a transaction that only read
// (the new number read back, a look-up) flush nothing: their results are tables of the private folder
// that nothing reads after a crash. The commit still forces what the transaction wrote.
TEST_F(TransactionStatements, ReadsInAForcedTransactionFlushNothingItsCommitFlushes) {
  test::TempDir privateDir;
  session.SetPrivateDirectory(privateDir.Path().string());
  session.SetForceBufferFlush(true);
  InstallSharedIndexFile();
  CreateMaterials();
  ASSERT_EQ(Run("START TRANSACTION").Code, 0);
  ASSERT_EQ(Run("INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('NEW', 7)").Code, 0);
  // The first result of the session makes the private folder's lock file, once.
  EXPECT_EQ(FirstColumnIntegers(Prepare("SELECT T04_NumGrupo FROM T04_MATE TOP 1")).size(), 1u);
  const int64_t beforeReads = OSFlushCalls();
  TQueryStatement& lastNumber = Prepare("SELECT LastAutoInc('T04_MATE') AS n FROM T04_MATE TOP 1");
  TQueryStatement& lookUp = Prepare("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 7");
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(FirstColumnIntegers(lastNumber), std::vector<int32_t>{41});
    EXPECT_EQ(FirstColumnIntegers(lookUp), std::vector<int32_t>{41});
  }
  // The results are tables of the private folder (not the live table), held in memory: no file of
  // theirs is on disk, and nothing was flushed.
  int resultTables = 0;
  for (const auto& entry : std::filesystem::directory_iterator(privateDir.Path()))
    resultTables += entry.path().extension() == DataEngine().DataTempExtension ? 1 : 0;
  EXPECT_EQ(resultTables, 0);
  EXPECT_EQ(lookUp.ResultTable()->DataDirectory().Directory().rfind(privateDir.Path().string(), 0), 0u);
  EXPECT_EQ(OSFlushCalls(), beforeReads);
  ASSERT_EQ(Run("COMMIT").Code, 0);
  EXPECT_GT(OSFlushCalls(), beforeReads);
  EXPECT_EQ(
      FirstColumnIntegers(Prepare("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NomeMaterial = 'NEW'")),
      std::vector<int32_t>{41});
  // The results go before their folder does.
  statements.clear();
}

// A durable commit reads, journals and writes only the files it changes: a change of a column no
// index holds leaves the index file alone; a failed write of a file it changes fails the commit, and
// the rollback leaves the row as it was.
TEST_F(TransactionStatements, CommitFlushTouchesOnlyTheFilesItWrites) {
  InstallSharedIndexFile();
  CreateMaterials();
  struct Case {
    const char* update;
    const char* file;
    OSFaultOperation operation;
    bool commits;
  };
  const Case cases[] = {
      {"UPDATE T04_MATE SET T04_NomeMaterial = 'X' WHERE T04_NumMaterial = 2", "T04_MATE.idx",
       OSFaultOperation::kWrite, true},
      {"UPDATE T04_MATE SET T04_NomeMaterial = 'Y' WHERE T04_NumMaterial = 3", "T04_MATE.idx",
       OSFaultOperation::kRead, true},
      {"UPDATE T04_MATE SET T04_NumGrupo = 9 WHERE T04_NumMaterial = 4", "T04_MATE.idx",
       OSFaultOperation::kWrite, false},
      {"UPDATE T04_MATE SET T04_NomeMaterial = 'Z' WHERE T04_NumMaterial = 5", "T04_MATE.dat",
       OSFaultOperation::kWrite, false},
  };
  TQueryStatement& names = Prepare(
      "SELECT T04_NumMaterial, T04_NomeMaterial, T04_NumGrupo FROM T04_MATE ORDER BY T04_NumMaterial");
  const auto rows = [&] {
    TDataCursor* result = nullptr;
    std::string plan;
    names.ExecuteStatement(result, {}, false, plan);
    std::string text;
    std::vector<uint8_t> record(result->RecordSize());
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) {
      uint8_t name[41] = {};
      uint8_t group[8] = {};
      bool blank = false;
      result->GetField(2, record.data(), name, blank);
      result->GetField(3, record.data(), group, blank);
      text += std::string(reinterpret_cast<const char*>(name)) + ":" + std::to_string(GetInt32(group)) + " ";
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    const std::string before = rows();
    ASSERT_EQ(Run("START TRANSACTION").Code, 0);
    ASSERT_EQ(Run(c.update).Code, 0);
    const std::string changed = rows();
    ASSERT_NE(changed, before);
    OSFault fault;
    fault.operation = c.operation;
    fault.repeat = false; // the rollback writes the file back
    fault.file = dir.File(c.file);
    int code = 0;
    {
      ScopedOSFault armed(fault);
      code = Run("COMMIT FLUSH").Code;
      EXPECT_EQ(OSFaultInjector::Fired() > 0, !c.commits);
    }
    if (c.commits) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(rows(), changed);
      if (directory->InTransaction()) {
        ADD_FAILURE() << "the commit failed";
        directory->RollbackTransaction();
      }
    } else {
      EXPECT_EQ(code, QORVAN_WRITEERR);
      ASSERT_TRUE(directory->InTransaction());
      directory->RollbackTransaction();
      EXPECT_EQ(rows(), before);
    }
  }
}

// A commit journals what it knows of the files without reading them back, and what it journals is
// still what the files hold: a commit failing part-way rolls back to the files' exact bytes, also after
// another process changed the table in between.
class CommitPreImages : public SqlFixture {
protected:
  void CreateTables() {
    InstallSharedIndexFile();
    // The table the other process opens first.
    test::CreateStockTable(*directory, "stock");
    CreateMaterials();
  }

  std::string BytesOf(const char* name) {
    std::ifstream in(dir.File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The COMMIT's code and how often the fault fired.
  std::pair<int, int> CommitUnder(const OSFault& fault) {
    ScopedOSFault armed(fault);
    const int code = Run("COMMIT").Code;
    return std::make_pair(code, OSFaultInjector::Fired());
  }

  // Runs change in a transaction whose commit may not read the file (the data file unless named).
  void ExpectACommitThatReadsNoData(const std::function<int()>& change, const char* file = "T04_MATE.dat") {
    ASSERT_EQ(Run("START TRANSACTION").Code, 0);
    ASSERT_EQ(change(), 0);
    OSFault reads;
    reads.operation = OSFaultOperation::kRead;
    reads.repeat = true;
    reads.file = dir.File(file);
    const auto [committed, readsFired] = CommitUnder(reads);
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(readsFired, 0) << "the commit read " << file << " back";
    if (directory->InTransaction())
      directory->RollbackTransaction();
  }

  // Sets the last byte of every index page whose block ends in a long run of zeros (the room its
  // entries leave free, which nothing reads).
  void PutBytesInFreeRoom(const char* name) {
    std::fstream file(dir.File(name), std::ios::binary | std::ios::in | std::ios::out);
    const std::string bytes = BytesOf(name);
    constexpr size_t kPageSize = 4096, kFreeRun = 64;
    for (size_t start = kIndexFileHeaderSize; start + kPageSize <= bytes.size(); start += kPageSize) {
      const size_t end = start + kPageSize;
      const size_t lastUsed = bytes.find_last_not_of('\0', end - 1);
      if (lastUsed != std::string::npos && lastUsed >= start && end - 1 - lastUsed < kFreeRun)
        continue;
      file.seekp(static_cast<std::streamoff>(end - 1));
      file.put('\x5a');
    }
    ASSERT_TRUE(file.good());
  }

  // The first column of the statement's first row, an integer.
  int32_t FirstInteger(TQueryStatement& statement) {
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, {}, false, plan);
    std::vector<uint8_t> record(result->RecordSize());
    result->SetToBegin();
    EXPECT_EQ(result->GetNextRecord(record.data()), 0);
    uint8_t value[8] = {};
    bool blank = false;
    result->GetField(1, record.data(), value, blank);
    return GetInt32(value);
  }

  // Runs change in a transaction whose commit fails on the write named, and rolls it back.
  void ExpectAFailedCommitToRollBackToTheBytes(const std::function<int()>& change, OSFault write) {
    ASSERT_EQ(Run("START TRANSACTION").Code, 0);
    const std::string data = BytesOf("T04_MATE.dat");
    const std::string index = BytesOf("T04_MATE.idx");
    ASSERT_EQ(change(), 0);
    write.operation = OSFaultOperation::kWrite;
    const auto [code, fired] = CommitUnder(write);
    EXPECT_EQ(code, QORVAN_WRITEERR);
    EXPECT_EQ(fired, 1);
    ASSERT_TRUE(directory->InTransaction());
    directory->RollbackTransaction();
    EXPECT_TRUE(BytesOf("T04_MATE.dat") == data) << "the data file differs from before the commit";
    EXPECT_TRUE(BytesOf("T04_MATE.idx") == index) << "the index file differs from before the commit";
  }

  // Another process runs the statement on the same folder.
  void RunInAnotherProcess(const std::string& statement) {
    test::ChildProcess process;
    ASSERT_EQ(process.Call("sql_open " + Folder() + " shared"), "ok");
    ASSERT_EQ(process.Call("sql " + statement), "ok");
  }
};

TEST_F(CommitPreImages, ACommitJournalsTheHeadersItKnowsAndRollsBackToTheFilesBytes) {
  CreateTables();
  const auto insert = [&](int group) {
    return Run("INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('N', " + std::to_string(group) +
               ")")
        .Code;
  };
  TQueryStatement& countRows = Prepare("SELECT COUNT(*) FROM T04_MATE");
  const auto rows = [&] { return FirstInteger(countRows); };

  ASSERT_EQ(Run("START TRANSACTION").Code, 0);
  ASSERT_EQ(insert(1), 0);
  ASSERT_EQ(Run("COMMIT").Code, 0);
  // The record goes past the data file's old end: its header is the only thing the commit keeps of it.
  ExpectACommitThatReadsNoData([&] { return insert(2); });
  int expected = 42;
  EXPECT_EQ(rows(), expected);

  for (const bool otherProcess : {false, true}) {
    SCOPED_TRACE(otherProcess ? "another process wrote last" : "this process wrote last");
    if (otherProcess) {
      RunInAnotherProcess("INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('P', 7)");
      ++expected;
    }
    OSFault write;
    write.file = dir.File("T04_MATE.idx");
    ExpectAFailedCommitToRollBackToTheBytes([&] { return insert(30); }, write);
    EXPECT_EQ(rows(), expected);
  }
}

// The records a transaction changes are journaled from the bytes the cache read or wrote before their
// first change, without reading them back.
TEST_F(CommitPreImages, ACommitJournalsTheRecordsItChangedFromTheirOldBytesAndRollsBackToThem) {
  CreateTables();
  TQueryStatement& groups =
      Prepare("SELECT T04_NumMaterial, T04_NumGrupo FROM T04_MATE WHERE T04_NumMaterial IN (5, 20) "
              "ORDER BY T04_NumMaterial");
  const auto rows = [&] {
    TDataCursor* result = nullptr;
    std::string plan;
    groups.ExecuteStatement(result, {}, false, plan);
    std::string text;
    std::vector<uint8_t> record(result->RecordSize());
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) {
      uint8_t value[8] = {};
      bool blank = false;
      result->GetField(2, record.data(), value, blank);
      text += std::to_string(GetInt32(value)) + " ";
    }
    return text;
  };
  // Two records apart, so that the commit writes them in two runs; the group is indexed, so the
  // commit writes the index too.
  const auto update = [&](int group) {
    return Run("UPDATE T04_MATE SET T04_NumGrupo = " + std::to_string(group) +
               " WHERE T04_NumMaterial IN (5, 20)")
        .Code;
  };

  ExpectACommitThatReadsNoData([&] { return update(3); });
  EXPECT_EQ(rows(), "3 3 ");

  std::string expected = "3 3 ";
  for (const bool otherProcess : {false, true}) {
    SCOPED_TRACE(otherProcess ? "another process wrote last" : "this process wrote last");
    if (otherProcess) {
      RunInAnotherProcess("UPDATE T04_MATE SET T04_NumGrupo = 6 WHERE T04_NumMaterial IN (5, 20)");
      expected = "6 6 ";
    }
    ASSERT_EQ(rows(), expected);
    // The data file's second write fails: its first went through and must be put back.
    OSFault write;
    write.nth = 2;
    write.file = dir.File("T04_MATE.dat");
    ExpectAFailedCommitToRollBackToTheBytes([&] { return update(9); }, write);
    EXPECT_EQ(rows(), expected);
  }
}

// The index pages a transaction changes are journaled from the pages as the cache last wrote them,
// encoded again, without reading them back. A page the cache read from the disk is read back when its
// block holds bytes the page does not keep.
TEST_F(CommitPreImages, ACommitJournalsTheIndexPagesTheCacheWroteFromThePagesAndRollsBackToThem) {
  CreateTables();
  // Rows enough for a group index of two levels, whose upper page counts the keys below its entries.
  for (int i = 0; i < 7; ++i)
    ASSERT_EQ(Run("INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) "
                  "SELECT T04_NomeMaterial, T04_NumGrupo FROM T04_MATE")
                  .Code,
              0);
  TQueryStatement& countMoved = Prepare("SELECT COUNT(*) FROM T04_MATE WHERE T04_NumGrupo = 9");
  // Sixty keys leave their leaves for the right end of the tree (a split or two) and come back: every
  // page either change touches was written by this process's cache.
  const auto move = [&](bool away) {
    return Run("UPDATE T04_MATE SET T04_NumGrupo = " + std::string(away ? "9" : "1") +
               " WHERE T04_NumMaterial BETWEEN 1000 AND 1059")
        .Code;
  };
  // The doubling transactions wrote some pages from where their cache had set them aside: once moved
  // there and back, the pages are as the cache wrote them.
  ASSERT_EQ(move(true), 0);
  ASSERT_EQ(move(false), 0);
  ExpectACommitThatReadsNoData([&] { return move(true); }, "T04_MATE.idx");
  ExpectACommitThatReadsNoData([&] { return move(false); }, "T04_MATE.idx");
  ASSERT_EQ(FirstInteger(countMoved), 0);

  for (const bool otherProcess : {false, true}) {
    SCOPED_TRACE(otherProcess ? "another process wrote last" : "this process wrote last");
    if (otherProcess) {
      // What lies past a page's entries is no part of the page: a block whose free room another
      // writer left other than zero is journaled as the file holds it, not as the page would put it.
      PutBytesInFreeRoom("T04_MATE.idx");
      // Another writer that changes the index makes the cache read every page again.
      RunInAnotherProcess("UPDATE T04_MATE SET T04_NomeMaterial = 'P', T04_NumGrupo = 3 "
                          "WHERE T04_NumMaterial BETWEEN 1060 AND 1061");
    }
    // The index file's second write fails: its first went through, and every page the journal holds
    // is written back.
    OSFault write;
    write.nth = 2;
    write.file = dir.File("T04_MATE.idx");
    ExpectAFailedCommitToRollBackToTheBytes([&] { return move(true); }, write);
    EXPECT_EQ(FirstInteger(countMoved), 0);
  }
}

// A process that cans a result opens its private folder as a database folder (its lock file, and a
// journal once it commits there); once its session is closed, ending leaves nothing of that folder,
// and the lock file of the database folder it worked on stays.
class ProcessPrivateFolder : public SqlFixture {};

TEST_F(ProcessPrivateFolder, AProcessLeavesNothingOfItBehind) {
  InstallSharedIndexFile();
  test::CreateStockTable(*directory, "stock");
  test::ChildProcess process;
  const auto privateFolders = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(process.TempFolder())) {
      std::string names = entry.path().filename().string() + ":";
      if (entry.is_directory())
        for (const auto& inside : std::filesystem::directory_iterator(entry.path()))
          names += " " + inside.path().filename().string();
      found.push_back(names);
    }
    return found;
  };

  ASSERT_EQ(process.Call("sql_open " + Folder() + " shared"), "ok");
  ASSERT_EQ(process.Call("sql SELECT * FROM stock"), "ok");
  const std::vector<std::string> during = privateFolders();
  ASSERT_EQ(during.size(), 1u);
  EXPECT_NE(during[0].find(" qorvan.lck"), std::string::npos) << during[0];
  EXPECT_EQ(during[0].rfind("qorvan-", 0), 0u) << during[0];
  ASSERT_EQ(process.Call("sql_close"), "ok");
  EXPECT_EQ(process.Finish(), 0);
  EXPECT_EQ(privateFolders(), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists(dir.File("qorvan.lck"))) << "the database folder's lock file stays";
}

TEST_F(TransactionStatements, RestrictedTransactionOnAMissingTableStartsNothing) {
  const test::TSqlError error = Run("START TRANSACTION WITH stock, nothere");
  EXPECT_EQ(error.Code, 11010);
  EXPECT_FALSE(directory->InTransaction());
  EXPECT_EQ(Run("START TRANSACTION").Code, 0);
  EXPECT_EQ(Run("ROLLBACK").Code, 0);
}

TEST_F(TransactionStatements, ACommitOfAnotherProcessIsSeenHere) {
  AppendQuantity(*stock, 1);
  test::ChildProcess process;
  // Names the command when the other process fails to answer.
  const auto call = [&process](const std::string& command) {
    try {
      return process.Call(command);
    } catch (const std::exception& error) {
      return command + ": " + error.what();
    }
  };
  ASSERT_EQ(call("sql_open " + Folder()), "ok");
  ASSERT_EQ(call("sql START TRANSACTION"), "ok");
  EXPECT_EQ(call("sql START TRANSACTION"), "11950");
  EXPECT_EQ(call("sql_append 7"), "ok 2");
  EXPECT_EQ(call("sql_read"), "ok 1,7");
  // Uncommitted: not seen here, and this database cannot start a transaction of its own.
  EXPECT_EQ(JoinQuantities(ReadQuantities(*stock)), "1");
  EXPECT_EQ(Run("START TRANSACTION").Code, QORVAN_TRANSLOCK);
  EXPECT_FALSE(directory->InTransaction());
  ASSERT_EQ(call("sql COMMIT WORK FLUSH"), "ok");
  EXPECT_EQ(JoinQuantities(ReadQuantities(*stock)), "1,7");
  EXPECT_EQ(Run("START TRANSACTION").Code, 0);
  EXPECT_EQ(Run("COMMIT").Code, 0);

  // A rolled-back change of the other process never shows.
  ASSERT_EQ(call("sql START TRANSACTION WITH stock"), "ok");
  EXPECT_EQ(call("sql_append 9"), "ok 3");
  ASSERT_EQ(call("sql ROLLBACK"), "ok");
  EXPECT_EQ(JoinQuantities(ReadQuantities(*stock)), "1,7");
  EXPECT_EQ(call("sql_read"), "ok 1,7");
}

// Three processes move amounts between accounts, a transaction per transfer, while two more read the
// total and the number of accounts through the balance index in transactions of their own: no reader
// ever sees half a transfer, and the table ends with its total and every index whole.
TEST_F(TransactionStatements, ConcurrentTransfersNeverShowAReaderHalfATransfer) {
  InstallSharedIndexFile();
  ASSERT_EQ(Run("CREATE TABLE acc (id INTEGER, bal INTEGER, PRIMARY KEY (id))").Code, 0);
  ASSERT_EQ(Run("CREATE INDEX ibal ON acc (bal)").Code, 0);
  ASSERT_EQ(Run("START TRANSACTION").Code, 0);
  for (int id = 0; id < 100; ++id)
    ASSERT_EQ(Run("INSERT INTO acc VALUES (" + std::to_string(id) + ", 0)").Code, 0);
  ASSERT_EQ(Run("COMMIT").Code, 0);

  struct TWorker {
    std::string Command, Answer;
    test::ChildProcess Process;
  };
  std::vector<std::unique_ptr<TWorker>> workers;
  for (const char* command :
       {"sql_transfers 1 60", "sql_transfers 2 60", "sql_transfers 3 60", "sql_totals 60", "sql_totals 60"}) {
    workers.push_back(std::make_unique<TWorker>());
    workers.back()->Command = command;
    ASSERT_EQ(workers.back()->Process.Call("sql_session " + Folder()), "ok");
  }
  std::vector<std::thread> threads;
  for (const std::unique_ptr<TWorker>& worker : workers)
    threads.emplace_back([&worker = *worker] {
      try {
        worker.Answer = worker.Process.Call(worker.Command, std::chrono::seconds(240));
      } catch (const std::exception& error) {
        worker.Answer = error.what();
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  for (const std::unique_ptr<TWorker>& worker : workers) {
    if (worker->Command.starts_with("sql_totals"))
      EXPECT_EQ(worker->Answer, "ok 0") << worker->Command;
    else
      EXPECT_TRUE(worker->Answer.starts_with("ok ")) << worker->Command << ": " << worker->Answer;
    EXPECT_EQ(worker->Process.Call("sql_close"), "ok");
  }

  EXPECT_EQ(FirstColumnIntegers(Prepare("SELECT SUM(bal) FROM acc")), std::vector<int32_t>{0});
  EXPECT_EQ(FirstColumnIntegers(Prepare("SELECT COUNT(*) FROM acc WHERE bal >= -1000000")),
            std::vector<int32_t>{100});
  EXPECT_NE(FirstColumnIntegers(Prepare("SELECT COUNT(*) FROM acc WHERE bal <> 0")), std::vector<int32_t>{0});
  // Verifying wants the table to itself.
  statements.clear();
  EXPECT_EQ(Run("VERIFY TABLE acc").Code, 0);
}

} // namespace transaction_statements_test
} // namespace qorvan
