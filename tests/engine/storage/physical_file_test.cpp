#include "engine/storage/physical_file.h"

#include "engine/runtime/speed_switches.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace qorvan {
namespace physical_file_test {

// The read calls this process has made so far, as the system counts them.
int64_t ReadCallsSoFar() {
  std::ifstream in("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (in >> name >> value)
    if (name == "syscr:")
      return value;
  return -1;
}

// A table's header is read again at every lock: after the first read, those reads ask the system
// nothing, and still show what another writer put there. With the file view switched off each is a
// read of the file, which shows the same bytes.
TEST(PhysicalFile, HeaderReadsAfterTheFirstAreNoCallsAndSeeOtherWriters) {
  test::TempDir dir;
  const std::string path = dir.File("t.dat");
  std::ofstream(path, std::ios::binary) << std::string(8192, 'h');
  TPhysicalFile file(path);
  const int32_t handle = file.Open();
  ASSERT_GT(handle, 0);
  char header[512] = {};
  ASSERT_EQ(file.ReadAt(handle, 0, header, sizeof header), 512);

  const int64_t before = ReadCallsSoFar();
  ASSERT_GE(before, 0);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(file.ReadAt(handle, 0, header, sizeof header), 512);
  if (SpeedMechanismOn(TSpeedMechanism::FileView))
    EXPECT_LT(ReadCallsSoFar() - before, 10) << "100 header reads";
  else
    EXPECT_GE(ReadCallsSoFar() - before, 100) << "100 header reads with the file view off";

  const int other = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::pwrite(other, "stamp", 5, 7), 5);
  ::close(other);
  ASSERT_EQ(file.ReadAt(handle, 0, header, sizeof header), 512);
  EXPECT_EQ(std::string(header + 5, 9), "hhstamphh");

  char block[16] = {};
  const int64_t beforeBlock = ReadCallsSoFar();
  ASSERT_EQ(file.ReadAt(handle, 4096, block, sizeof block), 16);
  EXPECT_GE(ReadCallsSoFar() - beforeBlock, 1) << "a block beyond the header is read from the file";
  file.Close(handle);
}

// A temporary file (a query's result) keeps its bytes in memory, never under its name on disk; past its
// allowance they move into a file with no name, and every byte reads back the same.
TEST(PhysicalFile, TemporaryFileIsHeldInMemoryUntilItOutgrowsItsAllowance) {
  test::TempDir dir;
  const std::string path = dir.File("123450.dat");
  TPhysicalFile file(path);
  file.SetTemporary(true);
  file.SetExclusive(true);
  const int32_t handle = file.CreateNew();
  ASSERT_GT(handle, 0);
  const std::string head(1000, 'h');
  ASSERT_EQ(file.WriteAt(handle, 0, head.data(), 1000), 1000);
  ASSERT_EQ(file.Seek(handle, 0, 2), 1000);
  ASSERT_EQ(file.Write(handle, "tail", 4), 4);
  EXPECT_TRUE(file.HoldsBytes());
  EXPECT_EQ(file.GetFileSize(), 1004);
  EXPECT_EQ(file.TrackedSize(), 1004);
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "nothing on disk";
  EXPECT_EQ(file.OSHandle(), -1);
  EXPECT_TRUE(file.Flush(handle));
  char four[4] = {};
  ASSERT_EQ(file.ReadAt(handle, 1000, four, 4), 4);
  EXPECT_EQ(std::string(four, 4), "tail");
  EXPECT_EQ(file.ReadAt(handle, 1002, four, 4), 2) << "a read at the end comes up short";
  // Zero bytes written at the position end the file there.
  ASSERT_EQ(file.Seek(handle, 10, 0), 10);
  ASSERT_EQ(file.Write(handle, nullptr, 0), 0);
  EXPECT_EQ(file.GetFileSize(), 10);
  // Its byte-range locks conflict as ever, inside the process.
  EXPECT_TRUE(file.Lock(20, 1));
  EXPECT_FALSE(file.Lock(20, 1));
  EXPECT_TRUE(file.Unlock(20, 1));

  const int64_t far = TPhysicalFile::kHeldTemporaryBytes - 5;
  ASSERT_EQ(file.WriteAt(handle, far, "0123456789", 10), 10);
  EXPECT_FALSE(file.HoldsBytes());
  EXPECT_GE(file.OSHandle(), 0);
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the file it moved to has no name";
  EXPECT_EQ(file.GetFileSize(), far + 10);
  char start[12] = {};
  ASSERT_EQ(file.ReadAt(handle, 0, start, 12), 12);
  EXPECT_EQ(std::string(start, 12), std::string(10, 'h') + std::string(2, '\0')) << "a gap reads as zeros";
  ASSERT_EQ(file.ReadAt(handle, far, start, 10), 10);
  EXPECT_EQ(std::string(start, 10), "0123456789");
  file.Close(handle);
  EXPECT_EQ(file.Delete(), 0);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

} // namespace physical_file_test
} // namespace qorvan
