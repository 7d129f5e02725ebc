/*
 * Checks how BLOB values lie on disk: a 512-byte header, then 512-byte blocks of 18 header bytes
 * and 494 data bytes, linked in both directions. The tests write chains through the file's buffer
 * cache, close the file and compare its raw bytes, and some reopen it to follow the chain back.
 * Further tests cover zlib compression, encryption, header checking and repair, and the limits of
 * a single block. A buffer taken with GetBuffer goes back through PutBuffer, and the file is
 * closed before its bytes are read from outside.
 */
#include "engine/core/data_engine.h"
#include "engine/storage/blob_file.h"

#include "engine/runtime/coding.h"
#include "tests/engine/storage/table_host_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

namespace qorvan {
namespace blob_file_test {

// Reads through a separate stream, so it sees only what has reached the file. A file that cannot
// be opened gives an empty vector, which is why callers assert the size before indexing.
std::vector<uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class BlobFileTest : public ::testing::Test {
protected:
  static constexpr int32_t kBlockSize = 512;
  // Must stay declared before name, whose initializer calls dir.File.
  test::TempDir dir;
  test::TestTable table;
  std::string name = dir.File("stock.blb");

  // The result is neither created nor opened yet; the caller follows with CreateFile or OpenFile.
  std::unique_ptr<TBlobFile> NewFile() {
    auto file = std::make_unique<TBlobFile>(DataEngine().FileLists(), table, kBlockSize);
    file->SetFileName(name);
    return file;
  }

  // Stores a value as a chain the way a cursor does: first block with signature and total length,
  // each block linked both ways. Returns the first block number.
  static int32_t WriteChain(TBlobFile& file, const std::vector<uint8_t>& value, int32_t signature) {
    // The value must hold at least one byte: with none the loop never runs, and previous is still
    // null when it is given back below.
    int32_t first = 0;
    TBlock* previous = nullptr;
    size_t done = 0;
    while (done < value.size()) {
      TBuffer* buffer = nullptr;
      EXPECT_TRUE(file.GetBuffer(nullptr, 0, file.GetNextFreeBlockNumber(), false, 0, buffer));
      auto* block = static_cast<TBlock*>(buffer);
      const int32_t count = static_cast<int32_t>(std::min<size_t>(file.BufferSize(), value.size() - done));
      block->PutBlockData(0, count, value.data() + done);
      // A block's next number is known only once its successor exists, so the previous buffer
      // stays held for one more round and is given back after both links are set.
      if (previous) {
        previous->SetNextNumber(block->Number());
        block->SetPrevNumber(previous->Number());
        file.PutBuffer(previous);
      } else {
        first = block->Number();
        block->SetSignature(signature);
        block->SetTotalLength(static_cast<int32_t>(value.size()));
      }
      previous = block;
      done += count;
    }
    file.PutBuffer(previous);
    // Blocks go out first, then the header, whose NextEndingBlock has to count the blocks just
    // appended.
    file.FlushBuffers();
    file.WriteHeader(false);
    return first;
  }

  static std::vector<uint8_t> ReadChain(TBlobFile& file, int32_t first) {
    std::vector<uint8_t> value;
    // Block numbers start at 1, so a next number of 0 ends the chain.
    for (int32_t n = first; n != 0;) {
      TBuffer* buffer = nullptr;
      EXPECT_TRUE(file.GetBuffer(nullptr, 0, n, false, 0, buffer));
      auto* block = static_cast<TBlock*>(buffer);
      std::vector<uint8_t> part(file.BufferSize());
      // GetBlockData returns how many bytes the block really holds, so the part is cut to that;
      // the last block of a chain is usually short.
      part.resize(block->GetBlockData(0, file.BufferSize(), part.data()));
      value.insert(value.end(), part.begin(), part.end());
      // The link is read while the buffer is still held, because after PutBuffer the cache may
      // reuse it.
      n = block->NextNumber();
      file.PutBuffer(block);
    }
    return value;
  }
};

TEST_F(BlobFileTest, NewFileIsOnlyItsHeader) {
  auto file = NewFile();
  file->CreateFile();
  file->WriteHeader(false);
  EXPECT_EQ(file->GetNextFreeBlockNumber(), 1);
  file->CloseFile();
  const std::vector<uint8_t> bytes = FileBytes(name);
  ASSERT_EQ(bytes.size(), 512u);
  // The update stamp and version 6 fill bytes 0 to 8, and the 16-byte signature digest follows at
  // 9. From 25 come a zero number and, at 29, NextEndingBlock, which is 1 while there are no
  // blocks.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 6}));
  EXPECT_TRUE(std::equal(kDefaultSignatureDigest.begin(), kDefaultSignatureDigest.end(), bytes.begin() + 9));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 25, bytes.begin() + 34),
            (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(BlobFileTest, PlainChainBytes) {
  // 1000 bytes take three blocks: 494 + 494 + 12. The pattern repeats every 256 bytes, which does
  // not divide 494, so data placed in the wrong block would not match.
  std::vector<uint8_t> value(1000);
  for (size_t i = 0; i < value.size(); ++i)
    value[i] = static_cast<uint8_t>(i * 7);
  auto file = NewFile();
  file->CreateFile();
  EXPECT_EQ(WriteChain(*file, value, 77), 1);
  file->CloseFile();

  const std::vector<uint8_t> bytes = FileBytes(name);
  ASSERT_EQ(bytes.size(), 512u + 3 * 512);
  EXPECT_EQ(GetInt32(bytes.data() + 29), 4); // NextEndingBlock
  // Only the first block carries the signature and total length; later blocks hold 0 in both.
  struct Block {
    int32_t prev, next;
    uint16_t length;
    int32_t signature, total;
  } expected[] = {{0, 2, 494, 77, 1000}, {1, 3, 494, 0, 0}, {2, 0, 12, 0, 0}};
  for (int b = 0; b < 3; ++b) {
    const uint8_t* block = bytes.data() + 512 + b * 512;
    const Block& e = expected[b];
    EXPECT_EQ(GetInt32(block + 0), e.prev) << b;
    EXPECT_EQ(GetInt32(block + 4), e.next) << b;
    EXPECT_EQ(GetFixed16(block + 8), e.length) << b;
    EXPECT_EQ(GetInt32(block + 10), e.signature) << b;
    EXPECT_EQ(GetInt32(block + 14), e.total) << b;
    EXPECT_TRUE(std::equal(block + 18, block + 18 + e.length, value.begin() + b * 494)) << b;
  }
  // The third block starts at 1536, and after its 18 header bytes and 12 data bytes the remaining
  // 482 must be zero, not leftovers of an earlier buffer.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1536 + 18 + 12, bytes.end()),
            std::vector<uint8_t>(494 - 12, 0));

  // A new object starts with an empty cache, so the chain has to come from disk.
  file = NewFile();
  file->OpenFile();
  EXPECT_EQ(ReadChain(*file, 1), value);
}

TEST_F(BlobFileTest, CompressedValueIsStoredInItsZlibForm) {
  TFieldDefinition field;
  field.DataType = dtBlob;
  field.Compression = 6;
  TBlobBuffer blob;
  blob.SetFieldDefinition(&field);
  blob.SetSize(3000);
  std::fill(blob.Buffer(), blob.Buffer() + 3000, 'x');
  EXPECT_TRUE(blob.IsDirty());
  blob.CompressBuffer("Stock");

  // The expected bytes come from calling zlib directly at level 6, the field's Compression value.
  std::vector<uint8_t> expected(compressBound(3000));
  uLongf length = expected.size();
  std::vector<uint8_t> plain(3000, 'x');
  ASSERT_EQ(compress2(expected.data(), &length, plain.data(), plain.size(), 6), Z_OK);
  expected.resize(length);
  ASSERT_EQ(std::vector<uint8_t>(blob.Buffer(), blob.Buffer() + blob.Size()), expected);

  auto file = NewFile();
  file->CreateFile();
  WriteChain(*file, expected, 5);
  file->CloseFile();
  const std::vector<uint8_t> bytes = FileBytes(name);
  // The stored total length is the compressed size, not 3000. Such uniform data shrinks to well
  // under 494 bytes, so one block holds it and a single comparison covers it.
  EXPECT_EQ(GetInt32(bytes.data() + 512 + 14), static_cast<int32_t>(expected.size()));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 512 + 18));

  blob.DecompressBuffer("Stock");
  EXPECT_EQ(std::vector<uint8_t>(blob.Buffer(), blob.Buffer() + blob.Size()), plain);

  blob.SetSize(4);
  std::fill(blob.Buffer(), blob.Buffer() + 4, 0xFF); // not a zlib stream
  // FAIL() records the failure and returns from the test, so a missing exception cannot pass
  // unnoticed.
  try {
    blob.DecompressBuffer("Stock");
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), QORVAN_UNCOMPRESS);
    EXPECT_EQ(e.ErrorTableName(), "Stock");
  }
}

TEST_F(BlobFileTest, EncryptedHeaderAndBlocksAreEncryptedWhole) {
  table.UsePassword("segredo");
  std::vector<uint8_t> value(600, 'v');
  auto file = NewFile();
  file->CreateFile();
  WriteChain(*file, value, 9);
  file->CloseFile();
  const std::vector<uint8_t> bytes = FileBytes(name);

  // 600 bytes take two blocks (494 + 106), so the next ending block is 3. The whole 512 bytes are
  // enciphered, including the zeros after the header fields.
  TBlobHeader header;
  header.UpdateStamp = 1;
  header.VersionNum = 6;
  header.FileSignature = kDefaultSignatureDigest;
  header.NextEndingBlock = 3;
  header.IsDirty = true;
  std::vector<uint8_t> plain(512);
  EncodeBlobHeader(header, plain.data());
  table.EncryptBuffer(plain.data(), plain.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 512), plain);

  // The first block is full (18 + 494 = 512), so it has no padding. It is enciphered separately
  // from the file header, with its own block header included.
  std::vector<uint8_t> block(512, 0);
  EncodeBlockHeader({0, 2, 494, 9, 600}, block.data());
  std::fill(block.begin() + 18, block.end(), 'v');
  table.EncryptBuffer(block.data(), block.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 512, bytes.begin() + 1024), block);

  file = NewFile();
  file->OpenFile();
  EXPECT_EQ(file->GetHeader().NextEndingBlock, 3);
  EXPECT_EQ(ReadChain(*file, 1), value);
}

TEST_F(BlobFileTest, FreePointerCheckAndRepair) {
  auto file = NewFile();
  file->CreateFile();
  WriteChain(*file, std::vector<uint8_t>(494 * 4, 1), 1);
  TBlobHeader header = file->GetHeader();
  // Four blocks exist and NextEndingBlock is 5, so a free pointer of 5 lies just past the last
  // block.
  header.NextFreeBlock = 5;
  file->SetHeader(header);
  try {
    file->CheckHeader();
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.Message(), "QORVAN Engine Error # 8961 Header information corrupt in the table 'Stock'");
  }
  // 100 stray bytes at the end make the size 2660, no longer a multiple of 512.
  file->Seek(0, 2);
  file->Write(std::vector<uint8_t>(100, 0).data(), 100);

  std::vector<std::string> log;
  // With true the problems are only reported: the second call still finds both of them.
  EXPECT_FALSE(file->RepairHeader(log, true));
  EXPECT_EQ(log, (std::vector<std::string>{"BLOB blocks not aligned on even block size boundaries",
                                           "Invalid free BLOB block pointer in header"}));
  log.clear();
  file->SetHeader([&] {
    TBlobHeader h = file->GetHeader();
    h.NextEndingBlock = 2;
    return h;
  }());
  file->RepairHeader(log, false);
  EXPECT_EQ(log,
            (std::vector<std::string>{"BLOB blocks not aligned on even block size boundaries, error fixed",
                                      "Physical BLOB block count not correct, error fixed",
                                      "Invalid free BLOB block pointer in header, error fixed"}));
  // Repair cuts the stray bytes, leaving 2560. The block count then follows from the size: (2560 -
  // 512) / 512 = 4, so NextEndingBlock becomes 5, and the bad free pointer is reset to 0.
  EXPECT_EQ(file->GetSize(), 512 + 4 * 512);
  EXPECT_EQ(file->GetHeader().NextEndingBlock, 5);
  EXPECT_EQ(file->GetHeader().NextFreeBlock, 0);
  file->CheckHeader();
}

TEST_F(BlobFileTest, BlockDataIsBoundedByTheBlock) {
  auto file = NewFile();
  file->CreateFile();
  file->InitializeBuffers();
  TBuffer* buffer = nullptr;
  file->GetBuffer(nullptr, 0, 1, false, 0, buffer);
  auto* block = static_cast<TBlock*>(buffer);
  const std::vector<uint8_t> data(10, 3);
  block->PutBlockData(0, 10, data.data());
  std::vector<uint8_t> out(494);
  // Asking for more than is stored is fine up to the 494-byte capacity and yields the 10 bytes
  // held; 495 exceeds the capacity and raises.
  EXPECT_EQ(block->GetBlockData(0, 400, out.data()), 10);
  try {
    block->GetBlockData(0, 495, out.data());
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.Message(), "QORVAN Engine Error # 10029 Invalid BLOB length in the table 'Stock'");
  }
  // 490 + 10 = 500 would run past the 494 data bytes.
  EXPECT_THROW(block->PutBlockData(490, 10, data.data()), EQORVANEngineError);
  block->TruncateBlockData(4);
  EXPECT_EQ(block->Length(), 4);
  // The block now holds 4 bytes, and truncating to 494 is refused.
  EXPECT_THROW(block->TruncateBlockData(494), EQORVANEngineError);
  file->PutBuffer(block);
}

} // namespace blob_file_test
} // namespace qorvan
