#include "engine/storage/shared_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorvan {
namespace shared_file_test {

TEST(SharedFile, RangeLocksConflictAsBetweenProcesses) {
  TMemoryFile file("t.dat");
  ASSERT_TRUE(file.Lock(100, 10)); // [100, 109]
  struct Case {
    int64_t offset, length;
    bool granted;
  } cases[] = {
      {105, 10, false}, // overlaps the end
      {100, 1, false},  // same start
      {95, 5, true},    // [95, 99] just below
      {90, 6, false},   // [90, 95] reaches the range just taken
      {110, 10, true},  // [110, 119] just above
  };
  for (const Case& c : cases)
    EXPECT_EQ(file.Lock(c.offset, c.length), c.granted) << c.offset << "+" << c.length;
  EXPECT_TRUE(file.Unlock(100, 999)); // the length is not compared
  EXPECT_TRUE(file.Lock(100, 10));
  EXPECT_FALSE(file.Unlock(101, 1));
}

TEST(SharedFile, MemoryFileGrowsInZeroedPiecesAndTruncates) {
  TMemoryFile file("m.dat");
  const int32_t handle = file.CreateNew();
  ASSERT_EQ(handle, 1);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  file.Seek(handle, 70000, 0);
  EXPECT_EQ(file.Write(handle, bytes, 4), 4);
  EXPECT_EQ(file.FileBufferSize(), 2 * 65536);
  EXPECT_EQ(file.GetFileSize(), 70004);

  std::vector<uint8_t> back(10, 0xFF);
  file.Seek(handle, 69996, 0);
  EXPECT_EQ(file.Read(handle, back.data(), 10), 8);
  EXPECT_EQ(back, (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 4, 0xFF, 0xFF}));

  // Reading 100 bytes 10 before the end gives 10 and leaves the position at the end.
  file.Seek(handle, -10, 2);
  std::vector<uint8_t> tail(100);
  EXPECT_EQ(file.Read(handle, tail.data(), 100), 10);
  EXPECT_EQ(file.Seek(handle, 0, 1), 70004);

  // Seeking 10 back from the end and writing nothing shortens by 10; growing again reads zeros.
  file.Seek(handle, -10, 2);
  EXPECT_EQ(file.Write(handle, nullptr, 0), 0);
  EXPECT_EQ(file.GetFileSize(), 69994);
  file.Seek(handle, 70010, 0);
  file.Write(handle, nullptr, 0);
  file.Seek(handle, 70000, 0);
  EXPECT_EQ(file.Read(handle, back.data(), 4), 4);
  EXPECT_EQ(back[0] + back[1] + back[2] + back[3], 0);
}

TEST(SharedFile, HandlesHaveTheirOwnPositionsAndUnknownHandlesMoveNothing) {
  TMemoryFile file("h.dat");
  const int32_t a = file.CreateNew();
  const int32_t b = file.Open();
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(file.UseCount(), 2);
  const uint8_t data[3] = {7, 8, 9};
  file.Write(a, data, 3);
  EXPECT_EQ(file.HandlePosition(a), 3);
  EXPECT_EQ(file.HandlePosition(b), 0);
  uint8_t one = 0;
  EXPECT_EQ(file.Read(b, &one, 1), 1);
  EXPECT_EQ(one, 7);

  EXPECT_EQ(file.Read(99, &one, 1), 0);
  EXPECT_EQ(file.Write(99, data, 3), 0);
  EXPECT_EQ(file.Seek(99, 5, 0), 0);
  file.Close(99);
  EXPECT_EQ(file.UseCount(), 2);
  file.Close(a);
  file.Close(b);
  EXPECT_EQ(file.UseCount(), 0);
  EXPECT_EQ(file.Open(), 3); // numbers are never reused
  EXPECT_EQ(file.GetFileSize(), 3);
}

} // namespace shared_file_test
} // namespace qorvan
