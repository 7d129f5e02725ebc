/*
 * Tests copying an engine file to and from a backup, raw at level 0 and as separately zlib-packed
 * pieces of 65,536 bytes at higher levels. Most of the work runs on memory files: a fixture
 * creates them in one shared list and reopens them by name to compare bytes. Copies are checked
 * both as files of their own and embedded between other data. The last two tests use real files,
 * because they inject operating-system faults during the copy.
 */
#include "engine/storage/file_copy.h"

#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/runtime/coding.h"
#include "engine/storage/compressed_copy_format.h"
#include "engine/storage/engine_file.h"
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <zlib.h>

namespace qorvan {
namespace file_copy_test {

// compressBound gives the worst-case size, and compress2 overwrites length with the real one, so
// the buffer is cut to fit afterwards.
std::vector<uint8_t> Zlib(const uint8_t* data, size_t size, int level) {
  std::vector<uint8_t> out(compressBound(size));
  uLongf length = out.size();
  EXPECT_EQ(compress2(out.data(), &length, data, size, level), Z_OK);
  out.resize(length);
  return out;
}

class FileCopyTest : public ::testing::Test {
protected:
  TSharedFileLists lists;

  // A create is exclusive, so the returned object must be reset before the same name is opened
  // again, by Contents or as the source of a copy.
  std::unique_ptr<TEngineFile> Make(const std::string& name, const std::vector<uint8_t>& bytes) {
    auto file = std::make_unique<TEngineFile>(lists);
    file->SetInMemory(true);
    file->SetFileName(name);
    file->CreateFile();
    if (!bytes.empty())
      file->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return file;
  }

  std::vector<uint8_t> Contents(const std::string& name) {
    TEngineFile file(lists);
    file.SetInMemory(true);
    file.SetFileName(name);
    file.OpenFile();
    std::vector<uint8_t> bytes(file.GetSize());
    file.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
  }

  // A file on disk holding 1000 pattern bytes.
  void MakeOnDisk(TEngineFile& file, const std::string& path) {
    // SetInMemory is left out here, so the file is a real one that injected faults can reach.
    file.SetFileName(path);
    file.CreateFile();
    const std::vector<uint8_t> data = Pattern(1000);
    file.Write(data.data(), static_cast<int32_t>(data.size()));
  }

  // The low byte of i * 31 repeats every 256 bytes; i >> 9 changes it every 512. Byte 0 is 0, byte
  // 512 is 1 and byte 65536 is 128, so a misplaced piece shows up.
  static std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
    return bytes;
  }
};

TEST_F(FileCopyTest, LevelZeroIsByteIdentical) {
  const std::vector<uint8_t> data = Pattern(100000);
  auto source = Make("a.dat", data);
  source->CopyToFile("a.bak", 0);
  source.reset();
  EXPECT_EQ(Contents("a.bak"), data);
}

TEST_F(FileCopyTest, CompressedCopyBytesAndRoundTrip) {
  const std::vector<uint8_t> data = Pattern(70000);
  auto source = Make("a.dat", data);
  source->CopyToFile("a.bak", 6);

  std::vector<uint8_t> expected(compressed_copy::kMarker.begin(), compressed_copy::kMarker.end());
  expected.push_back(6);
  // 70,000 bytes make two pieces, 65,536 and 4,464, each an independent zlib stream behind its own
  // four-byte length.
  for (size_t start : {size_t(0), size_t(65536)}) {
    const std::vector<uint8_t> chunk =
        Zlib(data.data() + start, std::min<size_t>(65536, data.size() - start), 6);
    uint8_t size[4];
    PutInt32(size, static_cast<int32_t>(chunk.size()));
    expected.insert(expected.end(), size, size + 4);
    expected.insert(expected.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(Contents("a.bak"), expected);

  // Reading it back replaces a longer file completely.
  auto target = Make("b.dat", Pattern(90000));
  target->CopyFromFile("a.bak");
  target.reset();
  EXPECT_EQ(Contents("b.dat"), data);
}

TEST_F(FileCopyTest, EmptyAndExactPieceSizedSources) {
  auto empty = Make("e.dat", {});
  empty->CopyToFile("e.bak", 9);
  // An empty source has no pieces, so nothing follows the head.
  EXPECT_EQ(Contents("e.bak").size(), compressed_copy::kHeadSize);
  auto target = Make("t.dat", Pattern(10));
  target->CopyFromFile("e.bak");
  target.reset();
  EXPECT_TRUE(Contents("t.dat").empty());

  const std::vector<uint8_t> piece = Pattern(65536);
  auto exact = Make("x.dat", piece);
  exact->CopyToFile("x.bak", 1);
  // Exactly one piece: no empty second one may follow when the size is a multiple of 65,536.
  EXPECT_EQ(Contents("x.bak").size(),
            compressed_copy::kHeadSize + 4 + Zlib(piece.data(), piece.size(), 1).size());
}

TEST_F(FileCopyTest, EmbeddedCopiesAreSkippedAndRestoredExactly) {
  for (int level : {0, 5}) {
    const std::vector<uint8_t> data = Pattern(70001);
    auto source = Make("s.dat", data);
    auto backup = Make("backup", {'H', 'D'});
    backup->Seek(0, 2);
    source->CopyTo(*backup, level);
    backup->Write("END", 3);

    backup->Seek(2, 0);
    // The length passed is that of the original data, not of the stored bytes, at both levels.
    // Reading END next proves the skip stopped exactly behind the copy.
    backup->SkipFrom(*backup, static_cast<int64_t>(data.size()));
    char tail[3];
    backup->Read(tail, 3);
    EXPECT_EQ(std::string(tail, 3), "END") << level;

    backup->Seek(2, 0);
    auto restored = Make("r.dat", {});
    restored->CopyFrom(*backup, static_cast<int64_t>(data.size()));
    EXPECT_EQ(backup->GetPos(), backup->GetSize() - 3) << level;
    // One spare byte lets the read return too large a count if the restored file is too long.
    std::vector<uint8_t> back(data.size() + 1);
    restored->Seek(0, 0);
    EXPECT_EQ(restored->Read(back.data(), static_cast<int32_t>(back.size()), true),
              static_cast<int32_t>(data.size()));
    back.pop_back();
    EXPECT_EQ(back, data) << level;

    // A stated length longer than the copy is a read error, not a silent short restore.
    backup->Seek(2, 0);
    try {
      // This asks for 170,001 bytes where the copy holds 70,001 and only END follows. An error is
      // demanded for level 0 only.
      restored->CopyFrom(*backup, static_cast<int64_t>(data.size()) + 100000);
      if (level == 0)
        FAIL() << "raw copy past its end";
    } catch (const EQORVANEngineError& e) {
      EXPECT_TRUE(e.ErrorCode() == QORVAN_READERR || e.ErrorCode() == QORVAN_UNCOMPRESS ||
                  e.ErrorCode() == QORVAN_BADSIGNATURE)
          << e.ErrorCode();
    }
    // The files use the list, so they go before it is reset; the next level then creates the same
    // names again.
    source.reset();
    backup.reset();
    restored.reset();
    lists.Reset();
  }
}

TEST_F(FileCopyTest, DamagedChunkSizeIsAnInvalidFile) {
  std::vector<uint8_t> bad(compressed_copy::kMarker.begin(), compressed_copy::kMarker.end());
  bad.push_back(6);
  bad.insert(bad.end(), {0x00, 0x00, 0x04, 0x00}); // 262,144 bytes claimed
  Make("bad.bak", bad).reset();
  auto target = Make("t.dat", {});
  try {
    target->CopyFromFile("bad.bak");
    FAIL();
  } catch (const EQORVANEngineError& e) {
    // The message names the file being restored into, not bad.bak.
    EXPECT_EQ(e.Message(), "QORVAN Engine Error # 12036 The table or backup file 't.dat' is not valid");
  }
}

TEST_F(FileCopyTest, ProgressIsReportedInSteps) {
  struct Log {
    std::vector<int> percents;
    std::string name;
  } log;
  auto source = Make("p.dat", Pattern(65536 * 4));
  source->CopyToFile(
      "p.bak", 0, &log,
      [](void* data, const std::string& name, int percent) {
        // The lambda captures nothing, so the log reaches it through the void pointer.
        static_cast<Log*>(data)->percents.push_back(percent);
        static_cast<Log*>(data)->name = name;
      },
      50);
  // Four pieces pass 25, 50, 75 and 100 percent; a step of 50 drops 25 and 75. The 100 is expected
  // twice.
  EXPECT_EQ(log.percents, (std::vector<int>{0, 50, 100, 100}));
  EXPECT_EQ(log.name, "p.dat");
}

TEST_F(FileCopyTest, ShortWriteOnDiskIsAWriteError) {
  test::TempDir dir;
  TEngineFile source(lists);
  MakeOnDisk(source, dir.File("d.dat"));
  // Armed after the source is written, so the first write it can hit belongs to the copy.
  ScopedOSFault fault({OSFaultOperation::kWrite, OSFaultEffect::kShort, 1, false, "", 0, 10});
  try {
    source.CopyToFile(dir.File("d.bak"), 0);
    FAIL();
  } catch (const EQORVANEngineError& e) {
    // The source is named even though the failing write went to d.bak.
    EXPECT_EQ(e.Message(), "QORVAN Engine Error # 9218 Error writing to the table or backup file '" +
                               dir.File("d.dat") + "'");
  }
}

TEST_F(FileCopyTest, FailedSizeQueryOfTheSourceRaisesTheOSError) {
  test::TempDir dir;
  TEngineFile source(lists);
  MakeOnDisk(source, dir.File("s.dat"));
  ScopedOSFault fault({OSFaultOperation::kStat, OSFaultEffect::kFail, 1, true, dir.File("s.dat"), EIO});
  try {
    source.CopyToFile(dir.File("s.bak"), 0);
    FAIL() << "the copy went on with a size it could not read";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), QORVAN_OSUNKNOWN);
    EXPECT_EQ(e.OSErrorCode(), EIO);
    EXPECT_NE(e.Message().find(dir.File("s.dat")), std::string::npos) << e.Message();
  }
  // Shows that the injected fault was really reached.
  EXPECT_GE(OSFaultInjector::Fired(), 1);
}

} // namespace file_copy_test
} // namespace qorvan
