#include "engine/os/os_head_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/os/os_errors.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "tests/engine/os/os_test_files.h"
#include "tests/support/temp_dir.h"

namespace qorvan {
namespace os_head_view_test {

using test::Put;
using test::TempDir;
using test::WriteFromAnotherProcess;

std::string ReadAt(int handle, TOSHeadView& view, int count, int64_t offset) {
  std::string bytes(static_cast<size_t>(count), '\0');
  const int got = ReadOSFileAt(handle, view, bytes.data(), count, offset);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}

TEST(OSHeadView, ShowsAnotherProcesssWritesAndLeavesLongerReadsToTheFile) {
  TempDir dir;
  const std::string path = dir.File("t.dat");
  Put(path, std::string(100, 'a'));
  OSFile file(OpenOSFile(path));
  ASSERT_TRUE(file.IsOpen());
  TOSHeadView view;
  EXPECT_FALSE(view.Open(file.Get(), 101)) << "the file must hold what the first read asks";
  ASSERT_TRUE(view.Open(file.Get(), 16));

  EXPECT_EQ(ReadAt(file.Get(), view, 4, 0), "aaaa");
  WriteFromAnotherProcess(path, "XYZ", 1);
  EXPECT_EQ(ReadAt(file.Get(), view, 6, 0), "aXYZaa");
  // Past the bytes the file had when viewed: from the file, as long or short as it is now.
  WriteFromAnotherProcess(path, "tail", 100);
  EXPECT_EQ(ReadAt(file.Get(), view, 8, 98), "aatail");
  EXPECT_EQ(ReadAt(file.Get(), view, 200, 0).size(), 104u);
  EXPECT_TRUE(view.IsOpen());

  // A read fault armed for the file still hits a read the view could serve.
  OSFault fault;
  fault.operation = OSFaultOperation::kRead;
  fault.file = path;
  {
    ScopedOSFault armed(fault);
    char byte = 0;
    EXPECT_EQ(ReadOSFileAt(file.Get(), view, &byte, 1, 0), -1);
    EXPECT_EQ(OSFaultInjector::Fired(), 1);
  }
}

TEST(OSHeadView, AFileCutUnderTheViewIsReadFromTheFileInsteadOfKillingTheProcess) {
  TempDir dir;
  const std::string path = dir.File("t.dat");
  Put(path, "");
  OSFile file(OpenOSFile(path));
  ASSERT_TRUE(file.IsOpen());
  TOSHeadView view;
  // Twice: the way back from the first cut must leave the next one caught as well.
  for (const char fill : {'h', 'n'}) {
    SCOPED_TRACE(fill);
    Put(path, std::string(600, fill));
    ASSERT_TRUE(view.Open(file.Get(), 512));
    ASSERT_EQ(ReadAt(file.Get(), view, 512, 0), std::string(512, fill));

    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    EXPECT_EQ(ReadAt(file.Get(), view, 512, 0), "") << "the file has nothing left to read";
    EXPECT_FALSE(view.IsOpen());
  }
  Put(path, "new");
  EXPECT_EQ(ReadAt(file.Get(), view, 3, 0), "new");
}

} // namespace os_head_view_test
} // namespace qorvan
