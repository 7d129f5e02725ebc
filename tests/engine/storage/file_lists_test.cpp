#include "engine/storage/file_lists.h"

#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "engine/storage/engine_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace qorvan {
namespace file_lists_test {

// One change to a file, and whether the size asked for after it must come from the system.
struct SizeStep {
  const char* step;
  std::function<void()> change;
  bool asksTheSystem;
};

// Makes each change in turn; after each, `size` must give the size the file has on disk, asking the
// system only where the step says so.
void ExpectSizesAfterSteps(const std::vector<SizeStep>& steps, const std::function<int64_t()>& size,
                           const std::filesystem::path& path) {
  for (const SizeStep& step : steps) {
    step.change();
    const int64_t seeks = OSSeekAndSizeCalls();
    EXPECT_EQ(size(), static_cast<int64_t>(std::filesystem::file_size(path))) << step.step;
    EXPECT_EQ(OSSeekAndSizeCalls() - seeks > 0, step.asksTheSystem) << step.step;
  }
}

TEST(FileLists, FindFileGivesTheInsertionPlace) {
  TSharedFileLists lists;
  int pos = -1;
  EXPECT_FALSE(lists.FindFile("b", true, pos));
  EXPECT_EQ(pos, 0);
  TBaseFile* file = nullptr;
  ASSERT_EQ(lists.CreateFile("m", file, {.InMemory = true}), 1);
  EXPECT_FALSE(lists.FindFile("a", true, pos));
  EXPECT_EQ(pos, 0);
  EXPECT_FALSE(lists.FindFile("z", true, pos));
  EXPECT_EQ(pos, 1);
  // Case and surrounding blanks do not make another file.
  EXPECT_TRUE(lists.FindFile("  M ", true, pos));
  EXPECT_EQ(pos, 0);
}

TEST(FileLists, MemoryFilesOutliveTheirLastCloseUnlessTemporary) {
  TSharedFileLists lists;
  TBaseFile* file = nullptr;
  int32_t handle = lists.CreateFile("db/stock.dat", file, {.InMemory = true});
  file->Write(handle, "abc", 3);
  EXPECT_EQ(lists.CloseFile(file, true, handle), 0);
  EXPECT_EQ(lists.CloseFile(file, true, handle), -QORVAN_OSENOENT); // no longer in use

  bool marked = false, readOnly = false;
  TBaseFile* again = nullptr;
  handle = lists.OpenFile("DB/STOCK.DAT", again, marked, readOnly, {.InMemory = true});
  ASSERT_GT(handle, 0);
  EXPECT_EQ(again, file);
  EXPECT_EQ(again->GetFileSize(), 3);
  lists.CloseFile(again, true, handle);

  handle = lists.CreateFile("tmp.dat", file, {.InMemory = true, .Temporary = true});
  lists.CloseFile(file, true, handle);
  EXPECT_FALSE(lists.FileExists("tmp.dat", true, false));
  EXPECT_EQ(lists.OpenFile("tmp.dat", file, marked, readOnly, {.InMemory = true}), -QORVAN_OSENOENT);
}

TEST(FileLists, SharingRulesAndRenames) {
  TSharedFileLists lists;
  TBaseFile *a = nullptr, *b = nullptr;
  bool marked = false, readOnly = false;
  const int32_t created = lists.CreateFile("a", a, {.InMemory = true}); // a create is exclusive
  EXPECT_EQ(lists.OpenFile("a", b, marked, readOnly, {.InMemory = true}), -QORVAN_OSEACCES);
  EXPECT_EQ(lists.CreateFile("a", b, {.InMemory = true}), -QORVAN_OSEACCES);
  EXPECT_EQ(lists.RenameFile("a", true, "c"), -QORVAN_OSEACCES); // in use
  lists.CloseFile(a, true, created);

  const int32_t shared = lists.OpenFile("a", a, marked, readOnly, {.InMemory = true});
  EXPECT_GT(lists.OpenFile("a", b, marked, readOnly, {.InMemory = true}), shared);
  EXPECT_EQ(lists.OpenFile("a", b, marked, readOnly, {.InMemory = true, .Exclusive = true}),
            -QORVAN_OSEACCES);
  EXPECT_EQ(lists.DeleteFile("a", true), -QORVAN_OSEACCES);
  lists.CloseFile(a, true, shared);
  lists.CloseFile(a, true, shared + 1);

  lists.CloseFile(b, true, lists.CreateFile("b", b, {.InMemory = true}));
  EXPECT_EQ(lists.RenameFile("a", true, "B"), -QORVAN_OSEACCES); // onto a listed name
  EXPECT_TRUE(lists.FileExists("a", true, false));
  EXPECT_EQ(lists.RenameFile("a", true, "c"), 0);
  EXPECT_FALSE(lists.FileExists("a", true, false));
  EXPECT_EQ(lists.DeleteFile("c", true), 0);
  EXPECT_EQ(lists.DeleteFile("c", true), -QORVAN_OSENOENT);
}

TEST(FileLists, TempNamesTakeTheFirstFreeCounter) {
  TSharedFileLists lists;
  const std::string first = lists.GetTempFileName("mem", ".dat", true, false);
  EXPECT_EQ(first.substr(0, 4), "mem/");
  EXPECT_EQ(first.substr(first.size() - 5), "0.dat");
  TBaseFile* file = nullptr;
  lists.CreateFile(first, file, {.InMemory = true});
  const std::string second = lists.GetTempFileName("mem", ".dat", true, false);
  EXPECT_EQ(second, first.substr(0, first.size() - 5) + "1.dat");
}

TEST(FileLists, MemoryNamesMatchTheMask) {
  TSharedFileLists lists;
  TBaseFile* file = nullptr;
  for (const char* name : {"db/Stock.dat", "db/Stock.idx", "db/Items.dat", "other/X.dat"})
    lists.CreateFile(name, file, {.InMemory = true});
  std::vector<std::string> names;
  lists.GetFileNames("db/*.DAT", names, {.InMemory = true, .IncludePath = true});
  EXPECT_EQ(names, (std::vector<std::string>{"db/Items", "db/Stock"}));
  lists.GetFileNames("*", names, {.InMemory = true, .IncludePath = true, .IncludeExtensions = true});
  int position = 0;
  EXPECT_TRUE(lists.FindFile(names.front(), true, position)); // a listed name finds its file
  lists.GetFileNames("db/*.dat", names, {.InMemory = true, .IncludeExtensions = true});
  EXPECT_EQ(names, (std::vector<std::string>{"Items.dat", "Stock.dat"}));
}

TEST(FileLists, DiskFileIsOneObjectAndLeavesTheListAtItsLastClose) {
  test::TempDir dir;
  TSharedFileLists lists;
  TBaseFile *a = nullptr, *b = nullptr;
  const std::string name = dir.File("t.dat");
  const int32_t created = lists.CreateFile(name, a, {});
  ASSERT_GT(created, 0);
  a->Write(created, "hello", 5);
  lists.CloseFile(a, false, created);
  int pos;
  EXPECT_FALSE(lists.FindFile(name, false, pos));
  EXPECT_TRUE(lists.FileExists(name, false, false));

  bool marked = false, readOnly = false;
  const int32_t h1 = lists.OpenFile(name, a, marked, readOnly, {});
  const int32_t h2 = lists.OpenFile(name, b, marked, readOnly, {});
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetFileSize(), 5);
  EXPECT_FALSE(readOnly);
  lists.CloseFile(a, false, h1);
  lists.CloseFile(a, false, h2);

  std::filesystem::permissions(name, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  readOnly = false;
  const int32_t h3 = lists.OpenFile(name, a, marked, readOnly, {});
  ASSERT_GT(h3, 0);
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(marked);
  lists.CloseFile(a, false, h3);

  EXPECT_EQ(lists.OpenFile(dir.File("none.dat"), a, marked, readOnly, {}), -QORVAN_OSENOENT);
}

// An engine file turns failures into errors naming the file.
TEST(EngineFile, ShortTransfersAndMissingFilesRaiseWithTheFileName) {
  test::TempDir dir;
  TSharedFileLists lists;
  TEngineFile file(lists);
  file.SetFileName(dir.File("x.bak"));
  const std::string quoted = "'" + dir.File("x.bak") + "'";
  try {
    file.OpenFile();
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.Message(), "QORVAN Engine Error # 11010 Table or backup file " + quoted + " does not exist");
  }
  file.CreateFile();
  {
    ScopedOSFault fault({OSFaultOperation::kWrite, OSFaultEffect::kShort, 1, false, "", 0, 2});
    try {
      file.Write("abcdef", 6);
      FAIL();
    } catch (const EQORVANEngineError& e) {
      EXPECT_EQ(e.Message(),
                "QORVAN Engine Error # 9218 Error writing to the table or backup file " + quoted);
    }
  }
  file.Seek(0, 0);
  file.Write("abcdef", 6);
  file.Seek(4, 0);
  char buffer[8];
  EXPECT_EQ(file.Read(buffer, 8, true), 2);
  file.Seek(4, 0);
  try {
    file.Read(buffer, 8);
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.Message(),
              "QORVAN Engine Error # 9217 Error reading from the table or backup file " + quoted);
  }
  file.Seek(2, 0);
  EXPECT_EQ(file.GetSize(), 6);
  EXPECT_EQ(file.GetPos(), 2);
  file.WriteString("xyz");
  file.Seek(2, 0);
  std::string text;
  EXPECT_EQ(file.ReadString(text), 3);
  EXPECT_EQ(text, "xyz");
  file.CloseFile();
  EXPECT_EQ(std::filesystem::file_size(dir.File("x.bak")), 6u);
}

// Starting write-back is only a hint to the system: it leaves the bytes as written, a flush still
// follows, and a file with nothing open below it has nothing to start.
TEST(EngineFile, StartingWriteBackKeepsTheBytesAndNeedsAnOpenDiskFile) {
  test::TempDir dir;
  TSharedFileLists lists;
  TEngineFile file(lists);
  file.SetFileName(dir.File("w.dat"));
  file.StartWriteBack();
  file.CreateFile();
  file.Write("abcdef", 6);
  file.StartWriteBack();
  file.WriteAt(2, "XY", 2);
  EXPECT_TRUE(file.Flush());
  file.CloseFile();
  file.StartWriteBack();
  std::ifstream in(dir.File("w.dat"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "abXYef");
}

// A temporary file is written by its writer alone: its size is answered from what was written, with no
// seek, and stays the size on disk through writes past the end, gaps, truncations and reads. A failed
// write makes it ask the system again; a shared file always asks, so a change made elsewhere shows.
TEST(EngineFile, ATemporaryFileKnowsItsSizeAndASharedFileAsksTheSystem) {
  test::TempDir dir;
  TSharedFileLists lists;
  TEngineFile file(lists);
  file.SetFileName(dir.File("result.dat"));
  file.SetTemporary(true);
  file.CreateFile();
  // A temporary file's bytes are held in memory (TPhysicalFile): its size follows its own writes, cuts
  // and seeks, and nobody asks the system for it.
  char buffer[16] = {};
  struct THeldStep {
    const char* step;
    std::function<void()> change;
    int64_t size;
  };
  const THeldStep steps[] = {
      {"created", [] {}, 0},
      {"a positioned write past the end", [&] { file.WriteAt(100, "abcd", 4); }, 104},
      {"a positioned write inside", [&] { file.WriteAt(10, "xy", 2); }, 104},
      {"a write after a seek past the end",
       [&] {
         file.Seek(300, 0);
         file.Write("12345", 5);
       },
       305},
      {"a truncation at a seek",
       [&] {
         file.Seek(50, 0);
         file.Write(nullptr, 0);
       },
       50},
      {"a read moves the position a write goes on from",
       [&] {
         file.Seek(40, 0);
         file.Read(buffer, 8);
         file.Write("tail!", 5);
       },
       53},
  };
  const int64_t asked = OSSeekAndSizeCalls();
  for (const THeldStep& step : steps) {
    step.change();
    EXPECT_EQ(file.GetSize(), step.size) << step.step;
  }
  EXPECT_EQ(OSSeekAndSizeCalls(), asked);
  EXPECT_FALSE(std::filesystem::exists(dir.File("result.dat")));
  file.CloseFile();
  EXPECT_FALSE(std::filesystem::exists(dir.File("result.dat")));

  int64_t seeks = 0;
  TEngineFile shared(lists);
  shared.SetFileName(dir.File("stock.dat"));
  shared.CreateFile();
  shared.WriteAt(0, "abcdef", 6);
  std::ofstream(dir.File("stock.dat"), std::ios::binary | std::ios::app) << "written by another process";
  shared.Seek(2, 0);
  seeks = OSSeekAndSizeCalls();
  EXPECT_EQ(shared.GetSize(), 32);
  EXPECT_EQ(OSSeekAndSizeCalls() - seeks, 1); // one question, the position kept
  EXPECT_EQ(shared.GetPos(), 2);
  shared.CloseFile();
}

// A shared file's known size (what a commit's journal records as a file's length before it) is asked of
// the system once and then follows this object's own positioned writes; a write it cannot follow, a
// cut, a failed write, a reopening or a caller that learned of another writer makes it ask again.
TEST(EngineFile, AKnownSizeFollowsItsOwnWritesAndIsAskedForAgainAfterAnythingElse) {
  test::TempDir dir;
  TSharedFileLists lists;
  TEngineFile file(lists);
  file.SetFileName(dir.File("stock.dat"));
  file.CreateFile();
  file.WriteAt(0, "0123456789", 10);
  const std::vector<SizeStep> steps = {
      {"first asked", [] {}, true},
      {"asked again with nothing changed", [] {}, false},
      {"a positioned write past the end", [&] { file.WriteAt(100, "abcd", 4); }, false},
      {"a positioned write inside", [&] { file.WriteAt(5, "xy", 2); }, false},
      {"another writer grew it and the caller learned of it",
       [&] {
         std::ofstream(dir.File("stock.dat"), std::ios::binary | std::ios::app) << "another process";
         file.ForgetKnownSize();
       },
       true},
      {"a write at the position",
       [&] {
         file.Seek(200, 0);
         file.Write("12345", 5);
       },
       true},
      {"a cut at the position",
       [&] {
         file.Seek(50, 0);
         file.Write(nullptr, 0);
       },
       true},
      {"a failed positioned write",
       [&] {
         ScopedOSFault fault({OSFaultOperation::kWrite, OSFaultEffect::kShort, 1, false, "", 0, 3});
         EXPECT_ANY_THROW(file.WriteAt(300, "abcdef", 6));
       },
       true},
      {"closed and opened again",
       [&] {
         file.CloseFile();
         std::ofstream(dir.File("stock.dat"), std::ios::binary | std::ios::app) << "while closed";
         file.OpenFile();
       },
       true},
  };
  ExpectSizesAfterSteps(
      steps, [&] { return file.KnownSize(); }, dir.File("stock.dat"));
  file.CloseFile();
}

} // namespace file_lists_test
} // namespace qorvan
