#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/os/os_errors.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "tests/engine/os/os_test_files.h"
#include "tests/support/temp_dir.h"

namespace qorvan {
namespace os_fault_injector_test {

using test::Contents;
using test::Put;
using test::TempDir;

class FaultInjection : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = dir_.File("t.dat");
    file_ = OSFile(CreateOSFile(path_));
    ASSERT_TRUE(file_.IsOpen());
  }
  void TearDown() override { OSFaultInjector::Clear(); }

  TempDir dir_;
  std::string path_;
  OSFile file_;
};

TEST_F(FaultInjection, ShortWriteIsReportedAsFailure) {
  OSFault fault;
  fault.operation = OSFaultOperation::kWrite;
  fault.effect = OSFaultEffect::kShort;
  fault.short_count = 3;
  ScopedOSFault armed(fault);
  EXPECT_EQ(WriteOSFile(file_.Get(), "abcdefgh", 8), -1);
  EXPECT_EQ(LastOSError(), os_error::kDiskFull);
  EXPECT_EQ(Contents(path_), "abc") << "the short write really happened";
  EXPECT_EQ(WriteOSFile(file_.Get(), "XY", 2), 2) << "fires once";
  EXPECT_EQ(OSFaultInjector::Fired(), 1);
}

TEST_F(FaultInjection, FiresOnTheNthMatchingCallOfTheChosenFile) {
  std::string other_path = dir_.File("other.dat");
  OSFile other(CreateOSFile(other_path));
  OSFault fault;
  fault.operation = OSFaultOperation::kWrite;
  fault.nth = 2;
  fault.file = path_;
  fault.repeat = true;
  ScopedOSFault armed(fault);
  EXPECT_EQ(WriteOSFile(other.Get(), "o", 1), 1);
  EXPECT_EQ(WriteOSFile(file_.Get(), "1", 1), 1);
  EXPECT_EQ(WriteOSFile(other.Get(), "o", 1), 1);
  EXPECT_EQ(WriteOSFile(file_.Get(), "2", 1), -1);
  EXPECT_EQ(LastOSError(), os_error::kIoDevice);
  EXPECT_EQ(WriteOSFile(file_.Get(), "3", 1), -1) << "repeats";
  EXPECT_EQ(Contents(path_), "1");
  EXPECT_EQ(Contents(other_path), "oo");
  EXPECT_EQ(OSFaultInjector::Fired(), 2);
}

// The power lost at the third write: what a flush made durable stays, later writes and truncations of
// every file are undone, and the disk takes nothing more until the fault is cleared.
TEST_F(FaultInjection, PowerLossKeepsOnlyWhatWasFlushed) {
  std::string other_path = dir_.File("other.dat");
  OSFile other(CreateOSFile(other_path));
  OSFault fault;
  fault.operation = OSFaultOperation::kWrite;
  fault.effect = OSFaultEffect::kPowerLoss;
  fault.nth = 3;
  ScopedOSFault armed(fault);
  ASSERT_EQ(WriteOSFile(file_.Get(), "synced", 6), 6);
  ASSERT_TRUE(FlushOSFile(file_.Get()));
  ASSERT_EQ(SeekOSFile(file_.Get(), 0, 2), 2);
  ASSERT_TRUE(TruncateOSFile(file_.Get())) << "cut, not flushed";
  ASSERT_EQ(WriteOSFile(other.Get(), "lost", 4), 4);
  EXPECT_EQ(Contents(path_), "sy");
  EXPECT_EQ(WriteOSFile(file_.Get(), "!", 1), -1) << "the power goes here";
  EXPECT_EQ(LastOSError(), os_error::kIoDevice);
  EXPECT_EQ(Contents(path_), "synced");
  EXPECT_EQ(Contents(other_path), "");
  EXPECT_EQ(WriteOSFile(other.Get(), "x", 1), -1);
  EXPECT_FALSE(FlushOSFile(file_.Get()));
  EXPECT_EQ(OSFaultInjector::Fired(), 1);
  OSFaultInjector::Clear();
  EXPECT_EQ(WriteOSFile(other.Get(), "x", 1), 1);
}

// Writes at an offset, the handle's position elsewhere, then the power cut at a chosen moment: each is
// undone where it wrote (the overwrite and the append alike), and the file is as its flush left it.
TEST_F(FaultInjection, PowerCutUndoesPositionedWritesWhereTheyWrote) {
  ASSERT_EQ(WriteOSFile(file_.Get(), "0123456789", 10), 10);
  ASSERT_TRUE(FlushOSFile(file_.Get()));
  ASSERT_EQ(SeekOSFile(file_.Get(), 0, 0), 0);
  OSFault fault;
  fault.operation = OSFaultOperation::kWrite;
  fault.effect = OSFaultEffect::kPowerLoss;
  fault.nth = 1 << 30;
  ScopedOSFault armed(fault);
  ASSERT_EQ(WriteOSFileAt(file_.Get(), "AB", 2, 6), 2);
  ASSERT_EQ(WriteOSFileAt(file_.Get(), "XYZ", 3, 10), 3);
  EXPECT_EQ(Contents(path_), "012345AB89XYZ");
  OSFaultInjector::CutPowerNow();
  EXPECT_EQ(Contents(path_), "0123456789");
  EXPECT_EQ(WriteOSFileAt(file_.Get(), "!", 1, 0), -1) << "the power stays off";
  EXPECT_EQ(OSFaultInjector::Fired(), 1);
}

// With a keep seed the power cut keeps some unflushed writes and puts back others, each seed its own
// choice: over a few seeds both happen, and each page of a write is either wholly there or gone.
TEST_F(FaultInjection, PowerCutWithAKeepSeedKeepsSomeUnflushedWrites) {
  bool someKept = false, someLost = false;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    ASSERT_EQ(WriteOSFileAt(file_.Get(), "0123456789", 10, 0), 10);
    ASSERT_TRUE(FlushOSFile(file_.Get()));
    OSFault fault;
    fault.operation = OSFaultOperation::kWrite;
    fault.effect = OSFaultEffect::kPowerLoss;
    fault.nth = 1 << 30;
    fault.keep_seed = seed;
    ScopedOSFault armed(fault);
    ASSERT_EQ(WriteOSFileAt(file_.Get(), "AB", 2, 2), 2);
    ASSERT_EQ(WriteOSFileAt(file_.Get(), "CD", 2, 6), 2);
    OSFaultInjector::CutPowerNow();
    const std::string after = Contents(path_);
    ASSERT_EQ(after.size(), 10u);
    for (const auto& [at, written] : {std::pair{2, "AB"}, std::pair{6, "CD"}}) {
      const std::string now = after.substr(at, 2);
      if (now == written)
        someKept = true;
      else if (now == std::string("0123456789").substr(at, 2))
        someLost = true;
      else
        ADD_FAILURE() << "half a write: " << after;
    }
    OSFaultInjector::Clear();
  }
  EXPECT_TRUE(someKept);
  EXPECT_TRUE(someLost);
}

// Files flushed together stay through a power cut and a file left out does not; a flush fault on one
// of them names that one. Alike whether the files share a file system (one sync of it) or one of them
// lies on another (each flushed by itself).
TEST_F(FaultInjection, FilesFlushedTogetherSurviveAPowerCut) {
  const bool haveSecondSystem = std::filesystem::is_directory("/dev/shm");
  for (const bool split : {false, true}) {
    if (split && !haveSecondSystem)
      continue;
    SCOPED_TRACE(split ? "one file on another file system" : "one file system");
    TempDir elsewhere(split ? std::filesystem::path("/dev/shm") : dir_.Path());
    const std::string paths[] = {dir_.File("a.dat"), split ? elsewhere.File("b.dat") : dir_.File("b.dat"),
                                 dir_.File("c.dat")};
    std::vector<OSFile> files;
    for (const std::string& path : paths) {
      files.emplace_back(CreateOSFile(path));
      ASSERT_TRUE(files.back().IsOpen());
      ASSERT_EQ(WriteOSFileAt(files.back().Get(), "old", 3, 0), 3);
      ASSERT_TRUE(FlushOSFile(files.back().Get()));
    }
    const int together[] = {files[0].Get(), files[1].Get()};
    // Files waiting elsewhere (a build just before) would send the group to be flushed file by file:
    // written out now, the one-file-system case takes its single sync.
    ASSERT_EQ(::syncfs(files[0].Get()), 0);
    {
      OSFault fault;
      fault.operation = OSFaultOperation::kWrite;
      fault.effect = OSFaultEffect::kPowerLoss;
      fault.nth = 1 << 30;
      ScopedOSFault armed(fault);
      // The second flush of the one-file-system group goes by the answer the first kept on its handle,
      // and must still make both files durable.
      for (const char* text : {"new", "two"}) {
        for (const OSFile& file : files)
          ASSERT_EQ(WriteOSFileAt(file.Get(), text, 3, 0), 3);
        EXPECT_EQ(FlushOSFiles(together, 2), -1);
      }
      OSFaultInjector::CutPowerNow();
      EXPECT_EQ(Contents(paths[0]), "two");
      EXPECT_EQ(Contents(paths[1]), "two");
      EXPECT_EQ(Contents(paths[2]), "old") << "not flushed";
    }
    OSFault fault;
    fault.operation = OSFaultOperation::kFlush;
    fault.file = paths[1];
    ScopedOSFault armed(fault);
    EXPECT_EQ(FlushOSFiles(together, 2), 1);
    EXPECT_EQ(LastOSError(), os_error::kIoDevice);
    EXPECT_EQ(OSFaultInjector::Fired(), 1);
  }
}

TEST_F(FaultInjection, ReadFlushLockAndSizeFaults) {
  ASSERT_EQ(WriteOSFile(file_.Get(), "0123456789", 10), 10);
  struct Case {
    OSFaultOperation operation;
    OSFaultEffect effect;
  } cases[] = {
      {OSFaultOperation::kRead, OSFaultEffect::kShort}, {OSFaultOperation::kRead, OSFaultEffect::kFail},
      {OSFaultOperation::kFlush, OSFaultEffect::kFail}, {OSFaultOperation::kLock, OSFaultEffect::kFail},
      {OSFaultOperation::kStat, OSFaultEffect::kFail},
  };
  for (const Case& c : cases) {
    OSFault fault;
    fault.operation = c.operation;
    fault.effect = c.effect;
    ScopedOSFault armed(fault);
    ASSERT_EQ(SeekOSFile(file_.Get(), 0, 0), 0);
    char buffer[10];
    switch (c.operation) {
    case OSFaultOperation::kRead:
      EXPECT_EQ(ReadOSFile(file_.Get(), buffer, 10), c.effect == OSFaultEffect::kShort ? 5 : -1);
      break;
    case OSFaultOperation::kFlush:
      EXPECT_FALSE(FlushOSFile(file_.Get()));
      EXPECT_EQ(LastOSError(), os_error::kIoDevice);
      break;
    case OSFaultOperation::kLock:
      EXPECT_FALSE(LockOSFileRegion(file_.Get(), 1, 0));
      EXPECT_EQ(LastOSError(), os_error::kLockViolation);
      EXPECT_TRUE(LockOSFileRegion(file_.Get(), 1, 0)) << "the failed lock held nothing";
      break;
    case OSFaultOperation::kStat:
      EXPECT_EQ(OpenOSFileSize(file_.Get()), -1);
      EXPECT_EQ(LastOSError(), os_error::kIoDevice);
      EXPECT_EQ(OpenOSFileSize(file_.Get()), 10) << "the fault fires once";
      break;
    case OSFaultOperation::kWrite:
    case OSFaultOperation::kRename:
    case OSFaultOperation::kOpen:
      break;
    }
    EXPECT_EQ(OSFaultInjector::Fired(), 1);
  }
}

// As when the process has no descriptor left: the chosen file (or, while it does not exist, the chosen
// path) cannot be opened or created, with the system's "too many open files"; others open as usual.
TEST_F(FaultInjection, OpenFaultsFailTheChosenFilesOpensAndCreations) {
  const std::string other_path = dir_.File("other.dat"), new_path = dir_.File("new.dat");
  OSFile(CreateOSFile(other_path)).Reset();
  {
    ScopedOSFault armed({.operation = OSFaultOperation::kOpen, .repeat = true, .file = path_});
    EXPECT_FALSE(OSFile(OpenOSFile(path_)).IsOpen());
    EXPECT_EQ(LastOSError(), os_error::kTooManyOpenFiles);
    EXPECT_FALSE(OSFile(CreateOSFile(path_)).IsOpen());
    EXPECT_TRUE(OSFile(OpenOSFile(other_path)).IsOpen());
    EXPECT_EQ(OSFaultInjector::Fired(), 2);
  }
  {
    ScopedOSFault armed({.operation = OSFaultOperation::kOpen, .file = new_path});
    EXPECT_FALSE(OSFile(CreateOSFile(new_path)).IsOpen());
    EXPECT_FALSE(std::filesystem::exists(new_path));
    EXPECT_TRUE(OSFile(CreateOSFile(new_path)).IsOpen()) << "fires once";
  }
  // Any file: the second open fails.
  ScopedOSFault armed({.operation = OSFaultOperation::kOpen, .nth = 2});
  EXPECT_TRUE(OSFile(OpenOSFile(other_path)).IsOpen());
  EXPECT_FALSE(OSFile(OpenOSFile(new_path)).IsOpen());
  EXPECT_TRUE(OSFile(OpenOSFile(new_path)).IsOpen());
}

} // namespace os_fault_injector_test
} // namespace qorvan
