#include "engine/os/os_file_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "engine/os/os_head_view.h"
#include "tests/engine/os/os_test_files.h"
#include "tests/support/temp_dir.h"

namespace qorvan {
namespace os_file_view_test {

using test::Put;
using test::TempDir;
using test::WriteFromAnotherProcess;

struct ViewedFile {
  explicit ViewedFile(const std::string& path) : File(OpenOSFile(path)) {}
  std::string ReadAt(int count, int64_t offset) {
    std::string bytes(static_cast<size_t>(count), '\0');
    const int got = ReadOSFileAt(File.Get(), Head, bytes.data(), count, offset, &View);
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return bytes;
  }
  OSFile File;
  TOSHeadView Head;
  TOSFileView View;
};

TEST(OSFileView, ShowsAnotherProcesssWritesAndFollowsTheFileAsItGrows) {
  TempDir dir;
  const std::string path = dir.File("t.dat");
  Put(path, std::string(10000, 'a'));
  ViewedFile file(path);
  ASSERT_TRUE(file.File.IsOpen());

  EXPECT_EQ(file.ReadAt(8, 5000), "aaaaaaaa");
  EXPECT_EQ(file.View.Covered(), 10000);
  WriteFromAnotherProcess(path, "XYZ", 5001);
  EXPECT_EQ(file.ReadAt(6, 5000), "aXYZaa");

  // Past the bytes the file had when viewed: from the file, as long or short as it is now, and now and
  // then the file is viewed again as it is.
  WriteFromAnotherProcess(path, "tail", 10000);
  int reads = 0;
  for (; file.View.Covered() == 10000 && reads <= int(TOSFileView::kReadsBetweenLooks); ++reads)
    ASSERT_EQ(file.ReadAt(8, 9998), "aatail");
  EXPECT_EQ(file.View.Covered(), 10004);
  EXPECT_GT(reads, 1);
  EXPECT_EQ(file.ReadAt(4, 10000), "tail");
  WriteFromAnotherProcess(path, "more", 10004);
  EXPECT_EQ(file.ReadAt(8, 10002), "ilmore");
  EXPECT_EQ(file.ReadAt(8, 10006), "re");
  std::string all(10008, 'a');
  all.replace(5001, 3, "XYZ");
  all.replace(10000, 8, "tailmore");
  EXPECT_EQ(file.ReadAt(10008, 0), all) << "a long read goes to the file";

  // A read fault armed for the file still hits a read the view could serve.
  OSFault fault;
  fault.operation = OSFaultOperation::kRead;
  fault.file = path;
  {
    ScopedOSFault armed(fault);
    char byte = 0;
    EXPECT_EQ(ReadOSFileAt(file.File.Get(), file.Head, &byte, 1, 4000, &file.View), -1);
    EXPECT_EQ(OSFaultInjector::Fired(), 1);
  }
}

TEST(OSFileView, AFileCutUnderTheViewIsReadFromTheFileInsteadOfKillingTheProcess) {
  TempDir dir;
  const std::string path = dir.File("t.dat");
  // Twice: the way back from the first cut must leave the next one caught as well.
  for (const char fill : {'h', 'n'}) {
    SCOPED_TRACE(fill);
    Put(path, std::string(9000, fill));
    ViewedFile file(path);
    ASSERT_TRUE(file.File.IsOpen());
    ASSERT_EQ(file.ReadAt(16, 8000), std::string(16, fill));
    ASSERT_EQ(file.View.Covered(), 9000);

    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    EXPECT_EQ(file.ReadAt(16, 8000), "") << "the file has nothing there to read";
    EXPECT_EQ(file.View.Covered(), 0);
    EXPECT_EQ(file.ReadAt(16, 90), std::string(10, fill));
  }
}

} // namespace os_file_view_test
} // namespace qorvan
