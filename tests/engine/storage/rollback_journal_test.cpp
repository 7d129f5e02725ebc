// The rollback journal on real files: what a commit overwrote and appended is put back from the
// journal, in this process or by the next one; a record torn while it was written ends the journal,
// and a journal naming a file outside its folder is refused.

#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/rollback_journal.h"
#include "engine/storage/rollback_journal_format.h"
#include "tests/support/error_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <tuple>
#include <vector>

using qorvan::test::ErrorOf;

namespace qorvan {
namespace rollback_journal_test {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class RollbackJournal : public ::testing::Test {
protected:
  void SetUp() override {
    folder = dir.Path().string() + "/";
    Put(folder + "a.dat", "AAAAAAAAAA");
    Put(folder + "b.idx", "BBBBBBBBBB");
    a = std::make_unique<TEngineFile>(lists);
    b = std::make_unique<TEngineFile>(lists);
    a->SetFileName(folder + "a.dat");
    b->SetFileName(folder + "b.idx");
    a->OpenFile();
    b->OpenFile();
  }

  void WriteAt(TEngineFile& file, int64_t offset, const std::string& bytes) {
    journal.Capture(file, offset, static_cast<int64_t>(bytes.size()));
    journal.Sync();
    TFileSectionGuard guard(file);
    file.Seek(offset, 0);
    file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  // A commit over both files: an overwrite in each, overlapping ones, and an append.
  void HalfCommit() {
    journal.Begin(true);
    WriteAt(*a, 2, "xxxx");
    WriteAt(*a, 4, "yyyyyyyyyy"); // overlaps and runs past the old end
    WriteAt(*b, 0, "zz");
  }

  // A write the journal keeps until Finish, as a table's files hand it theirs.
  void DeferredWriteAt(TEngineFile& file, int64_t offset, const std::string& bytes) {
    journal.Capture(file, offset, static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(journal.DeferWrite(file, offset, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<int32_t>(bytes.size())));
  }

  // A durable commit that keeps its writes: an overwrite and an append in a, an overwrite in b.
  void DeferredCommit() {
    journal.Begin(true, true);
    DeferredWriteAt(*a, 2, "xxxx");
    DeferredWriteAt(*a, 10, "yy");
    DeferredWriteAt(*b, 0, "zz");
  }

  // Power-loss mode that never fires by itself: CutPowerNow then keeps only what was flushed.
  static OSFault PowerLossLater() {
    OSFault fault;
    fault.operation = OSFaultOperation::kWrite;
    fault.effect = OSFaultEffect::kPowerLoss;
    fault.nth = 1 << 30;
    return fault;
  }

  test::TempDir dir;
  std::string folder;
  TSharedFileLists lists;
  std::unique_ptr<TEngineFile> a, b;
  TRollbackJournal journal{dir.Path().string() + "/", kJournalFileName};
};

// What emptying a journal keeps of its file for the next commit to write over.
constexpr uintmax_t kKeptJournalBytes = 1 << 20;

// Journals written before must still check: the checksum is the standard CRC-32 for every length,
// alignment and split of the input.
TEST(JournalChecksum, IsTheStandardCrc32ForEveryLengthAndSplit) {
  const auto text = [](const char* s) {
    return journal_format::Crc32(0, reinterpret_cast<const uint8_t*>(s), std::strlen(s));
  };
  EXPECT_EQ(text(""), 0u);
  EXPECT_EQ(text("a"), 0xE8B7BE43u);
  EXPECT_EQ(text("123456789"), 0xCBF43926u);
  EXPECT_EQ(text("The quick brown fox jumps over the lazy dog"), 0x414FA339u);

  // Bit by bit, as the polynomial defines it.
  const auto reference = [](const uint8_t* bytes, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
      crc ^= bytes[i];
      for (int k = 0; k < 8; ++k)
        crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
  };
  std::vector<uint8_t> bytes(1031);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 3));
  for (size_t start = 0; start < 9; ++start)
    // 64 bytes and more are folded 16 at a time, with the rest done bytewise.
    for (size_t count :
         {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{15}, size_t{16}, size_t{17},
          size_t{63}, size_t{64}, size_t{65}, size_t{79}, size_t{129}, size_t{1000}}) {
      const uint8_t* p = bytes.data() + start;
      const uint32_t whole = journal_format::Crc32(0, p, count);
      EXPECT_EQ(whole, reference(p, count)) << start << " " << count;
      for (size_t split : {size_t{1}, size_t{5}, size_t{8}, count / 2})
        if (split <= count) {
          EXPECT_EQ(journal_format::Crc32(journal_format::Crc32(0, p, split), p + split, count - split),
                    whole)
              << start << " " << count << " split at " << split;
        }
    }
}

TEST_F(RollbackJournal, RollBackPutsEveryFileBackAndEmptiesTheJournal) {
  HalfCommit();
  EXPECT_EQ(Contents(folder + "a.dat"), "AAxxyyyyyyyyyy");
  EXPECT_TRUE(JournalFileHot(journal.Path()));
  journal.RollBack();
  EXPECT_EQ(Contents(folder + "a.dat"), "AAAAAAAAAA");
  EXPECT_EQ(Contents(folder + "b.idx"), "BBBBBBBBBB");
  EXPECT_FALSE(JournalFileHot(journal.Path()));
  EXPECT_TRUE(std::filesystem::exists(journal.Path())) << "kept, empty, for the next commit";
}

TEST_F(RollbackJournal, FinishKeepsTheWritesAndEmptiesTheJournal) {
  HalfCommit();
  journal.Finish();
  EXPECT_EQ(Contents(folder + "a.dat"), "AAxxyyyyyyyyyy");
  EXPECT_EQ(Contents(folder + "b.idx"), "zzBBBBBBBB");
  EXPECT_FALSE(JournalFileHot(journal.Path()));
  RollBackJournalFile(folder, journal.Path());
  EXPECT_EQ(Contents(folder + "a.dat"), "AAxxyyyyyyyyyy") << "an empty journal undoes nothing";
}

// A finished journal keeps its bytes behind a wiped header; the next, shorter journal written over
// them must undo only its own writes, never the older commit's left behind it.
TEST_F(RollbackJournal, ShorterJournalOverAnOlderOneUndoesOnlyItsOwnWrites) {
  HalfCommit();
  journal.Finish();
  const auto finishedSize = std::filesystem::file_size(journal.Path());
  EXPECT_GT(finishedSize, 0u) << "kept for the next commit";
  EXPECT_FALSE(JournalFileHot(journal.Path()));
  journal.Begin(true);
  WriteAt(*a, 0, "q");
  journal.Abandon(); // the committing process is gone
  EXPECT_TRUE(JournalFileHot(journal.Path()));
  EXPECT_EQ(std::filesystem::file_size(journal.Path()), finishedSize) << "written over the old one";
  RollBackJournalFile(folder, journal.Path());
  EXPECT_EQ(Contents(folder + "a.dat"), "AAxxyyyyyyyyyy");
  EXPECT_EQ(Contents(folder + "b.idx"), "zzBBBBBBBB");
  EXPECT_FALSE(JournalFileHot(journal.Path()));
}

// The journal file stays open between commits, but a journal deleted or replaced in between is
// not written into the old file: the next commit's journal is the one in the folder, whether the
// commit checks it for a hot journal first (as a commit does) or begins at once.
TEST_F(RollbackJournal, ACommitAfterTheJournalWasDeletedJournalsIntoTheFolder) {
  for (bool checked : {false, true})
    for (bool replaced : {false, true}) {
      SCOPED_TRACE(std::string(replaced ? "replaced" : "deleted") + (checked ? ", checked first" : ""));
      Put(folder + "a.dat", "AAAAAAAAAA");
      HalfCommit();
      journal.Finish();
      std::filesystem::remove(journal.Path());
      if (replaced)
        Put(journal.Path(), std::string(64, '\0'));
      if (checked) {
        EXPECT_FALSE(journal.OpenAndCheckHot(true));
      }
      journal.Begin(true);
      WriteAt(*a, 0, "q");
      journal.Abandon(); // the committing process is gone
      EXPECT_TRUE(JournalFileHot(journal.Path()));
      RollBackJournalFile(folder, journal.Path());
      EXPECT_EQ(Contents(folder + "a.dat"), "AAxxyyyyyyyyyy");
    }
}

// One journal object serves every commit of its folder and keeps what it learnt of the files for the
// next one: a later commit must journal all it overwrites again, under the file numbers and lengths of
// its own start, whether it is undone in this process or by the next opener.
TEST_F(RollbackJournal, ALaterCommitJournalsItsOwnPreImagesAndLengths) {
  const struct {
    const char* what;
    int earlierRanges; // separate ranges the earlier commit journals in a.dat
  } earlier[] = {{"after a small commit", 1}, {"after a commit of many ranges", 3000}};
  for (const auto& before : earlier) {
    for (bool sameProcess : {true, false}) {
      SCOPED_TRACE(std::string(before.what) +
                   (sameProcess ? ", rolled back here" : ", rolled back by an opener"));
      Put(folder + "a.dat", std::string(2 * before.earlierRanges + 10, 'A'));
      Put(folder + "b.idx", "BBBBBBBBBB");
      journal.Begin(false);
      for (int i = 0; i < before.earlierRanges; ++i)
        WriteAt(*a, 2 * i, "x");
      WriteAt(*b, 8, "yyyy"); // b grows to 12 bytes
      journal.Finish();
      const std::string committedA = Contents(folder + "a.dat"), committedB = Contents(folder + "b.idx");
      // The same ranges again, b first this time, and a grows.
      journal.Begin(false);
      WriteAt(*b, 6, "zzzzzzzz");
      for (int i = 0; i < before.earlierRanges; ++i)
        WriteAt(*a, 2 * i, "q");
      WriteAt(*a, static_cast<int64_t>(committedA.size()) - 1, "ww");
      ASSERT_NE(Contents(folder + "a.dat"), committedA);
      if (sameProcess) {
        journal.RollBack();
      } else {
        journal.Abandon(); // the committing process is gone
        RollBackJournalFile(folder, journal.Path());
      }
      EXPECT_EQ(Contents(folder + "a.dat"), committedA);
      EXPECT_EQ(Contents(folder + "b.idx"), committedB);
    }
  }
}

TEST_F(RollbackJournal, HotJournalIsRolledBackByAnotherOpenerUpToItsFirstTornRecord) {
  HalfCommit();
  journal.Abandon(); // the committing process is gone
  a.reset();
  b.reset();
  const std::string hot = Contents(journal.Path());
  struct Case {
    const char* what;
    size_t cut; // bytes kept from the end of the journal; 0 = all
    bool flipLastCheck;
    std::string a, b;
  } cases[] = {
      {"whole", 0, false, "AAAAAAAAAA", "BBBBBBBBBB"},
      // The last record (b's pre-image) torn: b was not written before it was synced.
      {"last check wrong", 0, true, "AAAAAAAAAA", "zzBBBBBBBB"},
      {"last record cut", 3, false, "AAAAAAAAAA", "zzBBBBBBBB"},
  };
  for (const Case& c : cases) {
    Put(folder + "a.dat", "AAxxyyyyyyyyyy");
    Put(folder + "b.idx", "zzBBBBBBBB");
    std::string bytes = hot.substr(0, hot.size() - c.cut);
    if (c.flipLastCheck)
      bytes.back() = static_cast<char>(bytes.back() ^ 1);
    Put(journal.Path(), bytes);
    RollBackJournalFile(folder, journal.Path());
    EXPECT_EQ(Contents(folder + "a.dat"), c.a) << c.what;
    EXPECT_EQ(Contents(folder + "b.idx"), c.b) << c.what;
    EXPECT_FALSE(JournalFileHot(journal.Path())) << c.what;
  }
}

// A journal of one commit as earlier writers made it (written records: count and CRC-32 of each
// write) is kept when every write it names is on the disk, and undone otherwise.
TEST_F(RollbackJournal, AnEarlierWritersCommitIsKeptOnlyWhenAllOfItIsOnDisk) {
  namespace jf = journal_format;
  const uint32_t salt = 9;
  TRawBytes bytes;
  uint8_t header[jf::kHeaderSize];
  jf::EncodeHeader(header, salt, jf::kHeaderSize);
  bytes.insert(bytes.end(), header, header + sizeof header);
  const auto text = [](const char* t) { return reinterpret_cast<const uint8_t*>(t); };
  jf::AppendRecord(bytes, salt, jf::kFileRecord, 1, 10, text("a.dat"), 5);
  jf::AppendRecord(bytes, salt, jf::kImageRecord, 1, 2, text("AAAA"), 4);
  jf::AppendRecord(bytes, salt, jf::kFileRecord, 2, 10, text("b.idx"), 5);
  jf::AppendRecord(bytes, salt, jf::kImageRecord, 2, 0, text("BB"), 2);
  for (auto [number, position, written] : {std::tuple{1, 2, "xxxx"}, {1, 10, "yy"}, {2, 0, "zz"}}) {
    uint8_t payload[jf::kWrittenPayload];
    const auto count = static_cast<uint32_t>(std::strlen(written));
    jf::EncodeWritten(payload, count, jf::Crc32(0, text(written), count));
    jf::AppendRecord(bytes, salt, jf::kWrittenRecord, static_cast<uint16_t>(number), position, payload,
                     sizeof payload);
  }
  jf::AppendRecord(bytes, salt, jf::kLengthRecord, 1, 12, nullptr, 0);
  jf::AppendRecord(bytes, salt, jf::kLengthRecord, 2, 10, nullptr, 0);
  jf::AppendRecord(bytes, salt, jf::kCommitRecord, 0, 0, nullptr, 0);
  const std::string journalBytes(bytes.begin(), bytes.end());
  struct Case {
    const char* what;
    std::string a, b; // the table files as the disk holds them
    size_t cut;       // bytes lost from the journal's end
    std::string expectA, expectB;
  } cases[] = {
      {"all on disk", "AAxxxxAAAAyy", "zzBBBBBBBB", 0, "AAxxxxAAAAyy", "zzBBBBBBBB"},
      {"a write torn", "AAxxqxAAAAyy", "zzBBBBBBBB", 0, "AAAAAAAAAA", "BBBBBBBBBB"},
      {"a write lost", "AAxxxxAAAAyy", "BBBBBBBBBB", 0, "AAAAAAAAAA", "BBBBBBBBBB"},
      {"the append lost", "AAxxxxAAAA", "zzBBBBBBBB", 0, "AAAAAAAAAA", "BBBBBBBBBB"},
      {"the commit record lost", "AAxxxxAAAAyy", "zzBBBBBBBB", jf::kRecordHeaderSize + jf::kCheckSize,
       "AAAAAAAAAA", "BBBBBBBBBB"},
  };
  a.reset();
  b.reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(folder + "a.dat", c.a);
    Put(folder + "b.idx", c.b);
    Put(journal.Path(), journalBytes.substr(0, journalBytes.size() - c.cut));
    ASSERT_TRUE(JournalFileHot(journal.Path()));
    RollBackJournalFile(folder, journal.Path());
    EXPECT_EQ(Contents(folder + "a.dat"), c.expectA);
    EXPECT_EQ(Contents(folder + "b.idx"), c.expectB);
    EXPECT_FALSE(JournalFileHot(journal.Path()));
  }
}

// A commit that kept its writes returns once its journal is flushed: its table writes are not, and
// the commits that follow join it in the journal. Whatever the table files lost to the power, the
// next opener writes every whole commit again, in order, and none whose commit record was lost.
TEST_F(RollbackJournal, LoggedCommitsAreDoneAgainInOrderAfterAPowerLoss) {
  std::string lost;
  {
    ScopedOSFault armed(PowerLossLater());
    DeferredCommit();
    journal.Finish();
    EXPECT_EQ(Contents(folder + "a.dat"), "AAxxxxAAAAyy");
    EXPECT_TRUE(JournalFileHot(journal.Path())) << "the log waits for its checkpoint";
    journal.Begin(true, true);
    DeferredWriteAt(*a, 3, "p");
    DeferredWriteAt(*b, 9, "q");
    journal.Finish();
    EXPECT_EQ(Contents(folder + "a.dat"), "AAxpxxAAAAyy");
    OSFaultInjector::CutPowerNow();
    lost = Contents(journal.Path());
  }
  EXPECT_EQ(Contents(folder + "a.dat"), "AAAAAAAAAA") << "no table write was flushed";
  journal.Abandon();
  a.reset();
  b.reset();
  struct Case {
    const char* what;
    size_t cut; // bytes lost from the journal's end
    std::string a, b;
  } cases[] = {
      {"both commits", 0, "AAxpxxAAAAyy", "zzBBBBBBBq"},
      {"the second's commit record lost", journal_format::kRecordHeaderSize + journal_format::kCheckSize,
       "AAxxxxAAAAyy", "zzBBBBBBBB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(folder + "a.dat", "AAAAAAAAAA");
    Put(folder + "b.idx", "BBBBBBBBBB");
    Put(journal.Path(), lost.substr(0, lost.size() - c.cut));
    RollBackJournalFile(folder, journal.Path());
    EXPECT_EQ(Contents(folder + "a.dat"), c.a);
    EXPECT_EQ(Contents(folder + "b.idx"), c.b);
    EXPECT_FALSE(JournalFileHot(journal.Path()));
  }
}

// Another opener that finds a live log hot while its owner still runs (the owner holds no lock
// between commits) does the log's commits again without putting an older byte over a newer one even
// for a moment: cut after any of its writes, the files hold what the owner's commits left, which the
// owner goes on reading. Done commit by commit, the first commit's bytes would stand alone for a while.
TEST_F(RollbackJournal, ALogDoneAgainNeverPutsAnOlderByteBackEvenForAMoment) {
  const std::pair<int64_t, std::string> commits[] = {{2, "xxxx"}, {4, "pppp"}, {3, "q"}};
  for (const auto& [offset, bytes] : commits) {
    journal.Begin(true, true);
    DeferredWriteAt(*a, offset, bytes);
    if (offset == 2)
      DeferredWriteAt(*b, 0, "zz");
    journal.Finish();
  }
  const std::string log = Contents(journal.Path());
  journal.Abandon();
  a.reset();
  b.reset();
  ASSERT_EQ(Contents(folder + "a.dat"), "AAxqppppAA");
  for (int nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE("recovery cut at its write " + std::to_string(nth) + " of a.dat");
    Put(journal.Path(), log);
    ASSERT_TRUE(JournalFileHot(journal.Path()));
    OSFault fault;
    fault.operation = OSFaultOperation::kWrite;
    fault.nth = nth;
    fault.file = folder + "a.dat";
    {
      ScopedOSFault armed(fault);
      ErrorOf([&] { RollBackJournalFile(folder, journal.Path()); });
    }
    EXPECT_EQ(Contents(folder + "a.dat"), "AAxqppppAA");
    EXPECT_EQ(Contents(folder + "b.idx"), "zzBBBBBBBB");
  }
  RollBackJournalFile(folder, journal.Path());
  EXPECT_EQ(Contents(folder + "a.dat"), "AAxqppppAA");
  EXPECT_FALSE(JournalFileHot(journal.Path()));
}

// A commit behind the log that cannot keep its writes puts its pre-images in the journal after the
// log's commits and flushes them before a table byte is written: cut short, it is undone after the
// log is done again; finished, it flushes the log's files with its own and empties the journal.
TEST_F(RollbackJournal, ACommitBehindTheLogThatWritesAtOnceIsUndoneAfterTheLogIsDoneAgain) {
  for (bool finished : {false, true}) {
    SCOPED_TRACE(finished ? "finished" : "cut short");
    a.reset();
    b.reset();
    SetUp();
    {
      ScopedOSFault armed(PowerLossLater());
      DeferredCommit();
      journal.Finish();
      journal.Begin(true, true);
      DeferredWriteAt(*a, 2, "pppp");
      journal.Capture(*a, 4, 4);
      EXPECT_FALSE(journal.DeferWrite(*a, 4, reinterpret_cast<const uint8_t*>("zzzz"), 4));
      a->WriteAt(4, "zzzz", 4);
      if (finished) {
        journal.Finish();
        EXPECT_FALSE(JournalFileHot(journal.Path()));
      }
      OSFaultInjector::CutPowerNow();
    }
    if (finished) {
      EXPECT_EQ(Contents(folder + "a.dat"), "AAppzzzzAAyy") << "every file flushed";
      EXPECT_EQ(Contents(folder + "b.idx"), "zzBBBBBBBB");
      continue;
    }
    journal.Abandon();
    RollBackJournalFile(folder, journal.Path());
    EXPECT_EQ(Contents(folder + "a.dat"), "AAxxxxAAAAyy");
    EXPECT_EQ(Contents(folder + "b.idx"), "zzBBBBBBBB");
    EXPECT_FALSE(JournalFileHot(journal.Path()));
  }
}

// A checkpoint flushes the files the log's commits wrote through handles of its own (a file closed
// since is flushed all the same) and then empties the journal.
TEST_F(RollbackJournal, ACheckpointFlushesTheLogsFilesEvenClosedOnesAndEmptiesTheJournal) {
  {
    ScopedOSFault armed(PowerLossLater());
    DeferredCommit();
    journal.Finish();
    a.reset();
    journal.CheckpointLog();
    EXPECT_FALSE(JournalFileHot(journal.Path()));
    OSFaultInjector::CutPowerNow();
  }
  EXPECT_EQ(Contents(folder + "a.dat"), "AAxxxxAAAAyy");
  EXPECT_EQ(Contents(folder + "b.idx"), "zzBBBBBBBB");
}

// A kept write may cover more than was captured for it (a cache block wider than its changed part).
// When the commit can no longer keep its writes, what they cover goes into the journal before they
// are written, so that undoing the commit, here or by the next opener, puts back every byte.
TEST_F(RollbackJournal, AKeptWriteWiderThanItsCaptureIsUndoneWhole) {
  for (bool here : {true, false}) {
    SCOPED_TRACE(here ? "rolled back here" : "rolled back by the next opener");
    a.reset();
    b.reset();
    SetUp();
    journal.Begin(true, true);
    journal.Capture(*a, 2, 2);
    EXPECT_TRUE(journal.DeferWrite(*a, 0, reinterpret_cast<const uint8_t*>("xxxxxx"), 6));
    journal.Capture(*a, 4, 4);
    EXPECT_FALSE(journal.DeferWrite(*a, 4, reinterpret_cast<const uint8_t*>("zzzz"), 4));
    a->WriteAt(4, "zzzz", 4);
    EXPECT_EQ(Contents(folder + "a.dat"), "xxxxzzzzAA");
    if (here) {
      journal.RollBack();
    } else {
      journal.Abandon();
      a.reset();
      RollBackJournalFile(folder, journal.Path());
    }
    EXPECT_EQ(Contents(folder + "a.dat"), "AAAAAAAAAA");
  }
}

// A logged commit names only the bytes its writes change: against what the file holds before it, or
// against the commit's own earlier write of the same range (a header written twice). Done again in
// order over whatever the table file kept, the changes give every byte its last value.
TEST_F(RollbackJournal, LoggedCommitsNameOnlyTheBytesTheyChange) {
  const std::string block(4096, 'A');
  Put(folder + "a.dat", block);
  a = std::make_unique<TEngineFile>(lists);
  a->SetFileName(folder + "a.dat");
  a->OpenFile();
  std::string first = block;
  first.replace(100, 4, "wxyz");
  std::string header = first;
  header.replace(2000, 2, "pq");
  header[10] = 'h';
  std::string last = header;
  last[10] = 'A'; // the second write of the range puts byte 10 back and changes byte 11
  last[11] = 'k';
  std::string lost;
  {
    ScopedOSFault armed(PowerLossLater());
    journal.Begin(true, true);
    DeferredWriteAt(*a, 0, first);
    DeferredWriteAt(*a, 4096, "tail");
    journal.Finish();
    journal.Begin(true, true);
    DeferredWriteAt(*a, 0, header);
    EXPECT_TRUE(journal.DeferWrite(*a, 0, reinterpret_cast<const uint8_t*>(last.data()),
                                   static_cast<int32_t>(last.size())));
    journal.Finish();
    EXPECT_TRUE(Contents(folder + "a.dat") == last + "tail");
    OSFaultInjector::CutPowerNow();
    lost = Contents(journal.Path());
  }
  EXPECT_LT(lost.size(), 512u) << "two commits over a 4 KiB block change a few bytes";
  journal.Abandon();
  a.reset();
  // What the table file may have kept of the two commits' writes.
  for (const std::string& kept : {block, first + "tail", last + "tail", header + "tail"}) {
    SCOPED_TRACE(kept.substr(0, 12));
    Put(folder + "a.dat", kept);
    Put(journal.Path(), lost);
    RollBackJournalFile(folder, journal.Path());
    const std::string now = Contents(folder + "a.dat");
    EXPECT_TRUE(now == last + "tail") << "starts " << now.substr(0, 12);
    EXPECT_FALSE(JournalFileHot(journal.Path()));
  }
}

// Rolled back before Finish, a commit that kept its writes leaves every file as it was.
TEST_F(RollbackJournal, ACommitRolledBackWhileKeepingItsWritesLeavesTheFilesAsTheyWere) {
  DeferredCommit();
  journal.RollBack();
  EXPECT_EQ(Contents(folder + "a.dat"), "AAAAAAAAAA");
  EXPECT_EQ(Contents(folder + "b.idx"), "BBBBBBBBBB");
  EXPECT_FALSE(JournalFileHot(journal.Path()));
  journal.Begin(true, true);
  DeferredWriteAt(*a, 0, "q");
  journal.Finish();
  EXPECT_EQ(Contents(folder + "a.dat"), "qAAAAAAAAA") << "nothing of the dropped writes comes back";
}

// A write over part of a kept one cannot wait: what was kept goes out first, the write after it, and
// the commit finishes the usual way, its emptied header flushed before it returns.
TEST_F(RollbackJournal, AWriteOverPartOfAKeptOneGoesOutAfterItAndTheCommitFinishesAsBefore) {
  journal.Begin(true, true);
  DeferredWriteAt(*a, 2, "xxxx");
  journal.Capture(*a, 4, 4);
  EXPECT_FALSE(journal.DeferWrite(*a, 4, reinterpret_cast<const uint8_t*>("zzzz"), 4));
  EXPECT_EQ(Contents(folder + "a.dat"), "AAxxxxAAAA") << "the kept write went out first";
  a->WriteAt(4, "zzzz", 4);
  {
    ScopedOSFault armed(PowerLossLater());
    journal.Finish();
    OSFaultInjector::CutPowerNow();
  }
  EXPECT_FALSE(JournalFileHot(journal.Path()));
  EXPECT_EQ(Contents(folder + "a.dat"), "AAxxzzzzAA");
}

// Commits in a row join one log until it passes kLogCheckpointBytes: then the next one checkpoints
// it first and starts at the front again, so the journal file stays bounded.
TEST_F(RollbackJournal, CommitsInARowKeepTheJournalBoundedByCheckpoints) {
  const size_t piece = 8 << 10;
  Put(folder + "a.dat", std::string(24 * piece, 'A'));
  a = std::make_unique<TEngineFile>(lists);
  a->SetFileName(folder + "a.dat");
  a->OpenFile();
  uintmax_t largest = 0;
  for (size_t i = 0; i < 24; ++i) {
    const size_t size = (i + 1) * piece;
    journal.Begin(true, true);
    DeferredWriteAt(*a, 0, std::string(size, static_cast<char>('a' + i)));
    journal.Finish();
    largest = std::max(largest, std::filesystem::file_size(journal.Path()));
  }
  const std::string last(24 * piece, 'x');
  EXPECT_TRUE(Contents(folder + "a.dat") == last);
  EXPECT_GT(largest, static_cast<uintmax_t>(kLogCheckpointBytes)) << "commits joined the log";
  EXPECT_LT(largest, static_cast<uintmax_t>(kLogCheckpointBytes) + 24 * piece + 4096);
}

// A pre-image longer than the largest record a reader accepts (a file emptied in one commit) is
// journaled in several records, and the next opener puts all of it back.
TEST_F(RollbackJournal, APreImageLongerThanOneRecordIsRolledBackWhole) {
  const size_t size = journal_format::kMaxPayload + 4096 + 3;
  std::string pattern(4093, '\0'); // not a divisor of any block size: every block differs
  for (size_t i = 0; i < pattern.size(); ++i)
    pattern[i] = static_cast<char>('a' + i % 26);
  std::string original;
  original.reserve(size);
  while (original.size() < size)
    original.append(pattern, 0, std::min(pattern.size(), size - original.size()));
  Put(folder + "big.dat", original);
  auto big = std::make_unique<TEngineFile>(lists);
  big->SetFileName(folder + "big.dat");
  big->OpenFile();
  journal.Begin(false);
  journal.Capture(*big, 0, static_cast<int64_t>(size));
  journal.Sync();
  {
    TFileSectionGuard guard(*big);
    big->Seek(1, 0);
    big->Write(nullptr, 0); // emptied but for one byte
  }
  journal.Abandon(); // the committing process is gone
  big.reset();
  RollBackJournalFile(folder, journal.Path());
  std::string restored(size + 1, '\0');
  std::FILE* in = std::fopen((folder + "big.dat").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  restored.resize(std::fread(restored.data(), 1, restored.size(), in));
  std::fclose(in);
  EXPECT_TRUE(restored == original);
}

// A commit rewriting a whole file, block by block, holds no more than one piece of its journal in
// memory: the rest is already in the journal file before the sync, and both the committing process
// and another opener put every byte back from it.
TEST_F(RollbackJournal, ABigCommitIsJournaledInBoundedPiecesAndRolledBackWhole) {
  constexpr size_t kBlock = 4096, kBlocks = 2048; // 8 MiB
  std::string original(kBlock * kBlocks, '\0');
  for (size_t i = 0; i < original.size(); ++i)
    original[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
  const std::string rewritten(original.size() + kBlock, 'w'); // every block changed, one appended
  for (bool sameProcess : {true, false}) {
    SCOPED_TRACE(sameProcess ? "rolled back by the committer" : "rolled back by the next opener");
    Put(folder + "big.dat", original);
    auto big = std::make_unique<TEngineFile>(lists);
    big->SetFileName(folder + "big.dat");
    big->OpenFile();
    journal.Begin(true);
    // Odd blocks first, then all of them again (already kept: nothing more), as a cache hands out
    // changed blocks out of order.
    for (size_t n = 1; n < kBlocks; n += 2)
      journal.Capture(*big, static_cast<int64_t>(n * kBlock), kBlock);
    for (size_t n = 0; n < kBlocks; ++n)
      journal.Capture(*big, static_cast<int64_t>(n * kBlock), kBlock);
    EXPECT_LE(journal.PendingHighWater(), kJournalPieceBytes + 64);
    const auto beforeSync = std::filesystem::file_size(journal.Path());
    EXPECT_GE(beforeSync, original.size() - kJournalPieceBytes) << "written before the sync";
    journal.Sync();
    EXPECT_LT(std::filesystem::file_size(journal.Path()), original.size() + original.size() / 8)
        << "each block journaled once";
    {
      TFileSectionGuard guard(*big);
      big->Seek(0, 0);
      big->Write(rewritten.data(), static_cast<int32_t>(rewritten.size()));
    }
    if (sameProcess) {
      journal.RollBack();
    } else {
      journal.Abandon(); // the committing process is gone
      big.reset();
      RollBackJournalFile(folder, journal.Path());
    }
    big.reset();
    EXPECT_TRUE(Contents(folder + "big.dat") == original);
    EXPECT_FALSE(JournalFileHot(journal.Path()));
    EXPECT_EQ(std::filesystem::file_size(journal.Path()), kKeptJournalBytes);
  }
}

// A big commit's journal is cut back to the length kept for the next commit, not to nothing (the
// next commit would have to grow it again), and a small journal later written over its start
// still undoes only its own writes.
TEST_F(RollbackJournal, ABigFinishedJournalKeepsItsFirstBytesForTheNextCommit) {
  const std::string original(3 * kKeptJournalBytes, 'o'), rewritten(original.size(), 'r');
  for (bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable" : "not durable");
    Put(folder + "a.dat", "AAAAAAAAAA");
    Put(folder + "big.dat", original);
    auto big = std::make_unique<TEngineFile>(lists);
    big->SetFileName(folder + "big.dat");
    big->OpenFile();
    journal.Begin(durable);
    WriteAt(*big, 0, rewritten);
    EXPECT_GT(std::filesystem::file_size(journal.Path()), original.size());
    journal.Finish();
    EXPECT_EQ(std::filesystem::file_size(journal.Path()), kKeptJournalBytes);
    EXPECT_FALSE(JournalFileHot(journal.Path()));
    RollBackJournalFile(folder, journal.Path());
    EXPECT_TRUE(Contents(folder + "big.dat") == rewritten) << "the finished commit stays";

    journal.Begin(durable);
    WriteAt(*a, 0, "q");
    journal.Abandon(); // the committing process is gone
    EXPECT_TRUE(JournalFileHot(journal.Path()));
    EXPECT_EQ(std::filesystem::file_size(journal.Path()), kKeptJournalBytes);
    big.reset();
    RollBackJournalFile(folder, journal.Path());
    EXPECT_EQ(Contents(folder + "a.dat"), "AAAAAAAAAA");
    EXPECT_TRUE(Contents(folder + "big.dat") == rewritten);
    EXPECT_FALSE(JournalFileHot(journal.Path()));
  }
}

TEST_F(RollbackJournal, JournalNamingAFileOutsideItsFolderIsRefused) {
  TRawBytes bytes;
  // Written as journals were before the header named where the records start.
  uint8_t header[journal_format::kHeaderSize];
  journal_format::EncodeHeader(header, 7, 0);
  bytes.insert(bytes.end(), header, header + sizeof header);
  const std::string name = "../a.dat";
  journal_format::AppendRecord(bytes, 7, journal_format::kFileRecord, 1, 0,
                               reinterpret_cast<const uint8_t*>(name.data()),
                               static_cast<uint32_t>(name.size()));
  Put(journal.Path(), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(ErrorOf([&] { RollBackJournalFile(folder, journal.Path()); }), QORVAN_READERR);
  EXPECT_TRUE(JournalFileHot(journal.Path())) << "left for someone to look at";
  EXPECT_EQ(Contents(folder + "a.dat"), "AAAAAAAAAA");
}

} // namespace rollback_journal_test
} // namespace qorvan
