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

} // namespace physical_file_test
} // namespace qorvan
