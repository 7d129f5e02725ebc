/*
 * Checks which opens, creates, deletes and renames are refused while another handle to the file is
 * open, in this process or in a child process. One table of open pairs drives the first two tests:
 * OpenHere performs an open here, and ChildOpen writes the same open as a text command for the
 * child. The child answers "ok " and a number, or "fail " and an error number, so substr(3) of a
 * successful open is the handle to close later. The remaining tests check what a refusal leaves
 * behind and when it ends.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "tests/engine/os/os_test_files.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace qorvan {
namespace os_share_mode_test {

using test::ChildProcess;
using test::Contents;
using test::Put;
using test::TempDir;

enum class Open { kShared, kSharedReadOnly, kExclusive, kCreate };

int OpenHere(const std::string& path, Open how) {
  switch (how) {
  case Open::kShared:
    return OpenOSFile(path);
  case Open::kSharedReadOnly:
    return OpenOSFile(path, {.ReadOnly = true});
  case Open::kExclusive:
    return OpenOSFile(path, {.Exclusive = true});
  case Open::kCreate:
    return CreateOSFile(path);
  }
  return -1;
}

// The two digits after the path are the read-only flag and the exclusive flag, so "1 0" matches
// {.ReadOnly = true} in OpenHere. Both switches must describe the same open, or the two directions
// of a case would test different things.
std::string ChildOpen(const std::string& path, Open how) {
  switch (how) {
  case Open::kShared:
    return "os_open " + path + " 0 0";
  case Open::kSharedReadOnly:
    return "os_open " + path + " 1 0";
  case Open::kExclusive:
    return "os_open " + path + " 0 1";
  case Open::kCreate:
    return "os_create " + path;
  }
  return "";
}

// `second` is tried while `first` is still open. `allowed` is the outcome expected of `second`
// alone; `first` has to succeed in every case.
struct ShareCase {
  const char* what;
  Open first, second;
  bool allowed;
};

// Only pairs of shared opens, read-only or not, get along. A create counts as an exclusive open,
// whether it comes first or second.
const ShareCase kShareCases[] = {
    {"shared after shared", Open::kShared, Open::kShared, true},
    {"read-only after shared", Open::kShared, Open::kSharedReadOnly, true},
    {"exclusive after shared", Open::kShared, Open::kExclusive, false},
    {"exclusive after read-only", Open::kSharedReadOnly, Open::kExclusive, false},
    {"shared after exclusive", Open::kExclusive, Open::kShared, false},
    {"read-only after exclusive", Open::kExclusive, Open::kSharedReadOnly, false},
    {"exclusive after exclusive", Open::kExclusive, Open::kExclusive, false},
    {"create over shared", Open::kShared, Open::kCreate, false},
    {"shared after create", Open::kCreate, Open::kShared, false},
};

TEST(ShareModes, SecondOpenInThisProcess) {
  for (const ShareCase& c : kShareCases) {
    TempDir dir;
    std::string path = dir.File("t.dat");
    Put(path, "keep");
    OSFile first(OpenHere(path, c.first));
    ASSERT_TRUE(first.IsOpen()) << c.what;
    OSFile second(OpenHere(path, c.second));
    EXPECT_EQ(second.IsOpen(), c.allowed) << c.what;
    if (!c.allowed) {
      EXPECT_EQ(LastOSError(), os_error::kSharingViolation) << c.what;
      EXPECT_EQ(OSErrorToEngineError(), 11013) << c.what;
    }
  }
}

// One child serves all cases, so a handle it opens stays open until os_close names it.
TEST(ShareModes, SecondOpenInAnotherProcessBothWays) {
  ChildProcess child;
  for (const ShareCase& c : kShareCases) {
    TempDir dir;
    std::string path = dir.File("t.dat");
    Put(path, "keep");
    // The child holds the first open, this process tries the second ...
    std::string held = child.Call(ChildOpen(path, c.first));
    ASSERT_EQ(held.substr(0, 3), "ok ") << c.what;
    OSFile second(OpenHere(path, c.second));
    EXPECT_EQ(second.IsOpen(), c.allowed) << c.what;
    if (!c.allowed) {
      EXPECT_EQ(LastOSError(), os_error::kSharingViolation) << c.what;
    }
    // Both handles of the first half are closed before the roles swap. With "exclusive after
    // exclusive", a handle still held by the child would refuse the open of `first` below.
    second.Reset();
    ASSERT_EQ(child.Call("os_close " + held.substr(3)), "ok 0");
    // ... and the other way round.
    OSFile first(OpenHere(path, c.first));
    ASSERT_TRUE(first.IsOpen()) << c.what;
    std::string answer = child.Call(ChildOpen(path, c.second));
    // The handle number in a granted answer is not known beforehand, so only the prefix is
    // compared; a refusal is compared whole.
    EXPECT_EQ(answer.substr(0, 3) == "ok ", c.allowed) << c.what << ": " << answer;
    if (c.allowed)
      child.Call("os_close " + answer.substr(3));
    else
      EXPECT_EQ(answer, "fail 32") << c.what;
  }
}

// Even a read-only holder refuses the create, and the refusal has to come before the file is
// emptied, or "precious" would be gone.
TEST(ShareModes, RefusedCreateLeavesTheFileAsItWas) {
  TempDir dir;
  std::string path = dir.File("t.dat");
  Put(path, "precious");
  ChildProcess child;
  ASSERT_EQ(child.Call("os_open " + path + " 1 0").substr(0, 3), "ok ");
  EXPECT_EQ(CreateOSFile(path), -1);
  EXPECT_EQ(Contents(path), "precious");
}

TEST(ShareModes, DeleteAndRenameAreRefusedWhileTheFileIsOpenAnywhere) {
  TempDir dir;
  std::string path = dir.File("t.dat");
  std::string moved = dir.File("u.dat");
  Put(path, "x");
  {
    // The block closes this handle before the child opens the file, so the later refusals are due
    // to the child alone.
    OSFile mine(OpenOSFile(path, {.ReadOnly = true}));
    EXPECT_FALSE(DeleteOSFile(path));
    EXPECT_EQ(LastOSError(), os_error::kSharingViolation);
    EXPECT_FALSE(RenameOSFile(path, moved));
    EXPECT_EQ(LastOSError(), os_error::kSharingViolation);
  }
  ChildProcess child;
  ASSERT_EQ(child.Call("os_open " + path + " 0 0").substr(0, 3), "ok ");
  EXPECT_FALSE(DeleteOSFile(path));
  EXPECT_FALSE(RenameOSFile(path, moved));
  EXPECT_EQ(Contents(path), "x");
  // The child never sends os_close: the end of its process releases the handle, and the rename
  // then succeeds.
  child.Kill();
  EXPECT_TRUE(RenameOSFile(path, moved));
  EXPECT_TRUE(DeleteOSFile(moved));
  EXPECT_FALSE(OSFileExists(moved));
}

TEST(ShareModes, ChildCannotDeleteWhatThisProcessHasOpen) {
  TempDir dir;
  std::string path = dir.File("t.dat");
  Put(path, "x");
  OSFile mine(OpenOSFile(path));
  ChildProcess child;
  EXPECT_EQ(child.Call("os_delete " + path), "fail 32");
  EXPECT_EQ(child.Call("os_rename " + path + " " + dir.File("u.dat")), "fail 32");
  // The same delete succeeds once this handle is closed, so the handle was the cause of the
  // refusal.
  mine.Reset();
  EXPECT_EQ(child.Call("os_delete " + path), "ok 0");
}

} // namespace os_share_mode_test
} // namespace qorvan
