// Flushing files side by side: every file reaches the disk, the first failure is reported with its
// error, and a forked child flushes without its parent's helper threads.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/os/os_errors.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "engine/os/os_flush_group.h"
#include "tests/engine/os/os_test_files.h"
#include "tests/support/temp_dir.h"

namespace qorvan {
namespace {

using test::Contents;
using test::TempDir;

class FlushGroup : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < 6; ++i) {
      paths.push_back(dir.File("f" + std::to_string(i) + ".dat"));
      files.emplace_back(CreateOSFile(paths.back(), false, false));
      ASSERT_TRUE(files.back().IsOpen());
      handles.push_back(files.back().Get());
    }
  }
  void TearDown() override { OSFaultInjector::Clear(); }

  TempDir dir;
  std::vector<std::string> paths;
  std::vector<OSFile> files;
  std::vector<int> handles;
};

// The power goes after the group flush: every file keeps what was written before it, so each one
// was flushed, whichever thread did it.
TEST_F(FlushGroup, EveryFileReachesTheDisk) {
  OSFault fault;
  fault.operation = OSFaultOperation::kWrite;
  fault.effect = OSFaultEffect::kPowerLoss;
  fault.nth = static_cast<int>(handles.size()) + 1;
  ScopedOSFault armed(fault);
  for (size_t i = 0; i < handles.size(); ++i)
    ASSERT_EQ(WriteOSFile(handles[i], "kept", 4), 4);
  EXPECT_EQ(FlushOSFilesTogether(handles), -1);
  EXPECT_EQ(WriteOSFile(handles[0], "lost", 4), -1) << "the power goes here";
  for (const std::string& path : paths)
    EXPECT_EQ(Contents(path), "kept") << path;
}

// A flush failing on one file is reported as that file's failure with its error, on the calling
// thread; the other files are flushed all the same.
TEST_F(FlushGroup, TheFirstFailureIsReportedWithItsError) {
  for (size_t failing : {size_t{0}, size_t{3}, size_t{5}}) {
    SCOPED_TRACE(failing);
    OSFault fault;
    fault.operation = OSFaultOperation::kFlush;
    fault.file = paths[failing];
    fault.error = ENOSPC;
    ScopedOSFault armed(fault);
    SetLastOSError(0);
    EXPECT_EQ(FlushOSFilesTogether(handles), static_cast<int>(failing));
    EXPECT_EQ(LastOSError(), os_error::kDiskFull);
    EXPECT_EQ(LastOSErrno(), ENOSPC);
    EXPECT_EQ(OSFaultInjector::Fired(), 1);
  }
  EXPECT_EQ(FlushOSFilesTogether({}), -1);
  EXPECT_EQ(FlushOSFilesTogether({handles[0]}), -1);
}

// A child forked after the parent's helpers started has none of their threads: its flushes still
// finish (an alarm ends a child that hangs).
TEST_F(FlushGroup, AForkedChildFlushesWithoutItsParentsHelpers) {
  ASSERT_EQ(FlushOSFilesTogether(handles), -1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);
    bool ok = true;
    for (int round = 0; round < 3 && ok; ++round)
      ok = WriteOSFile(handles[1], "c", 1) == 1 && FlushOSFilesTogether(handles) == -1;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Contents(paths[1]), "ccc");
  EXPECT_EQ(FlushOSFilesTogether(handles), -1) << "the parent's helpers still serve it";
}

} // namespace
} // namespace qorvan
