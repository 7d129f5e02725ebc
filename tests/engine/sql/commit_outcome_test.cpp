// What a durable commit reports is what every process reads: the commit of a two-table document on a
// disk that fails from one of its writes or flushes on either reports success, and then the writer, a
// reader that had the tables open and a new process all read the document, or reports the failure,
// and none of them reads any of it, before or after the next opener does the journal again. The
// writer's session then posts the next document as usual.

#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/storage/rollback_journal.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/child_process.h"

#include <functional>
#include <iostream>
#include <ostream>
#include <string>

namespace qorvan {
namespace commit_outcome_test {

using test::ChildProcess;

// The movements (auto-increment key, index on the item) and the balances by item, as read.
struct Stock {
  int64_t movements = 0, moved = 0, indexed = 0, lastId = 0, balance = 0;
  bool operator==(const Stock&) const = default;
  std::string Text() const {
    return std::to_string(movements) + " movements of " + std::to_string(moved) + " (" +
           std::to_string(indexed) + " by item, last " + std::to_string(lastId) + "), balance " +
           std::to_string(balance);
  }
  // With one more document of `quantity`.
  Stock With(int64_t quantity) const {
    return {movements + 1, moved + quantity, indexed + 1, lastId + 1, balance + quantity};
  }
};

void PrintTo(const Stock& stock, std::ostream* out) {
  *out << stock.Text();
}

Stock ReadStock(const std::function<int64_t(const std::string&)>& value) {
  return {value("SELECT COUNT(*) FROM mov"), value("SELECT SUM(qty) FROM mov"),
          value("SELECT COUNT(*) FROM mov WHERE item = 1"), value("SELECT MAX(id) FROM mov"),
          value("SELECT qty FROM bal WHERE item = 1")};
}

// A second process with a session on the folder.
class Reader {
public:
  explicit Reader(const std::string& folder) {
    const std::string answer = child.Call("sql_session " + folder);
    if (answer != "ok")
      ADD_FAILURE() << "sql_session: " << answer;
  }
  // The stock as this process reads it; a read error fails the test.
  Stock Read() {
    return ReadStock([&](const std::string& text) -> int64_t {
      const std::string answer = child.Call("sql_value " + text);
      if (answer.rfind("ok ", 0) != 0) {
        ADD_FAILURE() << text << ": " << answer;
        return -1;
      }
      return std::stoll(answer.substr(3));
    });
  }

private:
  ChildProcess child;
};

class CommitOutcome : public test::SqlFixture {
protected:
  CommitOutcome() {
    InstallSharedIndexFile();
    EXPECT_EQ(Run("CREATE TABLE mov (id AUTOINC, item INTEGER, qty INTEGER, PRIMARY KEY (id))").Code, 0);
    EXPECT_EQ(Run("CREATE INDEX mov_item ON mov (item)").Code, 0);
    EXPECT_EQ(Run("CREATE TABLE bal (item INTEGER, qty INTEGER, PRIMARY KEY (item))").Code, 0);
    EXPECT_EQ(Run("INSERT INTO bal (item, qty) VALUES (1, 0)").Code, 0);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Post(5), 0);
  }

  // Starts the writer's transaction: the balance of item 1 up by `quantity`, its movement appended.
  void Change(int64_t quantity) {
    ASSERT_EQ(Run("START TRANSACTION").Code, 0);
    ASSERT_EQ(Run("UPDATE bal SET qty = qty + " + std::to_string(quantity) + " WHERE item = 1").Code, 0);
    ASSERT_EQ(Run("INSERT INTO mov (item, qty) VALUES (1, " + std::to_string(quantity) + ")").Code, 0);
  }
  // A whole document in the writer's session: the commit's error code, 0 when it went through.
  int Post(int64_t quantity) {
    Change(quantity);
    const int code = Run("COMMIT FLUSH").Code;
    if (code != 0 && directory->InTransaction())
      EXPECT_EQ(Run("ROLLBACK").Code, 0);
    return code;
  }

  Stock ReadHere() {
    return ReadStock([&](const std::string& text) {
      const std::vector<int32_t> values = FirstColumnIntegers(Prepare(text));
      return values.empty() ? int64_t{-1} : int64_t{values.front()};
    });
  }

  bool JournalHot() const { return JournalFileHot(Folder() + kJournalFileName); }
};

// Every write from the nth on comes up short with ENOSPC (a full disk), or every flush from the nth on
// fails, for each n until the commit no longer reaches the nth.
TEST_F(CommitOutcome, AFailingDiskNeverMakesTheReportedOutcomeDifferFromWhatProcessesRead) {
  struct Case {
    const char* name;
    OSFaultOperation operation;
    OSFaultEffect effect;
  };
  const Case cases[] = {{"short writes", OSFaultOperation::kWrite, OSFaultEffect::kShort},
                        {"failed flushes", OSFaultOperation::kFlush, OSFaultEffect::kFail}};
  for (const Case& c : cases) {
    int committed = 0, failed = 0, warned = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.name) + " from the " + std::to_string(n) + "th on");
      ASSERT_LT(n, 100) << "the fault never stops firing";
      const Stock before = ReadHere();
      Reader early(Folder());
      ASSERT_EQ(early.Read(), before);
      Change(7);
      OSFault fault;
      fault.operation = c.operation;
      fault.effect = c.effect;
      fault.nth = n;
      fault.repeat = true;
      int code = 0, fired = 0;
      {
        ScopedOSFault armed(fault);
        code = Run("COMMIT FLUSH").Code;
        fired = OSFaultInjector::Fired();
      }
      if (fired == 0) {
        // The commit needed fewer: it went through untouched.
        EXPECT_EQ(code, 0);
        EXPECT_EQ(directory->CommitWarning(), nullptr);
        EXPECT_EQ(ReadHere(), before.With(7));
        break;
      }
      Stock expected = before;
      if (code == 0) {
        ++committed;
        // The error that met the commit once it had happened reaches the caller as a warning.
        if (directory->CommitWarning() != nullptr)
          ++warned;
        expected = before.With(7);
      } else {
        ++failed;
        EXPECT_EQ(code, QORVAN_WRITEERR);
        ASSERT_TRUE(directory->InTransaction());
        EXPECT_EQ(Run("ROLLBACK").Code, 0);
      }
      // Whichever reads first does the journal again, if anyone must: the writer itself or the
      // reader that had the tables open all along; a process that opens the folder afterwards.
      if (n % 2 == 0) {
        EXPECT_EQ(ReadHere(), expected);
        EXPECT_EQ(early.Read(), expected);
      } else {
        EXPECT_EQ(early.Read(), expected);
        EXPECT_EQ(ReadHere(), expected);
      }
      EXPECT_EQ(Reader(Folder()).Read(), expected);
      EXPECT_FALSE(JournalHot());
      // The writer's session posts on from there, seen by everyone.
      ASSERT_EQ(Post(1), 0);
      EXPECT_EQ(ReadHere(), expected.With(1));
      EXPECT_EQ(Reader(Folder()).Read(), expected.With(1));
    }
    // The journal's one flush comes after its commit record: a flush failing from then on leaves a
    // commit that cannot be taken back. A write failing before that record voids the commit.
    std::cout << c.name << ": " << committed << " committed, " << failed << " failed\n";
    EXPECT_EQ(failed > 0, c.operation == OSFaultOperation::kWrite) << c.name;
    EXPECT_GT(committed, 0) << c.name << ": a failure after the journal holds the commit";
    EXPECT_EQ(warned, committed) << c.name;
  }
}

} // namespace commit_outcome_test
} // namespace qorvan
