// A memo's chain of BLOB blocks damaged on purpose in a real table: the first block's total length and
// the chain's links set to -1, 0xFFFF, a huge value, just past the end and back onto the chain. Reading
// the memo gives the engine's BLOB errors, never a huge allocation, a read past a block or a loop.

#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/storage/blob_file_format.h"
#include "engine/tables/cursor_blobs.h"
#include "tests/engine/tables/record_cursor_fixture.h"
#include "tests/support/error_capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>

using qorvan::test::ErrorOf;

namespace qorvan {
namespace blob_chain_corruption_test {

using test::kCodigo;
using test::kObs;

class DamagedBlobChain : public test::RecordCursorTest {
protected:
  static constexpr int32_t kBlockSize = 64; // the fixture's table

  void SetUp() override {
    RecordCursorTest::SetUp();
    auto cursor = Open();
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->InitRecord(record.data());
    PutText(*cursor, record.data(), kCodigo, "A");
    memo.resize(1000);
    uint32_t seed = 11;
    for (uint8_t& b : memo)
      b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); // does not compress
    int32_t size = 0;
    cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
    cursor->PutBlob(kObs, record.data(), 0, memo.data(), static_cast<int32_t>(memo.size()), false);
    cursor->AppendRecord(record.data());
    blocks = cursor->DataTable()->BlobFile()->IOBlocksUsed();
    cursor.reset();
    name = dir.File("estoque.blb");
    std::ifstream in(name, std::ios::binary);
    healthy.assign(std::istreambuf_iterator<char>(in), {});
  }

  static size_t BlockField(int32_t block, size_t field) {
    return blob_header::kSize + static_cast<size_t>(block - 1) * kBlockSize + field;
  }

  // The memo of the only record read through a fresh cursor, or the engine error of reading it.
  int ReadMemo(std::vector<uint8_t>& bytes) {
    auto cursor = Open();
    std::vector<uint8_t> record(cursor->RecordSize());
    return ErrorOf([&] {
      cursor->SetToBegin();
      cursor->GetNextRecord(record.data());
      int32_t size = 0;
      cursor->OpenBlob(kObs, record.data(), kBlobReadMode, size);
      bytes.assign(static_cast<size_t>(size), 0);
      int32_t actual = 0;
      cursor->GetBlob(kObs, record.data(), 0, bytes.data(), size, actual, false);
      cursor->FreeBlob(kObs, record.data(), false, false);
    });
  }

  std::vector<uint8_t> memo, healthy;
  int32_t blocks = 0;
  std::string name;
};

TEST_F(DamagedBlobChain, BadLengthsAndLinksGiveBlobErrors) {
  std::vector<uint8_t> bytes;
  ASSERT_EQ(ReadMemo(bytes), 0);
  ASSERT_EQ(bytes, memo);
  ASSERT_GT(blocks, 1000 / (kBlockSize - 18));
  const int32_t first = 1;
  ASSERT_EQ(GetInt32(healthy.data() + BlockField(first, block_header::kPrevNumber)), 0)
      << "block 1 heads the chain";
  const int32_t stored = GetInt32(healthy.data() + BlockField(first, block_header::kTotalLength));
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
    int code;
  } cases[] = {
      {"total length -1", block_header::kTotalLength, -1, QORVAN_MEMOCORRUPT},
      {"total length highest", block_header::kTotalLength, INT_MAX, QORVAN_MEMOCORRUPT},
      {"total length beyond every block", block_header::kTotalLength, blocks * (kBlockSize - 18) + 1,
       QORVAN_MEMOCORRUPT},
      {"total length just past the chain", block_header::kTotalLength, stored + 1, QORVAN_ENDOFBLOB},
      {"next block -1", block_header::kNextNumber, -1, QORVAN_MEMOCORRUPT},
      {"next block just past the file", block_header::kNextNumber, blocks + 1, QORVAN_MEMOCORRUPT},
      {"next block is itself", block_header::kNextNumber, first, QORVAN_MEMOCORRUPT},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = healthy;
    PutInt32(damaged.data() + BlockField(first, c.offset), c.value);
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    EXPECT_EQ(ReadMemo(bytes), c.code) << c.what;
  }
}

// A chain whose last block leads back to its first reads (the read stops at the total length) but may
// not be written along: a longer memo would overwrite its own first block.
TEST_F(DamagedBlobChain, WritingAlongAChainThatLoopsIsRefused) {
  auto cursor = Open();
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->InitRecord(record.data());
  PutText(*cursor, record.data(), kCodigo, "B");
  const std::vector<uint8_t> shortMemo(memo.begin(), memo.begin() + 100); // three blocks
  int32_t size = 0;
  cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  cursor->PutBlob(kObs, record.data(), 0, shortMemo.data(), 100, false);
  cursor->AppendRecord(record.data());
  ASSERT_EQ(cursor->DataTable()->BlobFile()->IOBlocksUsed(), blocks + 3);
  cursor.reset();
  std::fstream io(name, std::ios::binary | std::ios::in | std::ios::out);
  std::vector<uint8_t> link(4);
  PutInt32(link.data(), blocks + 1);
  io.seekp(static_cast<std::streamoff>(BlockField(blocks + 3, block_header::kNextNumber)));
  io.write(reinterpret_cast<const char*>(link.data()), 4);
  io.close();

  cursor = Open();
  cursor->SetToBegin();
  cursor->GetNextRecord(record.data());
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  ASSERT_EQ(Text(*cursor, record.data(), kCodigo), "B");
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  ASSERT_EQ(size, 100);
  cursor->PutBlob(kObs, record.data(), 0, memo.data(), static_cast<int32_t>(memo.size()), false);
  EXPECT_EQ(ErrorOf([&] { cursor->ModifyRecord(record.data()); }), QORVAN_MEMOCORRUPT);

  // The refused write leaves nothing in the cache to write later, under no lock: a record another
  // session appends afterwards outlives this cursor's forced flush.
  TDataSession other;
  {
    auto writer = OpenInSession(other);
    writer->InitRecord(record.data());
    PutText(*writer, record.data(), kCodigo, "C");
    writer->AppendRecord(record.data());
  }
  cursor->FlushBuffers({.ForceFlush = true});
  cursor.reset();
  cursor = Open();
  std::vector<std::string> codes;
  cursor->SetToBegin();
  while (cursor->GetNextRecord(record.data()) == 0)
    codes.push_back(Text(*cursor, record.data(), kCodigo));
  EXPECT_EQ(codes, (std::vector<std::string>{"A", "B", "C"}));
}

} // namespace blob_chain_corruption_test
} // namespace qorvan
