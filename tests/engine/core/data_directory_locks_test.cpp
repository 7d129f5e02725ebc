/*
 * Tests the lock file of a database folder, which lists the folder's tables, and the locks that
 * are taken through it. The first tests compare the file byte for byte as it is created, grown,
 * filled up or found damaged. The later ones set two holders against each other, the second being
 * either a child process driven by text commands or another directory object in this process, and
 * check which locks they refuse each other and when those are given back. The last test pins down
 * the arithmetic of the lock offsets.
 */
#include "engine/core/data_directory_locks.h"

#include "engine/core/lock_regions.h"
#include "engine/runtime/coding.h"
#include "engine/storage/lock_file_format.h"
#include "tests/engine/core/lock_file_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qorvan {
namespace data_directory_locks_test {

using test::ChildProcess;
using test::RunLockOperation;
using test::TempDir;
using test::TOpenLocks;

std::vector<uint8_t> FileBytes(const std::string& name) {
  // The stream buffer iterators copy raw bytes without skipping whitespace, and a file that cannot
  // be opened gives an empty vector.
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so it is flushed and closed before the function returns. Empty
  // input still creates the file, which Touch relies on.
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A lock file with the given update count and names.
std::vector<uint8_t> LockFileBytes(int32_t updateCount, const std::vector<std::string>& names) {
  std::vector<uint8_t> bytes(4);
  PutInt32(bytes.data(), updateCount);
  // The encoded entries start with their total size, which puts that field at offset 4, right
  // after the update count.
  const std::vector<uint8_t> entries = EncodeLockFileEntries(names);
  bytes.insert(bytes.end(), entries.begin(), entries.end());
  return bytes;
}

class LockFile : public ::testing::Test {
protected:
  // Many tests expect a lock to be refused, and each refusal would otherwise sit through the full
  // retry time.
  void SetUp() override { test::UseShortLockWaits(); }
  std::string Folder() const { return dir_.Path().string(); }
  std::string LockFileName() const { return dir_.File("qorvan.lck"); }
  void Touch(const std::string& table) const { WriteBytes(dir_.File(table + ".dat"), {}); }

  TempDir dir_;
};

TEST_F(LockFile, CreatedWithTheFolderTablesAndGrownByAdds) {
  Touch("a");
  Touch("b");
  TOpenLocks open(Folder());
  EXPECT_FALSE(open.Locks.ReadOnly());
  // Update count 1, then total size 8, which counts its own four bytes: 4 + 2 + 2. Each name
  // follows its length byte.
  EXPECT_EQ(FileBytes(LockFileName()), (std::vector<uint8_t>{1, 0, 0, 0, 8, 0, 0, 0, 1, 'a', 1, 'b'}));

  // Table IDs are positions in the list counted from 1, so the third name gets 3. FindDataTable
  // below counts from 0 and gives 2 for the same table, or -1 for an unknown one.
  EXPECT_EQ(open.Locks.AddDataTable("Estoque")->TableID(), 3);
  EXPECT_EQ(open.Locks.AddDataTable("estoque")->TableID(), 3); // found without regard to case
  EXPECT_EQ(open.Locks.AddDataTable("B")->TableID(), 2);
  // Only the first of the three adds wrote to the file: the count went from 1 to 2 and the size
  // from 8 to 16, for one length byte and seven letters. The spelling first given is kept.
  EXPECT_EQ(FileBytes(LockFileName()), (std::vector<uint8_t>{2, 0,   0, 0,   16,  0,   0,   0,   1,   'a',
                                                             1, 'b', 7, 'E', 's', 't', 'o', 'q', 'u', 'e'}));
  EXPECT_EQ(open.Locks.FindDataTable("ESTOQUE"), 2);
  EXPECT_EQ(open.Locks.FindDataTable("c"), -1);
}

TEST_F(LockFile, TwoTablesAddedToAFreshFolder) {
  TOpenLocks open(Folder());
  // An empty list still has a total size of 4, the size field itself.
  EXPECT_EQ(FileBytes(LockFileName()), (std::vector<uint8_t>{1, 0, 0, 0, 4, 0, 0, 0}));
  open.Locks.AddDataTable("a");
  open.Locks.AddDataTable("b");
  // Creating the file wrote count 1 and each add raised it by one, hence 3.
  EXPECT_EQ(FileBytes(LockFileName()), (std::vector<uint8_t>{3, 0, 0, 0, 8, 0, 0, 0, 1, 'a', 1, 'b'}));
}

TEST_F(LockFile, SlotsAgreeAcrossProcesses) {
  TOpenLocks open(Folder());
  // The ID selects which bytes of the lock file are locked, so both processes must arrive at the
  // same number for a table or their locks would not meet.
  EXPECT_EQ(open.Locks.AddDataTable("mine")->TableID(), 1);
  ChildProcess child;
  ASSERT_EQ(child.Call("lf_open " + Folder()), "ok 0");
  EXPECT_EQ(child.Call("lf_add theirs"), "ok 2");
  EXPECT_EQ(child.Call("lf_add MINE"), "ok 1");
  // This directory has not seen "theirs" yet: adding re-reads the list first.
  EXPECT_EQ(open.Locks.AddDataTable("other")->TableID(), 3);
  EXPECT_EQ(open.Locks.AddDataTable("theirs")->TableID(), 2);
  EXPECT_EQ(child.Call("lf_add other"), "ok 3");
}

TEST_F(LockFile, UpdateCountWrapsToOne) {
  // The largest 32-bit signed value; the next count must be 1, neither 0 nor negative.
  WriteBytes(LockFileName(), LockFileBytes(2147483647, {"a"}));
  TOpenLocks open(Folder());
  // The list comes from the existing file; no a.dat is in the folder.
  EXPECT_EQ(open.Locks.Count(), 1);
  open.Locks.AddDataTable("b");
  EXPECT_EQ(FileBytes(LockFileName()), (std::vector<uint8_t>{1, 0, 0, 0, 8, 0, 0, 0, 1, 'a', 1, 'b'}));
}

TEST_F(LockFile, FullListRefusesAnotherTableAndKeepsTheFile) {
  std::vector<std::string> names;
  for (int i = 1; i <= kMaxLockFileTables; ++i)
    names.push_back("t" + std::to_string(i));
  // Each name's number equals its position, so "t4096" must get ID 4096. Count 7 lets the test
  // notice even a bare update of the counter.
  const std::vector<uint8_t> full = LockFileBytes(7, names);
  WriteBytes(LockFileName(), full);
  TOpenLocks open(Folder());
  ASSERT_EQ(open.Locks.Count(), kMaxLockFileTables);
  // A full list still serves the tables it already holds; only a new name is refused.
  EXPECT_EQ(open.Locks.AddDataTable("t4096")->TableID(), 4096);
  try {
    open.Locks.AddDataTable("t4097");
    FAIL() << "a 4097th table was accepted";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), 9480);
    EXPECT_EQ(error.Message(),
              "QORVAN Engine Error # 9480 The database 'db' is full and cannot contain any more tables");
  }
  EXPECT_EQ(FileBytes(LockFileName()), full);
  // The content lock was given back: another directory can still add what exists.
  TOpenLocks other(Folder());
  EXPECT_EQ(other.Locks.AddDataTable("t1")->TableID(), 1);
}

TEST(LockFileEntries, DecodingStopsAtBadLengthsAndTooManyEntries) {
  // Covers where decoding stops. In the fourth case the limit is 2: "a" and the empty name use it
  // up, so "b" makes the call fail.
  struct Case {
    std::vector<uint8_t> bytes;
    size_t maxEntries;
    bool ok;
    size_t names;
  } cases[] = {
      {{}, 4, true, 0},
      {{1, 'a', 2, 'b', 'c'}, 4, true, 2},
      {{1, 'a', 3, 'b', 'c'}, 4, false, 1}, // the second entry runs past the end
      {{1, 'a', 0, 1, 'b'}, 2, false, 2},   // an empty name counts as an entry
      {{5}, 4, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(DecodeLockFileEntries(c.bytes.data(), c.bytes.size(), c.maxEntries, names), c.ok);
    // Checked for failing input too, because the entries decoded before the bad one stay in the
    // list.
    EXPECT_EQ(names.size(), c.names);
  }
  EXPECT_EQ(NextLockFileUpdateCount(0), 1);
  EXPECT_EQ(NextLockFileUpdateCount(41), 42);
  EXPECT_EQ(NextLockFileUpdateCount(2147483647), 1);
}

TEST_F(LockFile, CorruptContentLeavesTheDirectoryReadOnly) {
  std::vector<uint8_t> bytes = LockFileBytes(3, {"a", "b"});
  PutInt32(bytes.data() + 4, 1'000'000); // TotalSize far beyond the file
  WriteBytes(LockFileName(), bytes);
  TOpenLocks open(Folder());
  // Opening does not raise; the directory falls back to read-only with an empty list, although "a"
  // and "b" are still readable in the file.
  EXPECT_TRUE(open.Locks.ReadOnly());
  EXPECT_EQ(open.Locks.Count(), 0);
}

TEST_F(LockFile, ReadOnlyLockFileTakesNoLocks) {
  WriteBytes(LockFileName(), LockFileBytes(1, {"t"}));
  ASSERT_EQ(chmod(LockFileName().c_str(), 0444), 0);
  TOpenLocks mine(Folder());
  TOpenLocks theirs(Folder());
  // Must hold before going on, since with a writable file the second write lock would be refused
  // with 10227.
  ASSERT_TRUE(mine.Locks.ReadOnly());
  EXPECT_EQ(RunLockOperation(mine.Locks, "write", "t"), "ok");
  EXPECT_EQ(RunLockOperation(theirs.Locks, "write", "t"), "ok");
  EXPECT_EQ(RunLockOperation(theirs.Locks, "transwritedb", "t"), "ok");
  EXPECT_EQ(FileBytes(LockFileName()), LockFileBytes(1, {"t"}));
}

TEST_F(LockFile, LockStatesOfOneDirectory) {
  TOpenLocks open(Folder());
  TDataTableLocks* t = open.Locks.AddDataTable("t");
  EXPECT_TRUE(t->WriteLock(true)); // took the transaction byte
  // The result tells whether this call gained the transaction byte, which is already held here.
  EXPECT_FALSE(t->WriteLock(true));
  EXPECT_FALSE(t->ReadLock()); // covered by the write lock: no slot taken
  t->ReadUnlock();             // nothing to give back
  EXPECT_FALSE(t->LockStates().Contains(TLockState::lsReadLocked));
  t->WriteUnlock(false); // keeps the transaction byte
  EXPECT_TRUE(t->LockStates().Contains(TLockState::lsTransLocked));
  EXPECT_FALSE(t->WriteLock(true)); // area only: no change detection needed
  EXPECT_FALSE(t->TransLock());
  // Three WriteLock calls are undone by two WriteUnlock calls, so the states are flags and not
  // counters.
  t->WriteUnlock(true);
  EXPECT_TRUE(t->LockStates().Empty());

  EXPECT_TRUE(t->ReadLock());
  EXPECT_GE(t->ReadSlot(), 1);
  EXPECT_LE(t->ReadSlot(), kMaxLockSlot);
  t->ReadUnlock();
  EXPECT_TRUE(t->LockStates().Empty());

  // The directory lock covers the tables already listed as well as those added while it is held,
  // so later lock calls on them gain nothing new and return false.
  open.Locks.TransLockDataDirectory();
  TDataTableLocks* u = open.Locks.AddDataTable("u"); // joins while the directory lock is held
  EXPECT_TRUE(u->LockStates().Contains(TLockState::lsTransLocked));
  EXPECT_FALSE(t->TransLock());
  EXPECT_FALSE(t->WriteLock(true));
  // Passes false because the transaction byte belongs to the directory lock, which clears it for
  // both tables below.
  t->WriteUnlock(false);
  open.Locks.TransUnlockDataDirectory();
  EXPECT_TRUE(t->LockStates().Empty());
  EXPECT_TRUE(u->LockStates().Empty());
}

// What a second holder of the folder gets while the first holds a lock on table "t".
struct ConflictCase {
  const char* held;
  const char* asked;
  const char* answer;
};
// The answer is "ok" or the error code, which follows the lock asked for: 10225 for read, 10227
// for write, 10229 for the transaction locks. A write lock needs the transaction byte too, so
// "trans" stops writers but not readers. "transwritedb" is the reverse case: it stops readers and
// writers yet leaves the transaction byte free.
const ConflictCase kConflicts[] = {
    {"read", "read", "ok"},
    {"read", "write", "10227"},
    {"read", "trans", "ok"},
    {"read", "transdb", "ok"},
    {"write", "read", "10225"},
    {"write", "write", "10227"},
    {"write", "trans", "10229"},
    {"write", "transdb", "10229"},
    {"trans", "read", "ok"},
    {"trans", "write", "10227"},
    {"trans", "transdb", "10229"},
    {"transdb", "read", "ok"},
    {"transdb", "write", "10227"},
    {"transdb", "trans", "10229"},
    {"transwritedb", "read", "10225"},
    {"transwritedb", "write", "10227"},
    {"transwritedb", "trans", "ok"},
    {"transwritedb", "transwritedb", "10229"},
};

TEST_F(LockFile, TwoProcessesConflictOnTableAndTransactionLocks) {
  for (const ConflictCase& c : kConflicts) {
    // Both holders are made anew for every row, so no lock carries over into the next.
    ChildProcess child;
    ASSERT_EQ(child.Call("lf_open " + Folder()), "ok 0");
    ASSERT_EQ(child.Call(std::string("lf ") + c.held + " t"), "ok") << c.held;
    TOpenLocks mine(Folder());
    EXPECT_EQ(RunLockOperation(mine.Locks, c.asked, "t"), c.answer) << c.held << " then " << c.asked;
  }
}

TEST_F(LockFile, TwoSessionsOfOneProcessConflictTheSameWay) {
  for (const ConflictCase& c : kConflicts) {
    // The same table must hold inside one process, where the two holders share that process's
    // access to the lock file.
    TOpenLocks holder(Folder());
    ASSERT_EQ(RunLockOperation(holder.Locks, c.held, "t"), "ok") << c.held;
    TOpenLocks mine(Folder());
    EXPECT_EQ(RunLockOperation(mine.Locks, c.asked, "t"), c.answer) << c.held << " then " << c.asked;
  }
}

TEST_F(LockFile, FailedWriteLockGivesBackItsTransactionByte) {
  TOpenLocks mine(Folder());
  TDataTableLocks* t = mine.Locks.AddDataTable("t");
  ChildProcess child;
  ASSERT_EQ(child.Call("lf_open " + Folder()), "ok 0");
  // A read lock blocks the table area but not the transaction byte, so the write lock below fails
  // only after it has gained the byte.
  ASSERT_EQ(child.Call("lf read t"), "ok");
  try {
    t->WriteLock(true);
    FAIL() << "the area of a read-locked table was taken";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.Message(), "QORVAN Engine Error # 10227 Cannot write lock the table 't'");
    EXPECT_EQ(error.ErrorDatabaseName(), "db");
  }
  // The states show that this side has forgotten the byte; the child's "trans" then proves it was
  // released for others as well.
  EXPECT_TRUE(t->LockStates().Empty());
  EXPECT_EQ(child.Call("lf trans t"), "ok"); // the byte is free again
}

TEST_F(LockFile, KilledProcessFreesItsLocks) {
  TOpenLocks mine(Folder());
  ChildProcess child;
  ASSERT_EQ(child.Call("lf_open " + Folder()), "ok 0");
  ASSERT_EQ(child.Call("lf transdb t"), "ok");
  ASSERT_EQ(child.Call("lf write t"), "ok"); // the area only: the byte is covered already
  EXPECT_EQ(RunLockOperation(mine.Locks, "read", "t"), "10225");
  EXPECT_EQ(RunLockOperation(mine.Locks, "transdb", "t"), "10229");
  // The child gets no chance to unlock, so its locks must vanish with the process.
  child.Kill();
  EXPECT_EQ(RunLockOperation(mine.Locks, "transdb", "t"), "ok");
  EXPECT_EQ(RunLockOperation(mine.Locks, "write", "t"), "ok");
}

TEST_F(LockFile, ClosedDirectoryGivesBackItsLocks) {
  TOpenLocks stays(Folder()); // keeps the process's handle on the lock file open
  {
    TOpenLocks leaves(Folder());
    ASSERT_EQ(RunLockOperation(leaves.Locks, "write", "t"), "ok");
    ASSERT_EQ(RunLockOperation(leaves.Locks, "read", "r"), "ok");
    // Shows that both locks are in force before the inner directory closes, so that the successes
    // after the block mean something.
    ASSERT_EQ(RunLockOperation(stays.Locks, "read", "t"), "10225");
    ASSERT_EQ(RunLockOperation(stays.Locks, "write", "r"), "10227");
  }
  // Since the lock file is still open in this process, closing the inner directory must release
  // its locks one by one.
  EXPECT_EQ(RunLockOperation(stays.Locks, "write", "t"), "ok");
  EXPECT_EQ(RunLockOperation(stays.Locks, "write", "r"), "ok");
  // Released so that the next inner directory can lock the same tables.
  EXPECT_EQ(RunLockOperation(stays.Locks, "writeunlock", "t"), "ok");
  EXPECT_EQ(RunLockOperation(stays.Locks, "writeunlock", "r"), "ok");
  {
    TOpenLocks leaves(Folder());
    ASSERT_EQ(RunLockOperation(leaves.Locks, "transdb", "t"), "ok");
    // Both database locks are needed for the two refusals below: this one stops the read,
    // "transdb" stops the "trans".
    ASSERT_EQ(RunLockOperation(leaves.Locks, "transwritedb", "t"), "ok");
    ASSERT_EQ(RunLockOperation(stays.Locks, "read", "t"), "10225");
    ASSERT_EQ(RunLockOperation(stays.Locks, "trans", "t"), "10229");
  }
  EXPECT_EQ(RunLockOperation(stays.Locks, "transdb", "t"), "ok");
  EXPECT_EQ(RunLockOperation(stays.Locks, "transwritedb", "t"), "ok");
}

TEST(LockRegions, LayoutOfTheLargeFileRegions) {
  const TLockLayout l = ComputeLockLayout(true);
  // Regions are stacked downwards from 2^63 - 1. The content region starts at ...710272 and the
  // database transaction region at ...706176, which leaves 4096 bytes between them, one per table,
  // with table 1 at the top in ...710271.
  EXPECT_EQ(ContentLockStart(l), 9223372036854775807 - 65535);
  EXPECT_EQ(TableTransLockByte(l, 1), 9223372036854710271);
  EXPECT_EQ(DatabaseTransLockStart(l), 9223372036854706176);
  EXPECT_EQ(TableAreaStart(l, 1), 9223372036854706176 - 65535);
  // The area of the last table, 4096, is the lowest, so the region for all tables starts there.
  EXPECT_EQ(TableAreaStart(l, 4096), TransWriteLockStart(l));
  EXPECT_EQ(RecordLockOffset(l, 1), 9223372036854775806);
  EXPECT_EQ(TableLockStart(l), 9223372036854775807 - 1000000000);
  // One below TableLockStart, so semaphores begin where the record locks end.
  EXPECT_EQ(SemaphoreLockOffset(l, 1), 9223372035854775806);
}

} // namespace data_directory_locks_test
} // namespace qorvan
