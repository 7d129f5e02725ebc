// Commits under kills and power loss: a second process posts documents over three tables (see
// document_tables.h) and dies at chosen or random moments; then this process, or a reader that had
// the tables open all along, must find every table holding the whole document or none of it, and
// the journal gone.

#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "engine/storage/rollback_journal.h"
#include "tests/engine/core/document_tables.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace qorvan {
namespace commit_journal_test {

using test::ChildProcess;
using test::DocumentState;
using test::DocumentTables;

class CommitJournal : public ::testing::Test {
protected:
  void SetUp() override {
    test::UseShortLockWaits();
    test::UseTestIndexFile();
    folder = dir.Path().string() + "/";
    TDataSession session;
    test::UseShortSessionWaits(session);
    test::CreateDocumentTables(*session.OpenDataDirectory("db", folder));
  }

  // Opens the folder in this process (rolling back a hot journal) and reads its documents.
  DocumentState OpenAndRead() {
    TDataSession session;
    test::UseShortSessionWaits(session);
    TDataDirectory* directory = session.OpenDataDirectory("db", folder);
    DocumentTables tables(*directory);
    return test::ReadDocumentState(tables);
  }

  // A journal with a valid header: a commit cut short (a finished one wipes it).
  bool JournalHot() const { return JournalFileHot(folder + kJournalFileName); }

  test::TempDir dir;
  std::string folder;
};

// A commit stopped at every one of its writes (the process killed there, every write failing from
// then on, so that it cannot undo anything either): a reader that had the tables open before and the
// next process to open them see the document whole or not at all. Its journal write failing,
// the commit is not there; once its journal, naming every byte it writes, is on the disk, whoever finds the
// journal hot writes the document again whole.
TEST_F(CommitJournal, CommitKilledAtEveryWriteIsWholeOrNoneBeforeAnyoneReads) {
  {
    ChildProcess writer;
    ASSERT_EQ(writer.Call("doc_open " + folder), "ok");
    ASSERT_EQ(writer.Call("doc_post_fault fail 1000 1"), "ok 0 0");
  }
  int whole = 0, none = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    const DocumentState before = OpenAndRead();
    ASSERT_EQ(before.fault, "");
    const auto saldo = test::TableFileBytes(folder, "saldo");
    ChildProcess reader;
    ASSERT_EQ(reader.Call("doc_open " + folder), "ok");
    ASSERT_EQ(reader.Call("doc_read"), "ok " + test::JoinQuantities(before.movements));
    ChildProcess writer;
    ASSERT_EQ(writer.Call("doc_open " + folder), "ok");
    const std::string answer = writer.Call("doc_post_fault fail " + std::to_string(n) + " 2");
    writer.Kill();
    std::vector<int32_t> withDocument = before.movements;
    withDocument.push_back(2);
    if (answer == "ok 0 0") {
      // The commit needs fewer writes: it went through whole.
      EXPECT_EQ(reader.Call("doc_read"), "ok " + test::JoinQuantities(withDocument));
      break;
    }
    ASSERT_EQ(answer.substr(0, 3), "ok ");
    ASSERT_NE(answer.substr(0, 4), "ok 0");
    // The reader's first read finds the journal hot at the first table the writer changed and writes
    // the commit again there: tables it read before that in the same read may still show the state
    // before, as with any commit landing between two reads outside a transaction.
    (void)reader.Call("doc_read");
    const std::string seen = reader.Call("doc_read");
    const DocumentState after = OpenAndRead();
    EXPECT_FALSE(JournalHot());
    EXPECT_EQ(after.fault, "");
    // A reader that found nothing changed has not looked at the journal yet: it sees the state before.
    EXPECT_TRUE(seen == "ok " + test::JoinQuantities(after.movements) ||
                seen == "ok " + test::JoinQuantities(before.movements))
        << seen;
    if (after.movements == withDocument) {
      ++whole;
    } else {
      EXPECT_EQ(after.movements, before.movements);
      EXPECT_EQ(test::TableFileBytes(folder, "saldo"), saldo);
      ++none;
    }
  }
  EXPECT_GT(none, 0) << "the journal's own write failing leaves no document";
  EXPECT_GT(whole, 0) << "a table write failing after the journal leaves the whole document";
}

// The power lost at every write of a commit of three tables: only what was synced stays on disk.
// Reopened, the folder holds the whole document when the commit returned (with the lost power as its
// warning once its journal held it), and none of it when the commit reported the failure.
TEST_F(CommitJournal, PowerLostAtEveryWriteLeavesAllOrNothing) {
  int whole = 0, none = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    ChildProcess writer;
    ASSERT_EQ(writer.Call("doc_open " + folder), "ok");
    const int32_t quantity = n;
    const DocumentState before = OpenAndRead();
    const std::string answer =
        writer.Call("doc_post_fault power " + std::to_string(n) + " " + std::to_string(quantity));
    writer.Kill();
    const DocumentState after = OpenAndRead();
    EXPECT_EQ(after.fault, "");
    EXPECT_FALSE(JournalHot());
    std::vector<int32_t> withDocument = before.movements;
    withDocument.push_back(quantity);
    // The commit returned: it needs fewer writes, or the power went at its last one, emptying the
    // journal once the commit had happened.
    if (answer == "ok 0 0" || answer == "ok 1 0") {
      EXPECT_EQ(after.movements, withDocument) << "a commit that returned is on disk";
      ASSERT_GT(n, 6);
      break;
    }
    if (answer == "ok 1 0 warned") {
      EXPECT_EQ(after.movements, withDocument) << "a commit that returned is on disk";
      ++whole;
      continue;
    }
    ASSERT_EQ(answer, "ok 1 9218");
    EXPECT_EQ(after.movements, before.movements) << "a commit that failed is nowhere";
    ++none;
  }
  EXPECT_GT(none, 0);
  EXPECT_GT(whole, 0) << "the power lost at a table write once the journal held the commit";
}

// The power lost right after commits returned: the disk holds what was flushed, and every one of
// them is there when the folder reopens. The emptied journal need not have reached the disk: the
// opener finds every write the journal names on the disk and undoes nothing.
TEST_F(CommitJournal, CommitsThatReturnedSurviveAPowerLossRightAfter) {
  int hot = 0;
  for (int32_t quantity = 1; quantity <= 3; ++quantity) {
    SCOPED_TRACE("document " + std::to_string(quantity));
    ChildProcess writer;
    ASSERT_EQ(writer.Call("doc_open " + folder), "ok");
    ASSERT_EQ(writer.Call("doc_post_power " + std::to_string(quantity)), "ok 0");
    writer.Kill();
    if (JournalHot())
      ++hot;
    const DocumentState after = OpenAndRead();
    EXPECT_FALSE(JournalHot());
    EXPECT_EQ(after.fault, "");
    std::vector<int32_t> expected;
    for (int32_t q = 1; q <= quantity; ++q)
      expected.push_back(q);
    EXPECT_EQ(after.movements, expected);
  }
  EXPECT_EQ(hot, 3) << "a durable commit returns without flushing its emptied journal";
}

// Two durable commits in a row with the power lost at every write of the pair, the disk keeping a
// random part of what was not flushed (the first commit's emptied header among it). Reopened, the
// folder holds the documents whose commits returned and none whose commit failed, never part of one.
// A commit that returned with the lost power as its warning (its journal held the commit, then a write
// or a flush failed) is there unless the power took its journal's write in flight before the flush.
TEST_F(CommitJournal, PowerLostInTheCommitAfterADurableOneKeepsThatOne) {
  for (uint32_t seed : {0u, 3u, 5u, 9u}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", write " + std::to_string(n));
      const DocumentState before = OpenAndRead();
      ASSERT_EQ(before.fault, "");
      const int32_t first = 2 * n, second = 2 * n + 1;
      ChildProcess writer;
      ASSERT_EQ(writer.Call("doc_open " + folder), "ok");
      const std::string answer =
          writer.Call("doc_post_two_power " + std::to_string(n) + " " + std::to_string(seed) + " " +
                      std::to_string(first) + " " + std::to_string(second));
      writer.Kill();
      ASSERT_EQ(answer.substr(0, 3), "ok ");
      const int returned = answer[3] - '0';
      const bool warned = answer.ends_with(" warned");
      const DocumentState after = OpenAndRead();
      EXPECT_EQ(after.fault, "");
      EXPECT_FALSE(JournalHot());
      std::vector<int32_t> withFirst = before.movements, withBoth;
      withFirst.push_back(first);
      withBoth = withFirst;
      withBoth.push_back(second);
      const std::vector<int32_t>& expected = returned == 2   ? withBoth
                                             : returned == 1 ? withFirst
                                                             : before.movements;
      const std::vector<int32_t>& unflushed = returned == 2 ? withFirst : before.movements;
      EXPECT_TRUE(after.movements == expected || (warned && after.movements == unflushed))
          << answer << ": movements " << test::JoinQuantities(after.movements);
      if (returned == 2 && !warned) {
        ASSERT_GT(n, 12) << "two commits of three tables take more writes than that";
        break;
      }
    }
  }
}

// Another process looking at the journal (a reader checking whether it is hot holds it open for a
// moment) does not stop the next commit from starting its journal.
TEST_F(CommitJournal, AReaderHoldingTheJournalOpenDoesNotStopACommit) {
  ChildProcess writer;
  ASSERT_EQ(writer.Call("doc_open " + folder), "ok");
  ASSERT_EQ(writer.Call("doc_post_fault fail 1000 1"), "ok 0 0");
  OSFile peek(OpenOSFile(folder + kJournalFileName, {.ReadOnly = true}));
  ASSERT_TRUE(peek.IsOpen());
  EXPECT_EQ(writer.Call("doc_post_fault fail 1000 2"), "ok 0 0");
  peek.Reset();
  EXPECT_EQ(OpenAndRead().movements, (std::vector<int32_t>{1, 2}));
}

// A commit's journal takes the files' lengths from what this process knows of them since its own last
// commit. A document another process posted in between makes it ask again: the rollback of this
// process's next, failing commit keeps that document.
TEST_F(CommitJournal, ARolledBackCommitKeepsADocumentAnotherProcessPostedSince) {
  TDataSession session;
  test::UseShortSessionWaits(session);
  TDataDirectory* directory = session.OpenDataDirectory("db", folder);
  DocumentTables tables(*directory);
  tables.Post(*directory, 1);
  {
    ChildProcess other;
    ASSERT_EQ(other.Call("doc_open " + folder), "ok");
    ASSERT_EQ(other.Call("doc_post_fault fail 1000 2"), "ok 0 0");
  }
  const auto before = test::TableFileBytes(folder, "movimento");
  directory->StartTransaction();
  test::AppendQuantity(*tables.movimento, 3);
  test::AppendQuantity(*tables.diario, 3);
  test::SetQuantity(*tables.saldo, 1, test::ReadQuantities(*tables.saldo).at(0) + 3);
  {
    ScopedOSFault armed({OSFaultOperation::kWrite, OSFaultEffect::kFail, 1, false, folder + "movimento.dat"});
    EXPECT_THROW(directory->CommitTransaction(true, true), EQORVANEngineError);
  }
  directory->RollbackTransaction();
  const DocumentState state = test::ReadDocumentState(tables);
  EXPECT_EQ(state.fault, "");
  EXPECT_EQ(state.movements, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(test::TableFileBytes(folder, "movimento"), before);
}

// A writer posting documents killed at random moments: every time the folder opens whole, and
// every acknowledged document is there.
TEST_F(CommitJournal, WriterKilledAtRandomMomentsNeverLeavesHalfADocument) {
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> delay(5, 150);
  int32_t posted = 0;
  for (int kill = 0; kill < 30; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ChildProcess writer;
    ASSERT_EQ(writer.Call("doc_open " + folder), "ok");
    EXPECT_THROW(writer.Call("doc_loop", std::chrono::milliseconds(delay(random))), std::runtime_error);
    writer.Kill();
    const DocumentState state = OpenAndRead();
    ASSERT_EQ(state.fault, "");
    std::ifstream acks(folder + "acks");
    int32_t acked = 0;
    for (int32_t number; acks >> number;)
      acked = number;
    const auto count = static_cast<int32_t>(state.movements.size());
    // A writer killed after its commit but before its acknowledgement leaves one document more.
    EXPECT_GE(count, acked) << "an acknowledged document was lost";

    for (int32_t i = 0; i < count; ++i)
      ASSERT_EQ(state.movements[i], i + 1);
    posted = count;
  }
  EXPECT_GT(posted, 3) << "the writers had time to commit";
}

} // namespace commit_journal_test
} // namespace qorvan
