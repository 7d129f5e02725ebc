#include "engine/storage/buffered_file.h"

#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/invariant.h"
#include "engine/runtime/large_regions.h"
#include "tests/engine/storage/table_host_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace qorvan {

// Reaches into the cache's chains to break them as a fault in its own code would.
struct TCacheChainsProbe {
  static void MoveCleanHeadToTail(TBufferedFile& file) { file.FClean.First = file.FClean.Last; }
  static void MiscountCleanChain(TBufferedFile& file) { ++file.FClean.Count; }
};

namespace buffered_file_test {

using test::TestTable;

// A buffer that notes the largest transfer buffer a block was read from.
class WatchedBuffer : public TBuffer {
public:
  explicit WatchedBuffer(TBufferedFile& owner) : TBuffer(owner) {}
  static inline size_t largestTransfer = 0;
  void Read(uint8_t* readBuffer) override {
    largestTransfer = std::max(largestTransfer, BufferedFile().ReadTransferBytes());
    TBuffer::Read(readBuffer);
  }
};

// The smallest buffered file: a 16-byte header holding the block count, then 8-byte blocks.
class BlockFile : public TBufferedFile {
public:
  static constexpr int32_t kBlock = 8;
  BlockFile(TSharedFileLists& lists, TTableFileHost& table) : TBufferedFile(lists, table) {}

  int32_t maxBuffers = 4, readAhead = 1, readAheadCount = 1, blocksUsed = 0;
  // What a block's buffer reads of it, as told from the bytes in view (0: the whole block).
  int32_t bytesNeeded = 0;
  std::vector<int32_t> allowances;

  int32_t GetIOBlockSize() const override { return kBlock; }
  int32_t GetBufferSize() const override { return kBlock; }
  int64_t GetHeaderSize() const override { return 16; }
  int32_t GetIOBlocksUsed() const override { return blocksUsed; }
  int32_t GetLastUpdateStamp() const override { return 0; }
  std::unique_ptr<TBuffer> NewBuffer() override { return std::make_unique<WatchedBuffer>(*this); }
  [[noreturn]] void BufferCorruptError() override { RaiseError(QORVAN_FILECORRUPT, ErrorContext()); }
  void CheckFileLimits() override {}
  void IncIOBlocksUsed() override { ++blocksUsed; }
  int32_t GetMaxBufferCount() override { return maxBuffers; }
  int32_t GetReadAheadCount() override { return readAheadCount; }
  uint8_t GetBufferExpand() const override { return 2; }
  int32_t GetReadAheadBlocks(TBufferCursor*, int, int32_t allowance) override {
    allowances.push_back(allowance);
    return readAhead;
  }
  int32_t BlockBytesNeeded(int32_t, const uint8_t*, int32_t) const override {
    return bytesNeeded > 0 ? bytesNeeded : kBlock;
  }
  // Whether the buffers hold the disk's bytes (as a plain data file's records do).
  bool holdsDiskBytes = false;
  bool BuffersHoldDiskBytes() const override { return holdsDiskBytes; }
  // Whether a block the cache wrote comes out of Write as written again (as an index page does).
  bool rewritesAsWritten = false;
  bool RewritesBlocksAsWritten() const override { return rewritesAsWritten; }
  void ReadHeader() override {}
  bool WriteHeader(bool) override { return false; }
  void UpdateHeaderStamp() override {}
  void CheckHeader() override {}
  bool RepairHeader(std::vector<std::string>&, bool) override { return true; }
};

// The same file with its buffers in slab slots, as a data file keeps its records.
class SlotBlockFile : public BlockFile {
public:
  using BlockFile::BlockFile;
  std::unique_ptr<TBuffer> NewBuffer() override { return NewSlotBuffer<TBuffer>(*this); }
};

class BufferedFileTest : public ::testing::Test {
protected:
  // Blocks here are a few bytes: any transaction bigger than the cache spills.
  struct SpillFromTheStart {
    SpillFromTheStart() { TBufferedFile::SetSpillFloor(0); }
    ~SpillFromTheStart() { TBufferedFile::SetSpillFloor(TBufferedFile::kDefaultSpillFloorBytes); }
  } spillFromTheStart;
  TSharedFileLists lists;
  TestTable table;
  BlockFile file{lists, table};
  test::TempDir dir;

  // Creates the file in memory (or on disk) with `blocks` blocks whose bytes are all the block number.
  void MakeFile(int32_t blocks, bool exclusive = true, bool onDisk = false) {
    file.SetInMemory(!onDisk);
    file.SetFileName(onDisk ? dir.File("stock.dat") : "stock.dat");
    file.CreateFile();
    std::vector<uint8_t> bytes(16 + blocks * BlockFile::kBlock, 0);
    for (int32_t n = 1; n <= blocks; ++n)
      std::fill_n(bytes.begin() + 16 + (n - 1) * BlockFile::kBlock, BlockFile::kBlock,
                  static_cast<uint8_t>(n));
    file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    file.CloseFile();
    file.SetExclusive(exclusive);
    file.OpenFile();
    file.blocksUsed = blocks;
    file.InitializeBuffers();
  }

  // Block n's first byte as the file holds it.
  uint8_t OnDisk(int32_t n) {
    uint8_t byte = 0xEE;
    file.Seek(16 + (n - 1) * BlockFile::kBlock, 0);
    file.Read(&byte, 1, true);
    return byte;
  }

  // Cuts the file at `position` (a write of no bytes there).
  void CutAt(int64_t position) {
    TFileSectionGuard guard(file);
    file.Seek(position, 0);
    file.Write(nullptr, 0);
  }
  void Reopen() {
    file.CloseFile();
    file.OpenFile();
  }

  TBuffer* Get(int32_t n, int direction = 0) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file.GetBuffer(nullptr, 0, n, direction != 0, direction, buffer));
    return buffer;
  }

  void Change(int32_t n, uint8_t value) {
    TBuffer* b = Get(n);
    b->Buffer()[0] = value;
    b->SetDirty();
    file.PutBuffer(b);
  }

  std::vector<int32_t> Cached() { return file.CachedBlocks(); }

  // Makes `slots` an empty exclusive file in memory whose cache holds up to `maxBuffers` buffers.
  static void MakeSlotFile(SlotBlockFile& slots, int32_t maxBuffers) {
    slots.SetInMemory(true);
    slots.SetFileName("slots.dat");
    slots.CreateFile();
    slots.SetExclusive(true);
    slots.maxBuffers = maxBuffers;
    slots.InitializeBuffers();
  }

  // Block n's first byte as the cache gives it.
  uint8_t Cached(int32_t n) {
    TBuffer* b = Get(n);
    const uint8_t byte = b->Buffer()[0];
    file.PutBuffer(b);
    return byte;
  }

  static int ErrorOf(const std::function<void()>& action) {
    try {
      action();
      return 0;
    } catch (const EQORVANEngineError& e) {
      return e.ErrorCode();
    }
  }
};

// A journaled table's file answers its header's bytes as the disk holds them (enciphered), from its
// last read or write of it, until anything else may have written over them.
TEST_F(BufferedFileTest, KnowsItsHeaderAsTheDiskHoldsItUntilSomethingElseMayHaveWrittenIt) {
  MakeFile(2, false, true);
  const auto onDisk = [&] {
    std::vector<uint8_t> bytes(16);
    file.ReadAt(0, bytes.data(), 16);
    return bytes;
  };
  const auto known = [&](int64_t position, int32_t count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    return file.CopyKnownBytes(position, bytes.data(), count) ? bytes : std::vector<uint8_t>{};
  };
  const auto writeHeader = [&](uint8_t fill) {
    uint8_t raw[16];
    std::fill_n(raw, 16, fill);
    file.WriteHeaderBytes(raw, 16, true);
  };
  writeHeader(0x11);
  EXPECT_TRUE(known(0, 16).empty()) << "a table that journals nothing keeps nothing";

  table.journals = true;
  table.UsePassword("segredo");
  writeHeader(0x22);
  EXPECT_EQ(known(0, 16), onDisk());
  EXPECT_NE(onDisk()[0], 0x22) << "kept as written: enciphered";
  const std::vector<uint8_t> header = onDisk();
  EXPECT_EQ(known(4, 8), std::vector<uint8_t>(header.begin() + 4, header.begin() + 12));
  EXPECT_TRUE(known(8, 16).empty()) << "past the header";
  uint8_t raw[16];
  file.ReadHeaderBytes(raw, 16, true);
  EXPECT_EQ(raw[0], 0x22);
  EXPECT_EQ(known(0, 16), onDisk()) << "kept as read, before deciphering";
  const uint8_t block[BlockFile::kBlock] = {9};
  file.WriteAt(16, block, BlockFile::kBlock);
  EXPECT_EQ(known(0, 16), onDisk()) << "a write after the header leaves it";

  struct Case {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"a write over it", [&] { file.WriteAt(15, block, 2); }}, {"a cut inside it", [&] { CutAt(12); }},
      {"a dropped cache", [&] { file.FreeBuffers(); }},         {"closing the file", [&] { Reopen(); }},
      {"forgetting", [&] { file.ForgetKnownBytes(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeHeader(0x33);
    ASSERT_FALSE(known(0, 16).empty());
    c.act();
    EXPECT_TRUE(known(0, 16).empty());
    EXPECT_TRUE(known(0, 1).empty());
  }
}

// A journaled file whose buffers hold the disk's bytes keeps a block's old bytes when a clean block it
// read or wrote whole is first changed, answers them as the disk holds them, and forgets them once
// anything may have written over them; blocks it never took from the disk are never kept.
TEST_F(BufferedFileTest, KnowsABlocksOldBytesFromItsFirstChangeUntilSomethingElseMayHaveWrittenIt) {
  MakeFile(6, false, true);
  file.maxBuffers = 16;
  file.InitializeBuffers();
  const auto at = [](int32_t n) { return int64_t{16} + (n - 1) * BlockFile::kBlock; };
  const auto onDisk = [&](int32_t first, int32_t blocks) {
    std::vector<uint8_t> bytes(static_cast<size_t>(blocks * BlockFile::kBlock));
    file.ReadAt(at(first), bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
  };
  const auto known = [&](int32_t first, int32_t blocks) {
    std::vector<uint8_t> bytes(static_cast<size_t>(blocks * BlockFile::kBlock));
    return file.CopyKnownBytes(at(first), bytes.data(), static_cast<int32_t>(bytes.size()))
               ? bytes
               : std::vector<uint8_t>{};
  };
  const auto put = [&](int32_t n, uint8_t fill) {
    TBuffer* b = Get(n);
    uint8_t bytes[BlockFile::kBlock];
    std::fill_n(bytes, BlockFile::kBlock, fill);
    b->CopyBuffer(bytes);
    file.PutBuffer(b);
  };

  put(2, 0x40);
  EXPECT_EQ(file.KnownBlockCount(), 0u) << "a table that journals nothing keeps nothing";
  file.FreeBuffers();
  table.journals = true;
  put(2, 0x40);
  EXPECT_EQ(file.KnownBlockCount(), 0u) << "buffers that do not hold the disk's bytes are not kept";
  file.FreeBuffers();

  file.holdsDiskBytes = true;
  put(2, 0x41);
  put(2, 0x42);
  put(3, 0x43);
  EXPECT_EQ(known(2, 1), std::vector<uint8_t>(8, 2)) << "kept at the first change, not the second";
  EXPECT_EQ(known(2, 2), onDisk(2, 2)) << "adjacent copies make up a longer range";
  EXPECT_TRUE(known(2, 3).empty()) << "block 4 was never changed";
  put(7, 0x47);
  EXPECT_EQ(file.KnownBlockCount(), 2u) << "an appended block has no bytes on disk to keep";
  file.PutBuffer(Get(5));
  Change(5, 0x45); // changed in place, not through CopyBuffer: its first change passed unkept
  put(5, 0x46);
  EXPECT_TRUE(known(5, 1).empty());

  const uint8_t block[BlockFile::kBlock] = {9};
  // The flush writes them: what was kept no longer holds, and a written block's next first change
  // keeps what was written.
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(file.KnownBlockCount(), 0u);
  put(2, 0x50);
  EXPECT_EQ(known(2, 1), std::vector<uint8_t>(8, 0x42));
  EXPECT_EQ(known(2, 1), onDisk(2, 1));
  put(7, 0x57);
  EXPECT_EQ(known(7, 1), std::vector<uint8_t>(8, 0x47)) << "written by the cache, then kept";
  file.WriteAt(at(4), block, BlockFile::kBlock);
  EXPECT_EQ(known(2, 1), onDisk(2, 1)) << "a write elsewhere leaves it";
  EXPECT_TRUE(file.FlushBuffers());

  struct Case {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"a write over part of it", [&] { file.WriteAt(at(3) - 1, block, 2); }},
      {"a dropped cache", [&] { file.FreeBuffers(); }},
      {"closing the file", [&] { Reopen(); }},
      {"forgetting", [&] { file.ForgetKnownBytes(); }},
      {"a cut inside it (last: the file ends there)", [&] { CutAt(at(3) + 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file.FreeBuffers();
    put(2, 0x60);
    put(3, 0x61);
    ASSERT_EQ(known(2, 2), onDisk(2, 2));
    c.act();
    EXPECT_TRUE(known(3, 1).empty());
    EXPECT_TRUE(known(2, 2).empty());
    file.FreeBuffers();
  }
}

// Blocks that come back from the spill file hold changes the disk has not seen: they are clean but
// are never taken for the disk's bytes.
TEST_F(BufferedFileTest, ABlockBackFromTheSpillFileIsNotKeptAsTheDisksBytes) {
  MakeFile(20, false, true);
  table.journals = true;
  file.holdsDiskBytes = true;
  table.inTransaction = true;
  for (int32_t n = 1; n <= 20; ++n)
    Change(n, static_cast<uint8_t>(100 + n));
  ASSERT_GT(file.SpilledBlockCount(), 0u);
  for (int32_t n = 1; n <= 20; ++n) {
    TBuffer* b = Get(n);
    uint8_t bytes[BlockFile::kBlock] = {static_cast<uint8_t>(200 + n)};
    b->CopyBuffer(bytes);
    file.PutBuffer(b);
  }
  for (int32_t n = 1; n <= 20; ++n) {
    uint8_t bytes[BlockFile::kBlock];
    EXPECT_FALSE(file.CopyKnownBytes(16 + (n - 1) * BlockFile::kBlock, bytes, BlockFile::kBlock)) << n;
  }
  table.inTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());
  for (int32_t n = 1; n <= 20; ++n)
    EXPECT_EQ(OnDisk(n), 200 + n) << n;
}

TEST_F(BufferedFileTest, AppendGivesAZeroedBufferWithoutReading) {
  MakeFile(3);
  TBuffer* b = Get(4);
  EXPECT_EQ(b->Number(), 4);
  EXPECT_EQ(b->Buffer()[0], 0);
  EXPECT_EQ(file.blocksUsed, 4);
  EXPECT_EQ(file.Reads(), 0);
  EXPECT_EQ(file.GetFileSize(), 16 + 4 * 8);
  file.PutBuffer(b);

  TBuffer* none = nullptr;
  try {
    file.GetBuffer(nullptr, 0, 0, false, 0, none);
    FAIL() << "block 0 was accepted";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), QORVAN_FILECORRUPT);
    EXPECT_STREQ(e.what(), "QORVAN Engine Error # 8962 Data record buffers corrupt in the table 'Stock'");
    EXPECT_EQ(e.ErrorDatabaseName(), "Main");
  }
}

TEST_F(BufferedFileTest, ReadAheadIsBoundedByCachedBlocksAndTheFileStart) {
  MakeFile(100);
  file.maxBuffers = 32;
  file.InitializeBuffers();
  file.readAhead = 10;
  file.PutBuffer(Get(9));
  const int64_t before = file.TotalReads();
  TBuffer* b = Get(5, 1);
  EXPECT_EQ(b->Buffer()[0], 5);
  file.PutBuffer(b);
  EXPECT_EQ(file.TotalReads() - before, 4 * 8); // blocks 5 to 8 in one transfer
  EXPECT_EQ(Cached(), (std::vector<int32_t>{5, 6, 7, 8, 9}));

  b = Get(3, 2);
  EXPECT_EQ(b->Buffer()[0], 3);
  file.PutBuffer(b);
  EXPECT_EQ(Cached(), (std::vector<int32_t>{1, 2, 3, 5, 6, 7, 8, 9}));
  EXPECT_EQ(file.Reads(), 3);

  // Forward at the end of the file never reads past the last block.
  b = Get(98, 1);
  file.PutBuffer(b);
  EXPECT_EQ(Cached().back(), 100);
  EXPECT_EQ(Cached().size(), 11u);
}

// A long run of blocks comes in bounded pieces, each block from its own place in the file, the
// requested block last either way; the run still counts as one read of its bytes.
TEST_F(BufferedFileTest, ALongRunIsReadInBoundedPiecesEachBlockInItsPlace) {
  constexpr int32_t kBlocks = 20000; // two whole pieces of 64 KiB and part of a third
  struct TCase {
    const char* name;
    int32_t from;
    int direction;
  };
  for (const TCase& c : {TCase{"forward", 1, 1}, TCase{"backward", kBlocks, 2}}) {
    file.CloseFile();
    file.maxBuffers = kBlocks + 10;
    file.readAheadCount = kBlocks;
    file.readAhead = kBlocks;
    MakeFile(kBlocks);
    std::vector<uint8_t> numbered(static_cast<size_t>(kBlocks) * BlockFile::kBlock);
    for (int32_t n = 1; n <= kBlocks; ++n) {
      PutInt32(numbered.data() + (n - 1) * BlockFile::kBlock, n);
      PutInt32(numbered.data() + (n - 1) * BlockFile::kBlock + 4, -n);
    }
    file.Seek(16, 0);
    file.Write(numbered.data(), static_cast<int32_t>(numbered.size()));
    const int32_t reads = file.Reads();
    WatchedBuffer::largestTransfer = 0;

    file.PutBuffer(Get(c.from, c.direction));
    EXPECT_EQ(file.Reads() - reads, 1) << c.name;
    EXPECT_EQ(file.TotalReads(), int64_t{kBlocks} * BlockFile::kBlock) << c.name;
    EXPECT_GT(WatchedBuffer::largestTransfer, 0u) << c.name;
    EXPECT_LE(WatchedBuffer::largestTransfer, 64u * 1024) << c.name;
    ASSERT_EQ(file.BufferCount(), kBlocks) << c.name;
    int32_t misplaced = 0;
    for (int32_t n = 1; n <= kBlocks; ++n) {
      TBuffer* b = Get(n);
      misplaced += GetInt32(b->Buffer()) != n || GetInt32(b->Buffer() + 4) != -n;
      file.PutBuffer(b);
    }
    EXPECT_EQ(misplaced, 0) << c.name;
    EXPECT_EQ(file.Reads() - reads, 1) << c.name << ": every block came with the run";
    // The requested block was placed last: it is the most recently used one, the others go first.
    file.maxBuffers = 1;
    file.AdjustBuffers();
    EXPECT_EQ(Cached(), (std::vector<int32_t>{c.from})) << c.name;
  }
}

// Copies of cached blocks are trusted while the content stamp stands still: it must move with every
// way the bytes a cached block holds can change, and stand for reads that change nothing.
// A miss told how much of the block its user needs reads that much; the rest of the block follows
// only when the buffer needs more, the file does not hold the guess, or the table is encrypted.
TEST_F(BufferedFileTest, AMissReadsTheLeadingBytesItsUserExpectsAndTheRestOnlyWhenNeeded) {
  struct TCase {
    const char* name;
    int32_t likely, needed;
    bool encrypted;
    int64_t bytesRead; // by the miss on block 2
    int32_t reads;     // transfers, as Reads counts one per miss
  };
  const std::vector<TCase> cases{
      {"the guess holds", 3, 3, false, 3, 1},
      {"the guess is more than needed", 5, 2, false, 5, 1},
      {"the buffer needs more", 3, 6, false, 8, 1},
      {"no guess", 0, 3, false, 8, 1},
      {"a guess of the whole block", 8, 3, false, 8, 1},
      {"an encrypted table", 3, 3, true, 8, 1},
  };
  for (const TCase& c : cases) {
    file.CloseFile();
    table.cipher.reset();
    MakeFile(3, true, true);
    if (c.encrypted) {
      // Every block enciphered as the table's cipher writes it.
      table.UsePassword("segredo");
      std::vector<uint8_t> block(BlockFile::kBlock);
      for (int32_t n = 1; n <= 3; ++n) {
        std::fill(block.begin(), block.end(), static_cast<uint8_t>(n));
        table.EncryptBuffer(block.data(), block.size());
        file.Seek(16 + (n - 1) * BlockFile::kBlock, 0);
        file.Write(block.data(), BlockFile::kBlock);
      }
    }
    file.bytesNeeded = c.needed;
    const int64_t before = file.TotalReads();
    const int32_t readsBefore = file.Reads();
    TBuffer* b = nullptr;
    ASSERT_TRUE(file.GetBuffer(nullptr, 0, 2, false, 0, b, c.likely)) << c.name;
    const int32_t kept = c.encrypted || c.needed > c.likely || c.likely == 0 ? BlockFile::kBlock : c.needed;
    if (c.encrypted)
      table.DecryptBuffer(b->Buffer(), BlockFile::kBlock);
    EXPECT_EQ(std::vector<uint8_t>(b->Buffer(), b->Buffer() + kept), std::vector<uint8_t>(kept, 2)) << c.name;
    file.PutBuffer(b);
    EXPECT_EQ(file.TotalReads() - before, c.bytesRead) << c.name;
    EXPECT_EQ(file.Reads() - readsBefore, c.reads) << c.name;
    EXPECT_EQ(Cached(), (std::vector<int32_t>{2})) << c.name;
  }
  table.cipher.reset();

  // A block the file holds only in part fails as a whole read of it does, guess or none.
  file.CloseFile();
  MakeFile(3, false, true);
  file.blocksUsed = 5; // block 4 is past the end of the file
  file.bytesNeeded = 3;
  const int whole = ErrorOf([&] { Get(4); });
  EXPECT_NE(whole, 0);
  const int guessed = ErrorOf([&] {
    TBuffer* b = nullptr;
    file.GetBuffer(nullptr, 0, 4, false, 0, b, 3);
  });
  EXPECT_EQ(guessed, whole);
}

TEST_F(BufferedFileTest, ContentStampMovesWhenACachedBlockMayHaveChanged) {
  MakeFile(6);
  Cached(1);
  Cached(2);
  struct TStep {
    const char* what;
    std::function<void()> run;
    bool moves;
  };
  const std::vector<TStep> steps{
      {"a hit given back clean", [&] { Cached(1); }, false},
      {"a block changed and given back", [&] { Change(2, 0x22); }, true},
      {"a block read into the cache", [&] { Cached(5); }, true},
      {"another hit", [&] { Cached(5); }, false},
      {"the cache dropped", [&] { file.FreeBuffers(); }, true},
  };
  for (const TStep& step : steps) {
    const uint64_t before = file.ContentStamp();
    step.run();
    EXPECT_EQ(file.ContentStamp() != before, step.moves) << step.what;
  }
}

TEST_F(BufferedFileTest, AdjacentDirtyBlocksAreWrittenInOneRun) {
  MakeFile(20);
  Change(3, 33);
  Change(4, 44);
  Change(12, 120);
  EXPECT_EQ(OnDisk(3), 3);
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(file.Writes(), 2);
  EXPECT_EQ(OnDisk(3), 33);
  EXPECT_EQ(OnDisk(4), 44);
  EXPECT_EQ(OnDisk(12), 120);
  EXPECT_EQ(OnDisk(5), 5);
  EXPECT_TRUE(table.writtenTo);
  EXPECT_FALSE(file.FlushBuffers()); // nothing queued any more
}

// A buffer holding fewer bytes than its block still writes the whole block: its bytes, then zeros
// (the transfer room it is written into holds anything before).
TEST_F(BufferedFileTest, ABufferShorterThanItsBlockWritesZerosToTheBlockEnd) {
  class ShortBufferFile : public BlockFile {
  public:
    using BlockFile::BlockFile;
    std::unique_ptr<TBuffer> NewBuffer() override { return std::make_unique<TBuffer>(*this, 5); }
  };
  ShortBufferFile shorts{lists, table};
  shorts.SetInMemory(true);
  shorts.SetFileName("short.dat");
  shorts.CreateFile();
  std::vector<uint8_t> bytes(16 + 3 * BlockFile::kBlock, 0xAB);
  shorts.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  shorts.SetExclusive(true);
  shorts.blocksUsed = 3;
  shorts.InitializeBuffers();
  for (int32_t n : {2, 3}) {
    TBuffer* b = nullptr;
    ASSERT_TRUE(shorts.GetBuffer(nullptr, 0, n, false, 0, b));
    b->Buffer()[0] = static_cast<uint8_t>(n);
    b->SetDirty();
    shorts.PutBuffer(b);
  }
  ASSERT_TRUE(shorts.FlushBuffers());
  std::vector<uint8_t> disk(3 * BlockFile::kBlock);
  shorts.Seek(16, 0);
  ASSERT_EQ(shorts.Read(disk.data(), static_cast<int32_t>(disk.size()), true),
            static_cast<int32_t>(disk.size()));
  const std::vector<uint8_t> expected{0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, //
                                      2,    0xAB, 0xAB, 0xAB, 0xAB, 0,    0,    0,    //
                                      3,    0xAB, 0xAB, 0xAB, 0xAB, 0,    0,    0};
  EXPECT_EQ(disk, expected);
}

// A run of written blocks carries up to four clean blocks between changed ones when the cache wrote
// them itself and nobody changed or holds them since: one transfer, the blocks between written as
// they are, and only the changed blocks announced (journaled). Anything else ends the run.
TEST_F(BufferedFileTest, AShortGapOfBlocksTheCacheWroteJoinsTwoRuns) {
  struct Case {
    const char* what;
    std::vector<int32_t> changed;
    std::function<void()> before; // runs after the changes, before the flush
    bool rewrites;
    int64_t writes;
    int32_t overwritten = 0; // the block `before` wrote 77 into by other means than the cache
  };
  TBuffer* held = nullptr;
  const std::vector<Case> cases{
      {"one block between", {3, 5}, [] {}, true, 1},
      {"four blocks between", {3, 8}, [] {}, true, 1},
      {"five blocks between", {3, 9}, [] {}, true, 2},
      {"a file whose blocks may come out otherwise", {3, 5}, [] {}, false, 2},
      {"a block between only read, never written by the cache",
       {13, 15},
       [&] { file.PutBuffer(Get(14)); },
       true,
       2},
      {"a block between not cached", {13, 15}, [] {}, true, 2},
      {"a block between held", {3, 5}, [&] { held = Get(4); }, true, 2},
      {"a block between written over by other means",
       {3, 5},
       [&] {
         const uint8_t byte = 77;
         file.WriteAt(16 + 3 * BlockFile::kBlock, &byte, 1);
       },
       true,
       2,
       4},
      {"a file a journal put back", {3, 5}, [&] { file.ForgetKnownBytes(); }, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file.CloseFile();
    MakeFile(20, false);
    file.maxBuffers = 64;
    file.InitializeBuffers();
    file.rewritesAsWritten = c.rewrites;
    // Blocks 1 to 12 go through the cache once: it wrote them.
    for (int32_t n = 1; n <= 12; ++n)
      Change(n, static_cast<uint8_t>(50 + n));
    ASSERT_TRUE(file.FlushBuffers());
    const int64_t writesBefore = file.Writes();
    for (int32_t n : c.changed)
      Change(n, static_cast<uint8_t>(100 + n));
    c.before();
    table.announcedWrites.clear();
    ASSERT_TRUE(file.FlushBuffers());
    EXPECT_EQ(file.Writes() - writesBefore, c.writes);
    std::vector<std::pair<int64_t, int64_t>> announced;
    for (int32_t n : c.changed)
      announced.emplace_back(16 + (n - 1) * BlockFile::kBlock, BlockFile::kBlock);
    EXPECT_EQ(table.announcedWrites, announced);
    for (int32_t n = 1; n <= 20; ++n) {
      const bool changed = std::find(c.changed.begin(), c.changed.end(), n) != c.changed.end();
      EXPECT_EQ(OnDisk(n), changed ? 100 + n : n == c.overwritten ? 77 : n <= 12 ? 50 + n : n) << n;
    }
    if (held) {
      file.PutBuffer(held);
      held = nullptr;
    }
  }
}

// Before a commit writes, the blocks it will overwrite are announced (their old bytes go to the
// journal) in block order, one range per run of adjacent blocks, whatever order they changed in; a
// block still held on an exclusive table is not written now and not announced.
TEST_F(BufferedFileTest, PendingWritesAreAnnouncedOneRangePerRunInBlockOrder) {
  MakeFile(20);
  table.inTransaction = true;
  for (int32_t n : {9, 3, 12, 4, 1, 5, 11})
    Change(n, static_cast<uint8_t>(100 + n));
  TBuffer* held = Get(10);
  held->Buffer()[0] = 110;
  held->SetDirty();
  table.announcedWrites.clear();
  EXPECT_TRUE(file.PreparePendingWrites());
  const auto at = [](int32_t n, int32_t blocks) {
    return std::pair<int64_t, int64_t>(16 + (n - 1) * BlockFile::kBlock, blocks * BlockFile::kBlock);
  };
  EXPECT_EQ(table.announcedWrites,
            (std::vector<std::pair<int64_t, int64_t>>{at(1, 1), at(3, 3), at(9, 1), at(11, 2)}));
  file.PutBuffer(held);
  table.inTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());
  for (int32_t n : {1, 3, 4, 5, 9, 10, 11, 12})
    EXPECT_EQ(OnDisk(n), 100 + n) << n;
  EXPECT_EQ(OnDisk(2), 2);
}

TEST_F(BufferedFileTest, FullCacheEvictsLeastRecentlyUsedCleanBlock) {
  MakeFile(10);
  for (int32_t n : {1, 2, 3, 4})
    file.PutBuffer(Get(n));
  file.PutBuffer(Get(1)); // 2 is now the least recently used
  file.PutBuffer(Get(7));
  EXPECT_EQ(Cached(), (std::vector<int32_t>{1, 3, 4, 7}));
  EXPECT_EQ(file.BufferCapacity(), 4);
}

// Blocks marked KeepLonger (a tree's upper levels) outlive a walk over the others, but leave one
// buffer of a small cache to them: past that a kept block not used since it came goes like any other.
TEST_F(BufferedFileTest, KeptBlocksOutliveAWalkOverTheOthersWithinTheirShare) {
  MakeFile(20);
  auto keep = [&](int32_t n) {
    TBuffer* b = Get(n);
    b->SetKeepLonger(true);
    file.PutBuffer(b);
  };
  keep(1);
  keep(2);
  for (int32_t n = 3; n <= 20; ++n)
    file.PutBuffer(Get(n));
  EXPECT_EQ(Cached(), (std::vector<int32_t>{1, 2, 19, 20}));
  const int32_t reads = file.Reads();
  EXPECT_EQ(Cached(1), 1);
  EXPECT_EQ(Cached(2), 2);
  EXPECT_EQ(file.Reads(), reads) << "the kept blocks are served from memory";

  keep(5);
  keep(6); // four kept in a cache of four: 1 and 2 were used again, block 5 goes among the others
  // Block 5's buffer, reused for block 7, does not keep its mark.
  for (int32_t n = 7; n <= 10; ++n)
    file.PutBuffer(Get(n));
  EXPECT_EQ(Cached(), (std::vector<int32_t>{1, 2, 6, 10}));
  EXPECT_EQ(file.BufferCount(), 4);

  // Unmarked, they go like the others.
  for (int32_t n : {1, 2, 6}) {
    TBuffer* b = Get(n);
    b->SetKeepLonger(false);
    file.PutBuffer(b);
  }
  for (int32_t n = 11; n <= 14; ++n)
    file.PutBuffer(Get(n));
  EXPECT_EQ(Cached(), (std::vector<int32_t>{11, 12, 13, 14}));
}

TEST_F(BufferedFileTest, ReadHintsStayWithTheirBlockUntilItLeavesTheCache) {
  MakeFile(1200); // blocks in two chunks of the block table; a cache of four
  const uint8_t marks[3] = {};
  auto hint = [&](int32_t n, const void* address) {
    TBuffer* b = Get(n);
    file.SetReadHint(b, address);
    file.PutBuffer(b);
  };
  hint(1, &marks[0]);
  hint(600, &marks[1]);
  file.PutBuffer(Get(2));
  EXPECT_EQ(file.ReadHint(1), &marks[0]);
  EXPECT_EQ(file.ReadHint(600), &marks[1]);
  EXPECT_EQ(file.ReadHint(2), nullptr);
  EXPECT_EQ(file.ReadHint(1199), nullptr) << "a block not cached has none";

  // A hit on a hinted block gives that block's buffer and bytes.
  const int32_t reads = file.Reads();
  EXPECT_EQ(Cached(600), static_cast<uint8_t>(600 % 256));
  EXPECT_EQ(Cached(1), 1);
  EXPECT_EQ(file.Reads(), reads);

  // Evicted blocks forget their hint, and the block a reused buffer now holds does not take it.
  for (int32_t n = 3; n <= 8; ++n)
    file.PutBuffer(Get(n));
  EXPECT_EQ(Cached(), (std::vector<int32_t>{5, 6, 7, 8}));
  for (int32_t n : {1, 600, 5, 6, 7, 8})
    EXPECT_EQ(file.ReadHint(n), nullptr) << n;
  EXPECT_EQ(Cached(600), static_cast<uint8_t>(600 % 256));
  EXPECT_EQ(file.ReadHint(600), nullptr) << "read again, block 600 starts without a hint";

  // Dropping the cache forgets them too, and a chunk kept for reuse brings none back.
  hint(600, &marks[2]);
  file.FreeBuffers();
  EXPECT_EQ(Cached(600), static_cast<uint8_t>(600 % 256));
  EXPECT_EQ(file.ReadHint(600), nullptr);
}

TEST_F(BufferedFileTest, InTransactionNothingIsWrittenAndTheCacheGrows) {
  MakeFile(10);
  table.inTransaction = true;
  for (int32_t n = 1; n <= 6; ++n)
    Change(n, static_cast<uint8_t>(100 + n));
  EXPECT_EQ(file.Writes(), 0);
  for (int32_t n = 1; n <= 6; ++n)
    EXPECT_EQ(OnDisk(n), n);
  EXPECT_EQ(file.BufferCount(), 6);
  EXPECT_EQ(file.BufferCapacity(), 6); // grown by 2 once
  Change(11, 111);                     // an appended block stays in memory too
  EXPECT_EQ(file.GetSize(), 16 + 10 * 8);
  EXPECT_EQ(file.Writes(), 0);

  // Out of the transaction the same pressure writes the queued blocks, adjacent ones in one run.
  table.inTransaction = false;
  Change(7, 107); // fills the 8 slots with changed blocks
  file.PutBuffer(Get(8));
  EXPECT_EQ(file.Writes(), 2);
  EXPECT_EQ(OnDisk(6), 106);
  EXPECT_EQ(OnDisk(11), 111);
}

// A long transaction grows the cache past many blocks; after the commit's flush (one run) the cache
// shrinks to the most recently used blocks.
TEST_F(BufferedFileTest, LongTransactionFlushesInOneRunAndShrinksToTheRecentBlocks) {
  constexpr int32_t kBlocks = 1100; // more than one chunk of the block table
  MakeFile(kBlocks);
  table.inTransaction = true;
  for (int32_t n = kBlocks; n >= 1; --n)
    Change(n, static_cast<uint8_t>(n % 200 + 1));
  EXPECT_EQ(file.BufferCount(), kBlocks);
  EXPECT_EQ(file.Writes(), 0);
  EXPECT_EQ(OnDisk(600), 600 % 256);

  table.inTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(file.Writes(), 1) << "adjacent blocks go out in one transfer whatever order they changed in";
  for (int32_t n : {1, 511, 512, 513, 600, 1024, kBlocks})
    EXPECT_EQ(OnDisk(n), n % 200 + 1) << n;

  file.PutBuffer(Get(700));
  file.PutBuffer(Get(3));
  const int32_t readsBefore = file.Reads();
  file.maxBuffers = 3;
  file.AdjustBuffers();
  // After the flush the blocks count as used in block order; 700 and 3 were used since.
  EXPECT_EQ(Cached(), (std::vector<int32_t>{3, 700, kBlocks}));
  TBuffer* b = Get(700);
  EXPECT_EQ(b->Buffer()[0], 700 % 200 + 1);
  file.PutBuffer(b);
  EXPECT_EQ(file.Reads(), readsBefore) << "the kept blocks are served from memory";
}

// A changed block still held at a flush of an exclusive table stays queued and goes out with the next.
TEST_F(BufferedFileTest, HeldBlockOfAnExclusiveTableWaitsForTheNextFlush) {
  MakeFile(10);
  Change(2, 22);
  Change(3, 33);
  TBuffer* held = Get(3);
  held->Buffer()[0] = 77;
  held->SetDirty();
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(OnDisk(2), 22);
  EXPECT_EQ(OnDisk(3), 3);
  file.PutBuffer(held);
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(OnDisk(3), 77);
  EXPECT_FALSE(file.FlushBuffers());
}

TEST_F(BufferedFileTest, BufferAllNeverEvicts) {
  MakeFile(10);
  file.SetBufferAll(true);
  for (int32_t n = 1; n <= 7; ++n)
    file.PutBuffer(Get(n));
  EXPECT_EQ(file.BufferCount(), 7);
  EXPECT_EQ(file.BufferCapacity(), 8);
}

TEST_F(BufferedFileTest, SharedFileGrowsWhileQueuedBlocksAndReadAheadFillIt) {
  MakeFile(10, /*exclusive=*/false);
  Change(1, 11);
  Change(2, 22);
  Change(3, 33);
  file.PutBuffer(Get(4));
  file.PutBuffer(Get(5)); // 3 queued + 1 read-ahead allowance is not below 4 buffers: grow
  file.PutBuffer(Get(6));
  EXPECT_EQ(file.BufferCount(), 6);
  file.PutBuffer(Get(7)); // 3 + 1 < 6: the least recently used clean block goes
  EXPECT_EQ(Cached(), (std::vector<int32_t>{1, 2, 3, 5, 6, 7}));
  EXPECT_EQ(file.Writes(), 0);
}

TEST_F(BufferedFileTest, FlushDuringAMultiBlockReadKeepsTheNewContents) {
  MakeFile(10);
  Change(1, 101);
  Change(2, 102);
  Change(3, 103);
  Change(6, 166);
  file.readAhead = 4;
  // Backward from 8 reads 5 to 8; making room for block 5 flushes 1, 2, 3 and 6 while the read's
  // bytes still hold the old block 6.
  TBuffer* b = Get(8, 2);
  file.PutBuffer(b);
  EXPECT_EQ(OnDisk(6), 166);
  TBuffer* six = Get(6);
  EXPECT_EQ(six->Buffer()[0], 166);
  file.PutBuffer(six);
}

// A miss asks the cursor to read ahead only as far as the next cached block or the end of the file, so
// a scan through a cache with gaps walks each gap, not the whole allowance at every miss; and a cursor
// that wants a block or two is not made to walk the whole allowance either.
TEST_F(BufferedFileTest, ReadAheadIsAllowedUpToTheNextCachedBlock) {
  file.maxBuffers = 16;
  file.readAheadCount = 8;
  MakeFile(20);
  file.PutBuffer(Get(5));
  file.PutBuffer(Get(12));
  file.allowances.clear();
  file.readAhead = 3;
  TBuffer* b = Get(1, 1);
  EXPECT_EQ(b->Buffer()[0], 1);
  file.PutBuffer(b);
  file.PutBuffer(Get(6, 1));
  file.PutBuffer(Get(16, 1));
  file.PutBuffer(Get(20, 1));
  file.PutBuffer(Get(11, 2));
  // Forward from 1: blocks 1-4 before cached 5; from 6: 6-11 before cached 12; from 16: to the end
  // (16-20, within the allowance of 8); from 20: itself; backward from 11: the allowance.
  EXPECT_EQ(file.allowances, (std::vector<int32_t>{4, 6, 5, 1, 8}));
  EXPECT_EQ(Cached(), (std::vector<int32_t>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 20}));

  // The allowance grows fourfold while the cursor takes all of it, up to the read-ahead setting; a
  // cursor that wants little is asked once.
  file.CloseFile();
  file.maxBuffers = 256;
  file.readAheadCount = 100;
  MakeFile(300);
  file.allowances.clear();
  file.readAhead = 100;
  file.PutBuffer(Get(1, 1));
  file.readAhead = 5;
  file.PutBuffer(Get(200, 1));
  EXPECT_EQ(file.allowances, (std::vector<int32_t>{16, 64, 100, 16}));
  EXPECT_EQ(file.BufferCount(), 100 + 5);
}

// A scan over more blocks than the cache holds reads, in place of cached blocks, only what it reads
// the same way: later passes find the blocks that stayed instead of reading the whole file each time,
// and a block asked for by a positioned read is one like the others again.
TEST_F(BufferedFileTest, AScanOverMoreBlocksThanTheCacheHoldsKeepsTheRestCached) {
  file.maxBuffers = 16;
  file.readAheadCount = 4;
  MakeFile(40);
  file.readAhead = 4;
  auto scan = [&] {
    const int64_t before = file.TotalReads();
    for (int32_t n = 1; n <= 40; ++n) {
      TBuffer* b = Get(n, 1);
      EXPECT_EQ(b->Buffer()[0], n);
      file.PutBuffer(b);
    }
    EXPECT_LE(file.BufferCount(), 16);
    return (file.TotalReads() - before) / BlockFile::kBlock;
  };
  EXPECT_EQ(scan(), 40);
  // The 16 blocks the first pass left less the runs of at most 4 that stand in for others.
  for (int pass = 0; pass < 3; ++pass)
    EXPECT_LE(scan(), 40 - 16 + 4) << pass;

  // Block 40 was read by the last run; a positioned read makes it an ordinary block, which the next
  // pass uses and so keeps.
  const std::vector<int32_t> cached = Cached();
  ASSERT_NE(std::find(cached.begin(), cached.end(), 40), cached.end());
  file.PutBuffer(Get(40));
  scan();
  const int32_t reads = file.Reads();
  EXPECT_EQ(Cached(40), 40);
  EXPECT_EQ(file.Reads(), reads);

  // Blocks read one at a time still evict the least recently used ones.
  file.CloseFile();
  file.maxBuffers = 4;
  MakeFile(10);
  for (int32_t n : {1, 2, 3, 4, 5, 6})
    file.PutBuffer(Get(n));
  EXPECT_EQ(Cached(), (std::vector<int32_t>{3, 4, 5, 6}));
}

// A copy of a cached block leaves the cache as a take and give-back would: a hit, the block used
// again (so the victim search passes it over once), no buffer taken and nothing read. Blocks not cached or
// changed and held, or queued inside a transaction, are left to GetBuffer; a queued block nobody holds
// is copied outside a transaction and still written by the next flush.
TEST_F(BufferedFileTest, ACopyOfACachedBlockCountsAsAUseWithoutTakingItsBuffer) {
  MakeFile(10);
  for (int32_t n : {1, 2, 3, 4})
    file.PutBuffer(Get(n));
  const int32_t hits = file.CacheHits();
  const int32_t reads = file.Reads();
  int64_t taken = file.BuffersTaken();
  std::vector<uint8_t> into(12, 0xEE);
  ASSERT_TRUE(file.CopyCachedBlock(1, false, 0, into.data(), into.size()));
  EXPECT_EQ(into, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 0xEE, 0xEE, 0xEE, 0xEE}))
      << "the block's bytes and not one more";
  EXPECT_EQ(file.CacheHits(), hits + 1);
  EXPECT_EQ(file.Reads(), reads);
  EXPECT_EQ(file.BuffersTaken(), taken);
  file.PutBuffer(Get(7)); // block 1 was used again: 2 is the least recently used
  EXPECT_EQ(Cached(), (std::vector<int32_t>{1, 3, 4, 7}));

  std::fill(into.begin(), into.end(), 0xEE);
  EXPECT_FALSE(file.CopyCachedBlock(9, false, 0, into.data(), into.size())) << "not cached";
  TBuffer* held = Get(3);
  held->Buffer()[0] = 33;
  held->SetDirty();
  EXPECT_FALSE(file.CopyCachedBlock(3, false, 0, into.data(), into.size())) << "changed and held";
  file.PutBuffer(held);
  EXPECT_EQ(into, std::vector<uint8_t>(12, 0xEE));
  table.inTransaction = true;
  EXPECT_FALSE(file.CopyCachedBlock(3, false, 0, into.data(), into.size())) << "queued in a transaction";
  table.inTransaction = false;
  const uint64_t stamp = file.ContentStamp();
  taken = file.BuffersTaken();
  ASSERT_TRUE(file.CopyCachedBlock(3, false, 0, into.data(), into.size())) << "queued, held by nobody";
  EXPECT_EQ(into, (std::vector<uint8_t>{33, 3, 3, 3, 3, 3, 3, 3, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(file.ContentStamp(), stamp) << "a read changes no content";
  EXPECT_EQ(file.BuffersTaken(), taken);
  EXPECT_EQ(OnDisk(3), 3);
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(OnDisk(3), 33) << "the copied block stayed queued";
}

TEST_F(BufferedFileTest, CursorThatSeesAChangeGetsNoBuffer) {
  struct Cursor : TBufferCursor {
    bool changed = true;
    int locks = 0;
    bool ReadLockTableNoRefresh() override {
      ++locks;
      return changed;
    }
    int32_t ReadAheadRecords(int32_t, int) override { return 1; }
    int32_t BlobReadAhead() override { return 1; }
  } cursor;
  MakeFile(5);
  table.strict = false;
  TBuffer* b = nullptr;
  EXPECT_FALSE(file.GetBuffer(&cursor, 0, 2, false, 0, b));
  EXPECT_EQ(b, nullptr);
  cursor.changed = false;
  EXPECT_TRUE(file.GetBuffer(&cursor, 0, 2, false, 0, b));
  file.PutBuffer(b);
  EXPECT_TRUE(file.GetBuffer(&cursor, 0, 2, false, 0, b)); // a hit takes no lock
  EXPECT_EQ(cursor.locks, 2);
}

TEST_F(BufferedFileTest, QueuedBufferStillInUseIsCorruption) {
  MakeFile(5, /*exclusive=*/false);
  Change(2, 20);
  TBuffer* b = Get(2);
  EXPECT_THROW(file.FlushBuffers(), EQORVANEngineError);
  file.PutBuffer(b);
  EXPECT_EQ(OnDisk(2), 2);
}

TEST_F(BufferedFileTest, AdjustBuffersShrinksToTheNewLimit) {
  MakeFile(10);
  for (int32_t n = 1; n <= 4; ++n)
    file.PutBuffer(Get(n));
  file.maxBuffers = 2;
  file.AdjustBuffers();
  EXPECT_EQ(Cached(), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(file.BufferCapacity(), 2);
}

// An emptied file filled again at once (a kept result) takes its next blocks in the buffers the
// emptying kept: zero-filled like new ones, with none of the old blocks or changes left, no more of
// them kept than the cache holds, and none that somebody still held.
TEST_F(BufferedFileTest, RecycledBuffersTakeTheNextBlocksZeroedAndBoundedByTheCache) {
  MakeFile(10);
  file.SetBufferAll(true); // grows past the limit of 4
  Get(1);                  // held across the emptying: it is dropped, not kept
  for (int32_t n = 2; n <= 7; ++n)
    Change(n, static_cast<uint8_t>(0xA0 + n));
  const int64_t made = file.BuffersMade();
  EXPECT_EQ(made, 7);
  file.RecycleBuffers();
  file.blocksUsed = 0; // what emptying the header does
  EXPECT_TRUE(Cached().empty());
  EXPECT_FALSE(file.FlushBuffers()); // the dropped changes are not written
  EXPECT_EQ(OnDisk(2), 2);
  struct TStep {
    int32_t Block;
    int64_t Made; // buffers made anew so far since the emptying
  };
  for (const TStep step : {TStep{1, 0}, TStep{2, 0}, TStep{3, 0}, TStep{4, 1}, TStep{5, 2}, TStep{6, 3}}) {
    TBuffer* b = Get(step.Block);
    EXPECT_TRUE(std::all_of(b->Buffer(), b->Buffer() + BlockFile::kBlock, [](uint8_t x) { return x == 0; }))
        << step.Block;
    EXPECT_FALSE(b->IsDirty()) << step.Block;
    EXPECT_EQ(b->Number(), step.Block);
    file.PutBuffer(b);
    EXPECT_EQ(file.BuffersMade() - made, step.Made) << step.Block;
  }
  EXPECT_EQ(Cached(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  // Any other drop of the cache keeps nothing.
  file.RecycleBuffers();
  file.FreeBuffers();
  file.PutBuffer(Get(1));
  EXPECT_EQ(file.BuffersMade() - made, 4);
}

// A file growing block by block (appends) gets each new block zero-filled, whether its buffer is new
// (a slot never used), taken from a victim that held a written block, or made again in a slot that a
// dropped buffer gave back.
TEST_F(BufferedFileTest, NewBlocksStartZeroedInNewReusedAndRefilledSlots) {
  TestTable slotTable;
  SlotBlockFile slots{lists, slotTable};
  MakeSlotFile(slots, 3);
  const auto appendBlock = [&](int round) {
    TBuffer* b = nullptr;
    EXPECT_TRUE(slots.GetBuffer(nullptr, 0, slots.blocksUsed + 1, false, 0, b));
    const bool zero =
        std::all_of(b->Buffer(), b->Buffer() + BlockFile::kBlock, [](uint8_t x) { return x == 0; });
    std::fill_n(b->Buffer(), BlockFile::kBlock, static_cast<uint8_t>(0xE0 + round));
    b->SetDirty();
    slots.PutBuffer(b);
    slots.FlushBuffers(); // clean again: the next blocks may take it as their victim
    return zero;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int64_t madeBefore = slots.BuffersMade();
    for (int n = 0; n < 8; ++n)
      EXPECT_TRUE(appendBlock(round)) << "new block " << slots.blocksUsed + 1;
    EXPECT_EQ(slots.BuffersMade() - madeBefore, 3) << "the cache's three buffers, then victims";
    slots.FreeBuffers(); // the buffers go; their slots are handed out again next round
  }
}

// A cache allowed several large pages of buffers has its first buffers and its block table's chunks
// on large pages already (a table filled in this process keeps its first records cached for good); a
// smaller cache keeps them on the heap. Either way every block holds what was written to it.
TEST_F(BufferedFileTest, ACacheAllowedSeveralLargePagesStartsOnThemAndASmallOneDoesNot) {
  // A slot here is the buffer object and its 8 bytes: 64 bytes, 131,072 of them in 8 MiB; a chunk of
  // the block table covers 512 blocks.
  const struct {
    int32_t maxBuffers;
    bool large;
  } cases[] = {{4, false}, {100'000, false}, {200'000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxBuffers);
    TestTable slotTable;
    SlotBlockFile slots{lists, slotTable};
    MakeSlotFile(slots, c.maxBuffers);
    const TBuffer* first = nullptr;
    for (int n = 1; n <= 600; ++n) {
      TBuffer* b = nullptr;
      ASSERT_TRUE(slots.GetBuffer(nullptr, 0, slots.blocksUsed + 1, false, 0, b));
      ASSERT_TRUE(
          std::all_of(b->Buffer(), b->Buffer() + BlockFile::kBlock, [](uint8_t x) { return x == 0; }));
      std::fill_n(b->Buffer(), BlockFile::kBlock, static_cast<uint8_t>(n));
      b->SetDirty();
      first = first ? first : b;
      slots.PutBuffer(b);
    }
    const bool firstOnLargePage = reinterpret_cast<uintptr_t>(first) % kLargePageBytes == 0;
    EXPECT_EQ(firstOnLargePage, c.large);
    EXPECT_EQ(slots.LargeBufferSlabCount(), c.large ? 1u : 0u);
    EXPECT_EQ(slots.LargeChunkSlabCount(), c.large ? 1u : 0u) << "600 blocks take two chunks";
    slots.FlushBuffers();
    for (int n = 1; n <= 600; ++n) {
      TBuffer* b = nullptr;
      ASSERT_TRUE(slots.GetBuffer(nullptr, 0, n, false, 0, b));
      EXPECT_EQ(b->Buffer()[BlockFile::kBlock - 1], static_cast<uint8_t>(n)) << "block " << n;
      slots.PutBuffer(b);
    }
    slots.FreeBuffers();
    EXPECT_EQ(slots.BufferCount(), 0);
  }
}

// A transaction that changes more blocks than the cache holds keeps the cache at its size: the least
// recently used changed blocks wait in the spill file, the table file stays as it was until the commit,
// and every change (also one made again after a block came back) reaches the file whole.
TEST_F(BufferedFileTest, TransactionBiggerThanTheCacheSpillsAndCommitsEveryChange) {
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    file.CloseFile();
    MakeFile(40, exclusive, /*onDisk=*/true);
    const std::vector<uint8_t> before = [&] {
      std::vector<uint8_t> bytes;
      for (int32_t n = 1; n <= 40; ++n)
        bytes.push_back(OnDisk(n));
      return bytes;
    }();
    table.inTransaction = true;
    // Out of block order, so that adjacent blocks do not lie in adjacent slots.
    for (int32_t k = 0; k < 40; ++k) {
      const int32_t n = (k * 7) % 40 + 1;
      Change(n, static_cast<uint8_t>(100 + n));
    }
    for (int32_t n = 41; n <= 50; ++n)
      Change(n, static_cast<uint8_t>(100 + n));
    EXPECT_LE(file.BufferCount(), 4);
    EXPECT_GT(file.SpilledBlockCount(), 30u);
    EXPECT_EQ(file.Writes(), 0);
    EXPECT_EQ(file.GetSize(), 16 + 40 * BlockFile::kBlock);
    for (int32_t n = 1; n <= 40; ++n)
      ASSERT_EQ(OnDisk(n), before[n - 1]) << n;

    // Blocks come back from the spill file; one changed again moves out again over its old copy.
    for (int32_t n = 1; n <= 50; ++n)
      ASSERT_EQ(Cached(n), 100 + n) << n;
    Change(5, 205);
    for (int32_t n = 30; n <= 50; ++n)
      Cached(n);
    EXPECT_EQ(Cached(5), 205);
    EXPECT_LE(file.SpilledBlockCount(), 50u);
    EXPECT_LE(file.BufferCount(), 4);

    table.inTransaction = false;
    EXPECT_TRUE(file.FlushBuffers());
    EXPECT_EQ(file.SpilledBlockCount(), 0u);
    EXPECT_EQ(file.GetSize(), 16 + 50 * BlockFile::kBlock);
    for (int32_t n = 1; n <= 50; ++n)
      EXPECT_EQ(OnDisk(n), n == 5 ? 205 : 100 + n) << n;
    file.FreeBuffers();
  }
}

// Below the spill floor a transaction's cache grows as it always did; past it the changed blocks move
// out and the cache stops growing.
TEST_F(BufferedFileTest, ATransactionSpillsOnlyOnceItsCacheHoldsTheFloor) {
  MakeFile(60, /*exclusive=*/true, /*onDisk=*/true);
  TBufferedFile::SetSpillFloor(20 * BlockFile::kBlock);
  table.inTransaction = true;
  for (int32_t n = 1; n <= 18; ++n)
    Change(n, static_cast<uint8_t>(100 + n));
  EXPECT_EQ(file.SpilledBlockCount(), 0u);
  EXPECT_GE(file.BufferCount(), 18);
  for (int32_t n = 19; n <= 60; ++n)
    Change(n, static_cast<uint8_t>(100 + n));
  EXPECT_GT(file.SpilledBlockCount(), 20u);
  EXPECT_LE(file.BufferCount(), 24);
  EXPECT_EQ(file.Writes(), 0);
  table.inTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());
  for (int32_t n = 1; n <= 60; ++n)
    EXPECT_EQ(OnDisk(n), 100 + n) << n;
}

// A transaction that outgrows its cache moves the other changed blocks out before a kept one.
TEST_F(BufferedFileTest, KeptChangedBlocksSpillLast) {
  MakeFile(20, /*exclusive=*/true, /*onDisk=*/true);
  table.inTransaction = true;
  TBuffer* root = Get(1);
  root->Buffer()[0] = 101;
  root->SetDirty();
  root->SetKeepLonger(true);
  file.PutBuffer(root);
  for (int32_t n = 2; n <= 16; ++n)
    Change(n, static_cast<uint8_t>(100 + n));
  EXPECT_GT(file.SpilledBlockCount(), 8u);
  EXPECT_LE(file.BufferCount(), 4);
  const int32_t misses = file.CacheMisses();
  EXPECT_EQ(Cached(1), 101);
  EXPECT_EQ(file.CacheMisses(), misses) << "the kept block never left memory";
  EXPECT_EQ(Cached(2), 102);
  EXPECT_EQ(file.CacheMisses(), misses + 1) << "an older one came back from the spill file";

  table.inTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());
  for (int32_t n = 1; n <= 16; ++n)
    EXPECT_EQ(OnDisk(n), 100 + n) << n;
}

// A rollback drops the spilled blocks with the cached ones; the next transaction starts afresh.
TEST_F(BufferedFileTest, RollbackForgetsTheSpilledBlocks) {
  MakeFile(30, /*exclusive=*/false, /*onDisk=*/true);
  table.inTransaction = true;
  for (int32_t n = 1; n <= 30; ++n)
    Change(n, static_cast<uint8_t>(100 + n));
  ASSERT_GT(file.SpilledBlockCount(), 0u);
  file.FreeBuffers();
  EXPECT_EQ(file.SpilledBlockCount(), 0u);
  for (int32_t n = 1; n <= 30; ++n)
    EXPECT_EQ(Cached(n), n) << n;

  for (int32_t n = 30; n >= 1; --n)
    Change(n, static_cast<uint8_t>(150 + n));
  table.inTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());
  for (int32_t n = 1; n <= 30; ++n)
    EXPECT_EQ(OnDisk(n), 150 + n) << n;
}

// A spill file that cannot be written or read back fails the request with the cache's write or read
// error; nothing is lost: the changes stay in memory or in the spill file, and the commit writes them.
TEST_F(BufferedFileTest, SpillFailuresRaiseAndLoseNothing) {
  MakeFile(10, /*exclusive=*/false, /*onDisk=*/true);
  table.inTransaction = true;
  for (int32_t n = 1; n <= 4; ++n)
    Change(n, static_cast<uint8_t>(100 + n));
  OSFault fault;
  fault.operation = OSFaultOperation::kWrite;
  OSFaultInjector::Arm(fault);
  EXPECT_EQ(ErrorOf([&] { Change(5, 105); }), QORVAN_WRITEERR);
  OSFaultInjector::Clear();
  EXPECT_EQ(file.SpilledBlockCount(), 0u);
  Change(5, 105);
  ASSERT_GT(file.SpilledBlockCount(), 0u);
  for (int32_t n = 6; n <= 8; ++n)
    Change(n, static_cast<uint8_t>(100 + n));

  fault.operation = OSFaultOperation::kRead;
  OSFaultInjector::Arm(fault);
  EXPECT_EQ(ErrorOf([&] { Cached(1); }), QORVAN_READERR);
  OSFaultInjector::Clear();
  EXPECT_EQ(Cached(1), 101) << "a block that failed to come back is not cached half-read";

  table.inTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());
  for (int32_t n = 1; n <= 8; ++n)
    EXPECT_EQ(OnDisk(n), 100 + n) << n;
  EXPECT_EQ(OnDisk(9), 9);
}

// The cache's own assumptions are checked in the debug build and end the process when broken: a
// buffer given back more often than taken, chains whose links, ends or counts disagree.
TEST_F(BufferedFileTest, BrokenCacheInvariantsAbort) {
#if QORVAN_CHECK_INVARIANTS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MakeFile(6);
  for (int32_t n = 1; n <= 3; ++n)
    file.PutBuffer(Get(n));
  Change(4, 44);
  file.CheckCacheChains(); // a sound cache passes

  TBuffer* held = Get(5);
  file.PutBuffer(held);
  EXPECT_DEATH(file.PutBuffer(held),
               "QORVAN invariant broken: a buffer given back is held \\(.*buffered_file.h:");

  struct Case {
    void (*breakIt)(TBufferedFile&);
    const char* invariant;
  };
  const Case cases[] = {
      {TCacheChainsProbe::MoveCleanHeadToTail, "a cache chain's links agree both ways"},
      {TCacheChainsProbe::MiscountCleanChain, "a cache chain's ends and count match it"},
  };
  for (const Case& c : cases)
    EXPECT_DEATH(
        {
          c.breakIt(file);
          file.CheckCacheChains();
        },
        c.invariant);
#else
  GTEST_SKIP() << "invariants are compiled out of this build";
#endif
}

} // namespace buffered_file_test
} // namespace qorvan
