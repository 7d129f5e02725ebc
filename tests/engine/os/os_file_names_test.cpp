/*
 * Checks how an asked-for file name is matched to what is on disk, and what listings and DOS file
 * dates give back. Each test fills its own temporary folder, which is the whole input. The lookup
 * is tried alone first, then through open, create and delete, which must follow the same rule: the
 * exact spelling wins, else a single match ignoring case, else refusal.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "tests/engine/os/os_test_files.h"
#include "tests/support/temp_dir.h"

namespace qorvan {
namespace os_file_names_test {

using test::Contents;
using test::Put;
using test::TempDir;

TEST(FindOSFile, ExactNameFirstElseOneCandidateWithoutRegardToCase) {
  // Asked for Stock.dat, the pair STOCK.DAT and stock.dat is ambiguous as neither is exact; asked
  // for stock.dat, the exact one wins. The last row needs case folding beyond ASCII.
  struct Case {
    std::vector<std::string> present;
    std::string asked;
    FoundFileState state;
    std::string found;
    int os_error;
  } cases[] = {
      {{}, "Stock.dat", FoundFileState::kMissing, "", os_error::kFileNotFound},
      {{"stock.DAT"}, "Stock.dat", FoundFileState::kFound, "stock.DAT", 0},
      {{"STOCK.DAT", "stock.dat"}, "Stock.dat", FoundFileState::kAmbiguous, "", os_error::kInvalidName},
      {{"STOCK.DAT", "stock.dat"}, "stock.dat", FoundFileState::kFound, "stock.dat", 0},
      {{"\xE7\xE3o.dat"}, "\xC7\xC3O.DAT", FoundFileState::kFound, "\xE7\xE3o.dat", 0}, // Windows-1252
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& name : c.present)
      Put(dir.File(name), name);
    // Cleared for each row, or a row expecting 0 would see the error an earlier row left.
    SetLastOSError(0);
    FoundFile found = FindOSFile(dir.File(c.asked));
    EXPECT_EQ(found.state, c.state) << c.asked;
    EXPECT_EQ(found.name, c.found.empty() ? "" : dir.File(c.found)) << c.asked;
    EXPECT_EQ(LastOSError(), c.os_error) << c.asked;
  }
}

TEST(FindOSFile, RoutinesUseTheOneExistingSpellingAndRefuseTwo) {
  TempDir dir;
  Put(dir.File("items.dat"), "abc");
  {
    OSFile file(OpenOSFile(dir.File("ITEMS.DAT"), {.ReadOnly = true}));
    ASSERT_TRUE(file.IsOpen());
    char buffer[3];
    EXPECT_EQ(ReadOSFile(file.Get(), buffer, 3), 3);
  }
  OSFile created(CreateOSFile(dir.File("Items.Dat")));
  ASSERT_TRUE(created.IsOpen());
  created.Reset();
  EXPECT_EQ(std::filesystem::file_size(dir.File("items.dat")), 0u) << "the existing file was truncated";
  EXPECT_FALSE(std::filesystem::exists(dir.File("Items.Dat")));

  // Items.dat now matches two files and neither exactly, so open, create and delete must all
  // refuse rather than pick one.
  Put(dir.File("ITEMS.dat"), "second spelling");
  EXPECT_EQ(OpenOSFile(dir.File("Items.dat"), {.ReadOnly = true}), -1);
  EXPECT_EQ(LastOSError(), os_error::kInvalidName);
  EXPECT_EQ(CreateOSFile(dir.File("Items.dat")), -1);
  EXPECT_FALSE(DeleteOSFile(dir.File("Items.dat")));
}

TEST(ListFiles, MatchesMaskWithoutFoldersOrHiddenFiles) {
  TempDir dir;
  for (const char* name : {"a.dat", "B.DAT", "c.idx", "noext", ".hidden.dat", "d.dat.bak"})
    Put(dir.File(name), "x");
  std::filesystem::create_directory(dir.File("folder.dat"));
  ASSERT_EQ(::chmod(dir.File("a.dat").c_str(), 0444), 0);
  struct Case {
    std::string mask;
    bool with_extension;
    // Expected in byte order, so B comes before a. Without extensions only the last one is cut:
    // d.dat.bak gives d.dat.
    std::vector<std::string> names;
  } cases[] = {
      {"*.dat", true, {"B.DAT", "a.dat"}},
      {"*.dat", false, {"B", "a"}},
      {"*.*", true, {"B.DAT", "a.dat", "c.idx", "d.dat.bak", "noext"}},
      {"?.d*", false, {"B", "a", "d.dat"}},
      {"noext.*", true, {"noext"}},
      {"zzz*", true, {}},
  };
  for (const Case& c : cases) {
    // The old entry must be gone afterwards, even when nothing matches.
    std::vector<std::string> list = {"stale"};
    ListFiles(list, dir.File(c.mask), c.with_extension);
    EXPECT_EQ(list, c.names) << c.mask;
  }
  std::vector<std::string> list = {"stale"};
  ListFiles(list, dir.File("missing/*.dat"), true);
  EXPECT_TRUE(list.empty());
}

TEST(FileDOSAge, EncodesLocalTimeAndRejectsFoldersAndOldFiles) {
  TempDir dir;
  std::string path = dir.File("t.dat");
  Put(path, "x");
  std::tm local = {};
  local.tm_year = 2021 - 1900;
  local.tm_mon = 2; // March
  local.tm_mday = 14;
  local.tm_hour = 15;
  local.tm_min = 9;
  local.tm_sec = 27;
  // Lets mktime work out whether daylight time applies on that day.
  local.tm_isdst = -1;
  struct timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  uint32_t date = ((2021 - 1980) << 9) | (3 << 5) | 14;
  // DOS time counts seconds in twos: 27 / 2 is stored as 13, which reads back as 26.
  uint32_t time = (15 << 11) | (9 << 5) | (27 / 2);
  EXPECT_EQ(static_cast<uint32_t>(FileDOSAge(path)), (date << 16) | time);
  EXPECT_TRUE(OSFileExists(path));

  EXPECT_EQ(FileDOSAge(dir.Path().string()), -1);
  EXPECT_FALSE(OSFileExists(dir.File("missing")));
  // Only the modification time changes. DOS years count from 1980, so this date has no encoding
  // and the answer is -1.
  times[1] = {86400 * 365, 0}; // 1971
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(FileDOSAge(path), -1);
}

} // namespace os_file_names_test
} // namespace qorvan
