#include <gtest/gtest.h>

#include <string>

#include "engine/os/os_errors.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "engine/os/os_idle_files.h"
#include "tests/engine/os/os_test_files.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace qorvan {
namespace os_idle_files_test {

using test::ChildProcess;
using test::Put;
using test::TempDir;

// Opens `path` shared and keeps the descriptor idle, as a table file's last close does.
int OpenAndKeep(const std::string& path) {
  TIdleOSFile file;
  file.Handle = OpenOSFile(path);
  EXPECT_GE(file.Handle, 0) << path;
  const int handle = file.Handle;
  KeepIdleOSFile(path, {}, file);
  EXPECT_EQ(file.Handle, kInvalidOSHandle);
  return handle;
}

std::string ReadBack(int handle, int count) {
  std::string bytes(static_cast<size_t>(count), '\0');
  EXPECT_EQ(ReadOSFileAt(handle, bytes.data(), count, 0), count);
  return bytes;
}

class IdleOSFiles : public ::testing::Test {
protected:
  void SetUp() override { CloseIdleOSFiles(); }
  void TearDown() override {
    OSFaultInjector::Clear();
    CloseIdleOSFiles();
  }
};

// The next open takes the same descriptor back with its share mode: an exclusive open elsewhere is
// refused again.
TEST_F(IdleOSFiles, TheNextOpenTakesTheDescriptorBack) {
  TempDir dir;
  const std::string path = dir.File("t.dat");
  Put(path, "first");
  const int kept = OpenAndKeep(path);
  EXPECT_EQ(IdleOSFileCount(), 1u);

  // Left anywhere, the position is back at the start, where a new open puts it.
  char two[2];
  ASSERT_EQ(ReadOSFile(kept, two, 2), 2);
  TIdleOSFile file;
  ASSERT_EQ(TakeIdleOSFile(path, {}, file), TIdleTake::kTaken);
  EXPECT_EQ(file.Handle, kept);
  ASSERT_EQ(ReadOSFile(file.Handle, two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "fi");
  EXPECT_EQ(IdleOSFileCount(), 0u);
  EXPECT_EQ(ReadBack(file.Handle, 5), "first");
  OSFile exclusive(OpenOSFile(path, {.Exclusive = true}));
  EXPECT_FALSE(exclusive.IsOpen());
  EXPECT_EQ(LastOSError(), os_error::kSharingViolation);
  // Another way of opening does not take it.
  KeepIdleOSFile(path, {}, file);
  TIdleOSFile readOnly;
  EXPECT_EQ(TakeIdleOSFile(path, {.ReadOnly = true}, readOnly), TIdleTake::kNone);
  EXPECT_EQ(IdleOSFileCount(), 0u);
}

// A kept descriptor is closed to everyone else, in this process and in another: exclusive opens,
// deletes and renames go ahead, and the next open here finds the file the name names then.
TEST_F(IdleOSFiles, KeptDescriptorsStandInNobodysWay) {
  TempDir dir;
  const std::string path = dir.File("t.dat");
  Put(path, "old file");
  OpenAndKeep(path);
  {
    OSFile exclusive(OpenOSFile(path, {.Exclusive = true}));
    ASSERT_TRUE(exclusive.IsOpen());
    // Held exclusively now: taking the kept descriptor is refused as an open would be.
    TIdleOSFile file;
    EXPECT_EQ(TakeIdleOSFile(path, {}, file), TIdleTake::kNone);
    EXPECT_EQ(IdleOSFileCount(), 0u);
  }

  OpenAndKeep(path);
  ChildProcess child;
  const std::string held = child.Call("os_open " + path + " 0 1");
  ASSERT_EQ(held.substr(0, 3), "ok ") << held;
  ASSERT_EQ(child.Call("os_close " + held.substr(3)), "ok 0");

  // Replaced by another file under the same name while kept (as a restore or a table rewrite does).
  const std::string replacement = dir.File("new.dat");
  Put(replacement, "new file");
  ASSERT_TRUE(DeleteOSFile(path));
  ASSERT_TRUE(RenameOSFile(replacement, path));
  OpenAndKeep(path);
  Put(replacement, "newest!!");
  ASSERT_EQ(child.Call("os_delete " + path).substr(0, 2), "ok");
  ASSERT_TRUE(RenameOSFile(replacement, path));
  TIdleOSFile file;
  EXPECT_EQ(TakeIdleOSFile(path, {}, file), TIdleTake::kNone);
  OSFile reopened(OpenOSFile(path));
  ASSERT_TRUE(reopened.IsOpen());
  EXPECT_EQ(ReadBack(reopened.Get(), 8), "newest!!");
}

// The fault injector's open faults hit the open a kept descriptor stands for.
TEST_F(IdleOSFiles, AnOpenFaultHitsTheTakingBack) {
  TempDir dir;
  const std::string path = dir.File("t.dat");
  Put(path, "bytes");
  OpenAndKeep(path);
  OSFaultInjector::Arm({.operation = OSFaultOperation::kOpen, .file = path});
  TIdleOSFile file;
  EXPECT_EQ(TakeIdleOSFile(path, {}, file), TIdleTake::kFailed);
  EXPECT_EQ(file.Handle, kInvalidOSHandle);
  EXPECT_EQ(IdleOSFileCount(), 0u);
  EXPECT_EQ(OSFaultInjector::Fired(), 1);
}

// A descriptor still holding byte-range locks is closed, not kept; the list keeps at most its limit.
TEST_F(IdleOSFiles, LockedOrSurplusDescriptorsAreClosed) {
  TempDir dir;
  const std::string path = dir.File("t.dat");
  Put(path, "bytes");
  TIdleOSFile locked;
  locked.Handle = OpenOSFile(path);
  ASSERT_TRUE(LockOSFileRegion(locked.Handle, 1, 10));
  KeepIdleOSFile(path, {}, locked);
  EXPECT_EQ(IdleOSFileCount(), 0u);
  OSFile other(OpenOSFile(path));
  EXPECT_TRUE(LockOSFileRegion(other.Get(), 1, 10)) << "the lock went with the descriptor";

  for (size_t i = 0; i < kMostIdleOSFiles + 3; ++i) {
    const std::string name = dir.File("f" + std::to_string(i) + ".dat");
    Put(name, "x");
    OpenAndKeep(name);
  }
  EXPECT_EQ(IdleOSFileCount(), kMostIdleOSFiles);
  TIdleOSFile oldest;
  EXPECT_EQ(TakeIdleOSFile(dir.File("f0.dat"), {}, oldest), TIdleTake::kNone);
  CloseIdleOSFilesIn(dir.File(""));
  EXPECT_EQ(IdleOSFileCount(), 0u);
}

} // namespace os_idle_files_test
} // namespace qorvan
