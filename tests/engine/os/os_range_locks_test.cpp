#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace qorvan {
namespace os_range_locks_test {

using test::ChildProcess;
using test::TempDir;

class RangeLocks : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = dir_.File("t.dat");
    OSFile created(CreateOSFile(path_));
    ASSERT_TRUE(created.IsOpen());
  }
  int OpenShared() { return OpenOSFile(path_); }

  TempDir dir_;
  std::string path_;
};

// Two handles of one process conflict exactly like two processes; the same handle conflicts with itself.
TEST_F(RangeLocks, OverlapsConflictAcrossAndWithinHandles) {
  OSFile a(OpenShared()), b(OpenShared());
  ASSERT_TRUE(a.IsOpen() && b.IsOpen());
  ASSERT_TRUE(LockOSFileRegion(a.Get(), 10, 100)); // [100, 109]
  struct Case {
    const char* what;
    bool through_a;
    int64_t length, offset;
    bool granted;
  } cases[] = {
      {"overlapping tail", false, 10, 105, false},
      {"same start", false, 1, 100, false},
      {"covering", false, 100, 50, false},
      {"last byte", false, 1, 109, false},
      {"same handle overlap", true, 5, 105, false},
      {"adjacent above", false, 10, 110, true},
      {"adjacent below", false, 1, 99, true},
      {"same handle disjoint", true, 10, 200, true},
      {"beyond 4 GiB", false, 1 << 20, int64_t{5} << 32, true},
  };
  for (const Case& c : cases) {
    bool granted = LockOSFileRegion(c.through_a ? a.Get() : b.Get(), c.length, c.offset);
    EXPECT_EQ(granted, c.granted) << c.what;
    if (!c.granted) {
      EXPECT_EQ(LastOSError(), os_error::kLockViolation) << c.what;
    }
  }
}

TEST_F(RangeLocks, UnlockTakesExactlyTheRangeItsHandleLocked) {
  OSFile a(OpenShared()), b(OpenShared());
  ASSERT_TRUE(LockOSFileRegion(a.Get(), 10, 100));
  EXPECT_FALSE(UnlockOSFileRegion(a.Get(), 5, 100));
  EXPECT_EQ(LastOSError(), os_error::kNotLocked);
  EXPECT_FALSE(UnlockOSFileRegion(a.Get(), 10, 101));
  EXPECT_FALSE(UnlockOSFileRegion(b.Get(), 10, 100));
  EXPECT_FALSE(LockOSFileRegion(b.Get(), 1, 105)) << "failed unlocks must leave the lock held";
  EXPECT_TRUE(UnlockOSFileRegion(a.Get(), 10, 100));
  EXPECT_FALSE(UnlockOSFileRegion(a.Get(), 10, 100)) << "already released";
  EXPECT_TRUE(LockOSFileRegion(b.Get(), 10, 100));
}

// A range given back on one file and a range taken on another right after: the new one is held with
// its own file, bytes and handle, and nothing of the old one remains.
TEST_F(RangeLocks, ARangeTakenAfterAnUnlockIsHeldOnlyWhereItWasTaken) {
  const std::string other = dir_.File("u.dat");
  ASSERT_TRUE(OSFile(CreateOSFile(other)).IsOpen());
  OSFile a1(OpenShared()), a2(OpenShared());
  OSFile b1(OpenOSFile(other)), b2(OpenOSFile(other));
  ASSERT_TRUE(a1.IsOpen() && a2.IsOpen() && b1.IsOpen() && b2.IsOpen());
  ASSERT_TRUE(LockOSFileRegion(a1.Get(), 10, 100));
  ASSERT_TRUE(UnlockOSFileRegion(a1.Get(), 10, 100));
  ASSERT_TRUE(LockOSFileRegion(b1.Get(), 10, 200));
  EXPECT_FALSE(LockOSFileRegion(b2.Get(), 1, 205)) << "held on the second file";
  EXPECT_TRUE(LockOSFileRegion(a2.Get(), 10, 100)) << "nothing left on the first file";
  EXPECT_TRUE(LockOSFileRegion(a2.Get(), 10, 200)) << "the same bytes of the first file are free";
  EXPECT_FALSE(UnlockOSFileRegion(a1.Get(), 10, 100)) << "the first handle holds nothing";
  EXPECT_FALSE(UnlockOSFileRegion(b2.Get(), 10, 200)) << "held by the other handle";
  EXPECT_TRUE(UnlockOSFileRegion(b1.Get(), 10, 200));
  EXPECT_TRUE(LockOSFileRegion(b2.Get(), 1, 205));
}

TEST_F(RangeLocks, RejectsRangesThatCannotBeLocked) {
  OSFile a(OpenShared());
  const int64_t max = INT64_MAX; // the last byte carries share modes
  struct Case {
    int64_t length, offset;
    bool granted;
  } cases[] = {
      {0, 0, false},       {-1, 10, false},    {10, -1, false},    {1, max, false},
      {2, max - 1, false}, {1, max - 1, true}, {max - 1, 0, true}, {max, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LockOSFileRegion(a.Get(), c.length, c.offset), c.granted) << c.length << " at " << c.offset;
    if (c.granted) {
      EXPECT_TRUE(UnlockOSFileRegion(a.Get(), c.length, c.offset));
    } else {
      EXPECT_EQ(LastOSError(), os_error::kInvalidParameter);
    }
  }
  EXPECT_FALSE(LockOSFileRegion(12345, 1, 0));
  EXPECT_EQ(LastOSError(), os_error::kInvalidHandle);
}

TEST_F(RangeLocks, ClosingAHandleReleasesItsRangesOnly) {
  OSFile a(OpenShared()), b(OpenShared());
  ASSERT_TRUE(LockOSFileRegion(a.Get(), 10, 0));
  ASSERT_TRUE(LockOSFileRegion(b.Get(), 10, 50));
  a.Reset();
  OSFile c(OpenShared());
  EXPECT_TRUE(LockOSFileRegion(c.Get(), 10, 0));
  EXPECT_FALSE(LockOSFileRegion(c.Get(), 10, 50));
  EXPECT_FALSE(CloseOSFile(a.Get()));
}

// A handle number closed on one file and given out again on another locks on its new file only, and
// the handles left open on the first file keep their ranges there.
TEST_F(RangeLocks, AHandleNumberGivenOutAgainLocksOnItsNewFileOnly) {
  const std::string other = dir_.File("u.dat");
  ASSERT_TRUE(OSFile(CreateOSFile(other)).IsOpen());
  OSFile a1(OpenShared()), a2(OpenShared());
  ASSERT_TRUE(LockOSFileRegion(a1.Get(), 10, 100));
  ASSERT_TRUE(LockOSFileRegion(a2.Get(), 1, 300));
  const int reused = a1.Get();
  a1.Reset();
  OSFile b(OpenOSFile(other));
  ASSERT_EQ(b.Get(), reused);
  EXPECT_TRUE(LockOSFileRegion(b.Get(), 10, 100));
  EXPECT_TRUE(LockOSFileRegion(b.Get(), 1, 300)) << "the first file's range is not the second's";
  EXPECT_TRUE(LockOSFileRegion(a2.Get(), 10, 100)) << "the second file's range is not the first's";
  EXPECT_FALSE(LockOSFileRegion(OSFile(OpenOSFile(other)).Get(), 1, 105));
}

// Closing the last handle that holds ranges of a file lets go of the file's list; a handle still open on
// it then takes and checks ranges as before.
TEST_F(RangeLocks, AHandleKeepsLockingAfterItsFilesOtherHandlesClosed) {
  OSFile a1(OpenShared()), a2(OpenShared());
  ASSERT_TRUE(LockOSFileRegion(a2.Get(), 10, 100));
  ASSERT_TRUE(UnlockOSFileRegion(a2.Get(), 10, 100));
  a1.Reset();
  EXPECT_TRUE(LockOSFileRegion(a2.Get(), 10, 100));
  OSFile a3(OpenShared());
  EXPECT_FALSE(LockOSFileRegion(a3.Get(), 1, 105));
  EXPECT_EQ(LastOSError(), os_error::kLockViolation);
  EXPECT_TRUE(UnlockOSFileRegion(a2.Get(), 10, 100));
  EXPECT_TRUE(LockOSFileRegion(a3.Get(), 1, 105));
}

TEST_F(RangeLocks, AnotherProcessSeesOverlapsRefusedAndDisjointRangesGranted) {
  ChildProcess child;
  std::string handle = child.Call("os_open " + path_ + " 0 0").substr(3);
  ASSERT_EQ(child.Call("os_lock " + handle + " 10 100"), "ok 0");
  OSFile mine(OpenShared());
  EXPECT_FALSE(LockOSFileRegion(mine.Get(), 10, 105));
  EXPECT_EQ(LastOSError(), os_error::kLockViolation);
  EXPECT_EQ(OSErrorToEngineError(), 11047);
  EXPECT_TRUE(LockOSFileRegion(mine.Get(), 10, 110));
  EXPECT_EQ(child.Call("os_lock " + handle + " 1 115"), "fail 33");
  EXPECT_EQ(child.Call("os_lock " + handle + " 1 120"), "ok 0");
}

// One handle's adjacent ranges are separate locks: unlocking one leaves the other held for others.
TEST_F(RangeLocks, UnlockingOneOfAdjacentRangesLeavesTheOtherHeldAcrossProcesses) {
  OSFile mine(OpenShared());
  ASSERT_TRUE(LockOSFileRegion(mine.Get(), 10, 0));
  ASSERT_TRUE(LockOSFileRegion(mine.Get(), 10, 10));
  ASSERT_TRUE(UnlockOSFileRegion(mine.Get(), 10, 0));
  ChildProcess child;
  std::string handle = child.Call("os_open " + path_ + " 0 0").substr(3);
  EXPECT_EQ(child.Call("os_lock " + handle + " 10 0"), "ok 0");
  EXPECT_EQ(child.Call("os_lock " + handle + " 1 15"), "fail 33");
}

// A run of one handle's ranges goes back with one call, as each would on its own; a run with a gap,
// a range of another handle or bytes past its end is refused and leaves every range held.
TEST_F(RangeLocks, ARunOfAdjacentRangesIsUnlockedAtOnceOrNotAtAll) {
  OSFile mine(OpenShared()), other(OpenShared());
  for (int64_t byte : {10, 11, 12, 20, 22})
    ASSERT_TRUE(LockOSFileRegion(mine.Get(), 1, byte));
  ASSERT_TRUE(LockOSFileRegion(other.Get(), 1, 13));
  const struct {
    const char* what;
    int64_t length, offset;
  } refused[] = {
      {"a gap", 3, 20},
      {"another handle's range inside", 4, 10},
      {"bytes past the last range", 4, 20},
      {"a start inside no range", 2, 9},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(UnlockOSFileRegions(mine.Get(), c.length, c.offset)) << c.what;
    EXPECT_EQ(LastOSError(), os_error::kNotLocked) << c.what;
  }
  ChildProcess child;
  const std::string handle = child.Call("os_open " + path_ + " 0 0").substr(3);
  for (int64_t byte : {10, 11, 12, 13, 20, 22})
    EXPECT_EQ(child.Call("os_lock " + handle + " 1 " + std::to_string(byte)), "fail 33") << byte;
  EXPECT_TRUE(UnlockOSFileRegions(mine.Get(), 3, 10));
  EXPECT_EQ(child.Call("os_lock " + handle + " 3 10"), "ok 0");
  EXPECT_EQ(child.Call("os_lock " + handle + " 1 13"), "fail 33") << "the other handle's range stays";
  EXPECT_FALSE(UnlockOSFileRegion(mine.Get(), 1, 11)) << "released with its run";
  EXPECT_TRUE(UnlockOSFileRegions(mine.Get(), 1, 22));
  EXPECT_TRUE(UnlockOSFileRegion(mine.Get(), 1, 20));
}

// Scattered bytes of one handle go back with one call, whatever other handles hold between them; a
// list that leaves out a byte this handle holds between its ends, or names one it does not hold, frees
// nothing, and a list out of order is refused.
TEST_F(RangeLocks, ScatteredBytesAreUnlockedAtOnceOrNotAtAll) {
  OSFile mine(OpenShared()), other(OpenShared());
  for (int64_t byte : {10, 14, 15, 16, 30})
    ASSERT_TRUE(LockOSFileRegion(mine.Get(), 1, byte));
  ASSERT_TRUE(LockOSFileRegion(mine.Get(), 4, 40));
  ASSERT_TRUE(LockOSFileRegion(other.Get(), 1, 20));
  const struct {
    const char* what;
    std::vector<int64_t> bytes;
  } refused[] = {
      {"a held byte left out", {10, 14, 16, 30}},
      {"a byte not held", {10, 14, 15, 16, 25, 30}},
      {"another handle's byte", {10, 20, 30}},
      {"a longer range of its own between", {10, 14, 15, 16, 30, 50}},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(UnlockOSFileBytes(mine.Get(), c.bytes.data(), static_cast<int>(c.bytes.size()))) << c.what;
    EXPECT_EQ(LastOSError(), os_error::kNotLocked) << c.what;
  }
  const int64_t descending[] = {14, 10}, repeated[] = {10, 14, 14, 30};
  for (const auto& [what, bytes, count] :
       {std::tuple{"descending", descending, 2}, std::tuple{"repeated", repeated, 4}}) {
    EXPECT_FALSE(UnlockOSFileBytes(mine.Get(), bytes, count)) << what;
    EXPECT_EQ(LastOSError(), os_error::kInvalidParameter) << what;
  }
  const int64_t freed[] = {10, 14, 15, 16, 30};
  const int64_t before = OSRangeLockCalls();
  ASSERT_TRUE(UnlockOSFileBytes(mine.Get(), freed, 5));
  EXPECT_EQ(OSRangeLockCalls() - before, 1);
  EXPECT_TRUE(LockOSFileRegion(other.Get(), 1, 14)) << "free for another handle of the process";
  EXPECT_TRUE(UnlockOSFileRegion(other.Get(), 1, 14));
  ChildProcess child;
  const std::string handle = child.Call("os_open " + path_ + " 0 0").substr(3);
  EXPECT_EQ(child.Call("os_lock " + handle + " 1 20"), "fail 33") << "the other handle's byte stays";
  EXPECT_EQ(child.Call("os_lock " + handle + " 1 40"), "fail 33") << "a range beyond the list stays";
  for (int64_t byte : {10, 14, 15, 16, 30})
    EXPECT_EQ(child.Call("os_lock " + handle + " 1 " + std::to_string(byte)), "ok 0") << byte;
  EXPECT_FALSE(UnlockOSFileRegion(mine.Get(), 1, 14)) << "forgotten here too";
}

// Bytes locked with one call are as many one-byte ranges: held against other handles and processes,
// given back one by one or in runs; a run meeting a byte held anywhere locks none of its bytes.
TEST_F(RangeLocks, ARunOfBytesIsLockedWithOneCallAsRangesOfTheirOwn) {
  OSFile mine(OpenShared()), other(OpenShared());
  ASSERT_TRUE(LockOSFileRegion(other.Get(), 1, 30));
  ASSERT_TRUE(LockOSFileRegion(mine.Get(), 1, 9));
  const int64_t before = OSRangeLockCalls();
  ASSERT_TRUE(LockOSFileRegions(mine.Get(), 10, 10)); // bytes 10 to 19
  EXPECT_EQ(OSRangeLockCalls() - before, 1);
  const struct {
    const char* what;
    int64_t length, offset;
  } refused[] = {{"another handle's byte", 5, 26}, {"its own bytes", 4, 17}};
  for (const auto& c : refused) {
    EXPECT_FALSE(LockOSFileRegions(mine.Get(), c.length, c.offset)) << c.what;
    EXPECT_EQ(LastOSError(), os_error::kLockViolation) << c.what;
  }
  EXPECT_FALSE(LockOSFileRegions(mine.Get(), 0, 40));
  EXPECT_EQ(LastOSError(), os_error::kInvalidParameter);
  ChildProcess child;
  const std::string handle = child.Call("os_open " + path_ + " 0 0").substr(3);
  for (int64_t byte : {9, 10, 15, 19, 30})
    EXPECT_EQ(child.Call("os_lock " + handle + " 1 " + std::to_string(byte)), "fail 33") << byte;
  EXPECT_EQ(child.Call("os_lock " + handle + " 10 20"), "ok 0") << "bytes of the refused runs stayed free";
  EXPECT_TRUE(UnlockOSFileRegion(mine.Get(), 1, 15));
  EXPECT_EQ(child.Call("os_lock " + handle + " 1 15"), "ok 0");
  EXPECT_FALSE(UnlockOSFileRegion(mine.Get(), 2, 10)) << "each byte is a range of its own";
  EXPECT_TRUE(UnlockOSFileRegions(mine.Get(), 6, 9)); // byte 9 locked on its own and 10 to 14
  EXPECT_EQ(child.Call("os_lock " + handle + " 6 9"), "ok 0");
  EXPECT_EQ(child.Call("os_lock " + handle + " 1 16"), "fail 33");
  EXPECT_TRUE(UnlockOSFileRegions(mine.Get(), 4, 16));
  EXPECT_EQ(child.Call("os_lock " + handle + " 4 16"), "ok 0");
}

// Record locks are taken one after another, downwards and upwards, next to each other. Each keeps its
// own bounds: only the exact range unlocks singly, a run unlocks only on range bounds, and another
// process sees locked exactly the bytes still held after unlocks from the front, the back and the middle.
TEST_F(RangeLocks, AdjacentRangesKeepTheirOwnBoundsThroughPartialUnlocks) {
  OSFile mine(OpenShared()), other(OpenShared());
  for (int64_t offset = 18; offset >= 0; offset -= 2) // [0, 19] as ten 2-byte ranges, taken downwards
    ASSERT_TRUE(LockOSFileRegion(mine.Get(), 2, offset));
  for (int64_t offset = 20; offset < 26; offset += 2) // [20, 25] upwards, joining the others
    ASSERT_TRUE(LockOSFileRegion(mine.Get(), 2, offset));
  ASSERT_TRUE(LockOSFileRegion(mine.Get(), 1, 26));  // another length right after
  ASSERT_TRUE(LockOSFileRegion(other.Get(), 2, 27)); // another handle right after
  ASSERT_TRUE(LockOSFileRegion(mine.Get(), 2, 29));  // the first handle again, past the other's range
  EXPECT_FALSE(LockOSFileRegion(mine.Get(), 1, 13)) << "inside the run";

  const struct {
    const char* what;
    bool run;
    int64_t length, offset;
  } refused[] = {
      {"half a range", false, 1, 4},
      {"two ranges as one", false, 4, 4},
      {"a range shifted by a byte", false, 2, 5},
      {"a run ending inside a range", true, 3, 4},
      {"a run starting inside a range", true, 3, 5},
      {"a run over the other handle's range", true, 5, 24},
      {"a run past the last range", true, 4, 29},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(c.run ? UnlockOSFileRegions(mine.Get(), c.length, c.offset)
                       : UnlockOSFileRegion(mine.Get(), c.length, c.offset))
        << c.what;
    EXPECT_EQ(LastOSError(), os_error::kNotLocked) << c.what;
  }

  EXPECT_TRUE(UnlockOSFileRegion(mine.Get(), 2, 0));   // the front
  EXPECT_TRUE(UnlockOSFileRegion(mine.Get(), 2, 10));  // the middle: [2, 9] and [12, 25] stay
  EXPECT_TRUE(UnlockOSFileRegions(mine.Get(), 4, 14)); // a run inside what is left
  EXPECT_TRUE(UnlockOSFileRegions(mine.Get(), 5, 22)); // a run ending in the other length
  EXPECT_TRUE(UnlockOSFileRegion(mine.Get(), 2, 8));   // the back
  EXPECT_FALSE(UnlockOSFileRegion(mine.Get(), 2, 14)) << "released with its run";
  EXPECT_TRUE(UnlockOSFileRegion(mine.Get(), 2, 18));
  EXPECT_FALSE(LockOSFileRegion(other.Get(), 1, 12)) << "still held by the first handle";
  for (int64_t offset : {40, 44, 42}) // the last one fills the gap between two ranges
    ASSERT_TRUE(LockOSFileRegion(mine.Get(), 2, offset));
  EXPECT_TRUE(UnlockOSFileRegion(mine.Get(), 2, 44));

  ChildProcess child;
  const std::string handle = child.Call("os_open " + path_ + " 0 0").substr(3);
  std::string seen;
  for (int64_t byte = 0; byte < 48; ++byte)
    seen += child.Call("os_lock " + handle + " 1 " + std::to_string(byte)) == "ok 0" ? '.' : 'L';
  EXPECT_EQ(seen, "..LLLLLL....LL......LL.....LLLL.........LLLL....");

  EXPECT_TRUE(UnlockOSFileRegions(mine.Get(), 6, 2));
  EXPECT_TRUE(UnlockOSFileRegions(mine.Get(), 2, 12));
  EXPECT_TRUE(UnlockOSFileRegion(mine.Get(), 2, 20));
  EXPECT_TRUE(UnlockOSFileRegions(mine.Get(), 4, 40));
  EXPECT_TRUE(UnlockOSFileRegion(mine.Get(), 2, 29));
  EXPECT_FALSE(UnlockOSFileRegion(mine.Get(), 2, 2)) << "nothing of the first handle is left";
}

TEST_F(RangeLocks, KilledHolderFreesItsLocks) {
  ChildProcess child;
  std::string handle = child.Call("os_open " + path_ + " 0 0").substr(3);
  ASSERT_EQ(child.Call("os_lock " + handle + " 4096 0"), "ok 0");
  OSFile mine(OpenShared());
  ASSERT_FALSE(LockOSFileRegion(mine.Get(), 1, 0));
  child.Kill();
  EXPECT_TRUE(LockOSFileRegion(mine.Get(), 4096, 0));
}

TEST_F(RangeLocks, ReadOnlyHandlesStillHoldExclusiveRanges) {
  OSFile reader(OpenOSFile(path_, {.ReadOnly = true}));
  ASSERT_TRUE(reader.IsOpen());
  ASSERT_TRUE(LockOSFileRegion(reader.Get(), 1, 7));
  ChildProcess child;
  std::string handle = child.Call("os_open " + path_ + " 1 0").substr(3);
  EXPECT_EQ(child.Call("os_lock " + handle + " 1 7"), "fail 33");
}

} // namespace os_range_locks_test
} // namespace qorvan
