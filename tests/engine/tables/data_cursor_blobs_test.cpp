/*
 * Drives memo fields through a table cursor against real blob, data and index files: storing,
 * shortening, emptying, reusing chains, sharing handles, searching words and filtering. A memo is
 * reached through a record buffer: OpenBlob puts a handle into the buffer's reference, PutBlob and
 * TruncateBlob change the memo behind it, and AppendRecord or ModifyRecord then stores it with the
 * record. Handles stay open after the store, so the tests call FreeAllBlobs where the next read
 * must come from the chain or where open handles are counted. InsertWithMemo and CurrentMemo wrap
 * the writing and the reading path.
 */
#include "engine/os/error_codes.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/text_index_words.h"
#include "tests/engine/tables/record_cursor_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorvan {
namespace data_cursor_blobs_test {

using test::kCodigo;
using test::kObs;
using BlobCursor = test::RecordCursorTest;

std::vector<uint8_t> Bytes(const std::string& text) {
  // Takes the characters alone, with no terminating zero, so "0123456789" makes a memo of exactly
  // 10 bytes.
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Inserts a record whose memo holds `memo`.
void InsertWithMemo(TDataCursor& cursor, const std::string& code, const std::vector<uint8_t>& memo) {
  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.InitRecord(record.data());
  test::RecordCursorTest::PutText(cursor, record.data(), kCodigo, code);
  int32_t size = 0;
  // The open marks this buffer with its handle; PutBlob and AppendRecord are given the same buffer
  // and find the memo through it. The size reported here is not used.
  cursor.OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  cursor.PutBlob(kObs, record.data(), 0, memo.data(), static_cast<int32_t>(memo.size()), false);
  // The handle is left open on purpose: each call adds one to OpenBlobCount until the caller runs
  // FreeAllBlobs.
  cursor.AppendRecord(record.data());
}

// The memo of the current record, read through a handle of its own.
std::vector<uint8_t> CurrentMemo(TDataCursor& cursor) {
  // Works on a copy because OpenBlob overwrites the blob reference in the buffer it is given; the
  // cursor's own record keeps its block number.
  std::vector<uint8_t> record(cursor.CurrentRecord(), cursor.CurrentRecord() + cursor.RecordSize());
  int32_t size = 0;
  cursor.OpenBlob(kObs, record.data(), kBlobReadMode, size);
  // Sized from what the open reported; the vector is cut to what GetBlob really delivered further
  // down. An empty memo gives size 0 and comes back as an empty vector.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  int32_t actual = 0;
  cursor.GetBlob(kObs, record.data(), 0, bytes.data(), size, actual, false);
  // Pairs with the open above, so reading a memo does not leave a handle behind.
  cursor.FreeBlob(kObs, record.data(), false, false);
  bytes.resize(static_cast<size_t>(actual));
  return bytes;
}

// Stores a repetitive memo and a random one, reads both back from the start of the table, then
// shortens the second to 5 bytes and finally to none, checking the chain and the null flag.
TEST_F(BlobCursor, MemosRoundTripCompressedAcrossBlockChainsAndChangeInPlace) {
  auto cursor = Open();
  std::string text;
  // Each turn adds 20 characters, 3000 in all, in only seven different forms, so the text
  // compresses very well.
  for (int i = 0; i < 150; ++i)
    text += "linha " + std::to_string(i % 7) + " do estoque; ";
  InsertWithMemo(*cursor, "A", Bytes(text));
  const int32_t blocksForA = cursor->DataTable()->BlobFile()->IOBlocksUsed();
  // A quarter of the 3000 characters is 750, so with the factor of 46 at most 16 blocks may be in
  // use (16 * 46 = 736).
  EXPECT_LT(blocksForA * 46, static_cast<int32_t>(text.size()) / 4) << "stored compressed";
  std::vector<uint8_t> noise(1000);
  // A linear congruential generator with a fixed start gives the same bytes on every run; the
  // unsigned product wraps, and bits 16 to 23 are kept. From 7 the first byte is 108. Such bytes
  // hardly compress, which forces a long chain.
  uint32_t seed = 7;
  for (uint8_t& b : noise)
    b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  InsertWithMemo(*cursor, "B", noise);
  // Integer division makes the limit 21, so the second memo must have added at least 22 blocks.
  EXPECT_GT(cursor->DataTable()->BlobFile()->IOBlocksUsed() - blocksForA, 1000 / 46) << "a chain of blocks";
  EXPECT_EQ(cursor->OpenBlobCount(), 2) << "the user's handles outlive the writes";
  cursor->FreeAllBlobs(true);
  EXPECT_EQ(cursor->OpenBlobCount(), 0);

  cursor->Refresh();
  cursor->SetToBegin();
  std::vector<uint8_t> record(cursor->RecordSize());
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  EXPECT_EQ(CurrentMemo(*cursor), Bytes(text));
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  EXPECT_EQ(CurrentMemo(*cursor), noise);

  // Change B's memo: keep its first 5 bytes.
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  int32_t size = 0;
  cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  cursor->TruncateBlob(kObs, record.data(), 5, false);
  cursor->ModifyRecord(record.data());
  // Truncating keeps the leading bytes. The check goes through a fresh copy and a new handle, not
  // through the buffer that was just modified.
  EXPECT_EQ(CurrentMemo(*cursor), std::vector<uint8_t>(noise.begin(), noise.begin() + 5));

  // Emptied: the chain stays, its first block says 0 bytes, the field is null.
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  const TFieldDefinition& obs = cursor->GetFieldDefinitionByPos(kObs);
  // Must be read before the open below, which replaces the block number in the buffer with a
  // handle.
  const int32_t first = GetBlobReference(obs, record.data());
  cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  cursor->TruncateBlob(kObs, record.data(), 0, false);
  cursor->ModifyRecord(record.data());
  // An open handle is kept in the record as a negative number, hence the minus sign. The modify
  // has written the change, so the handle, though still open, is no longer dirty.
  EXPECT_FALSE(cursor->FindBlobBuffer(-GetBlobReference(obs, record.data())).IsDirty());
  EXPECT_EQ(GetBlobReference(obs, cursor->CurrentRecord()), first);
  // A null memo can still own a chain: the reference is unchanged while the field counts as null,
  // so neither one can be inferred from the other.
  EXPECT_TRUE(FieldIsNull(obs, cursor->CurrentRecord()));
  EXPECT_TRUE(CurrentMemo(*cursor).empty());
  TBlobFile& file = *cursor->DataTable()->BlobFile();
  TBuffer* block = nullptr;
  // Looks at the first block directly in the blob file, past the cursor. The buffer obtained here
  // has to be handed back with PutBuffer.
  file.GetBuffer(nullptr, 0, first, false, 0, block);
  EXPECT_EQ(static_cast<TBlock*>(block)->TotalLength(), 0);
  file.PutBuffer(block);
  VerifyIndexes(*cursor);
}

// Passes one slot from A to B to C. B arrives without a memo, gets one and is deleted; C is
// deleted without ever having had one, so the delete has to cope with a chain that was merely
// inherited.
TEST_F(BlobCursor, ARecordTakingADeletedRecordsSlotReusesItsChainWithAMemoOrWithout) {
  auto cursor = Open();
  InsertWithMemo(*cursor, "A", Bytes("primeira"));
  cursor->FreeAllBlobs(true);
  std::vector<uint8_t> record(cursor->RecordSize());
  // Leaves the deleted record's bytes in the shared buffer, which is why InitRecord comes before
  // each reuse. A failing ASSERT returns from this lambda only, and the test goes on after it.
  const auto deleteFirst = [&] {
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
    cursor->DeleteRecord(record.data());
  };
  deleteFirst();
  // The next record takes the freed slot and its emptied chain, with no memo of its own.
  cursor->InitRecord(record.data());
  PutText(*cursor, record.data(), kCodigo, "B");
  cursor->AppendRecord(record.data());
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  EXPECT_TRUE(CurrentMemo(*cursor).empty());
  // It is given a memo, then deleted: both open the chain it inherited.
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  int32_t size = 0;
  cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  const std::vector<uint8_t> memo = Bytes("segunda");
  cursor->PutBlob(kObs, record.data(), 0, memo.data(), static_cast<int32_t>(memo.size()), false);
  cursor->ModifyRecord(record.data());
  // With the writing handle gone, the next read has to open the chain again instead of seeing
  // bytes still held in memory.
  cursor->FreeAllBlobs(true);
  EXPECT_EQ(CurrentMemo(*cursor), memo);
  deleteFirst();
  cursor->InitRecord(record.data());
  PutText(*cursor, record.data(), kCodigo, "C");
  cursor->AppendRecord(record.data());
  deleteFirst();
  EXPECT_EQ(cursor->RecordCount(), 0);
  VerifyIndexes(*cursor);
}

// A memo opened for writing but left unchanged keeps what it had, in a new record and in a changed
// one: its handle never reaches the file.
TEST_F(BlobCursor, AMemoOpenedButNotWrittenKeepsItsChain) {
  auto cursor = Open();
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->InitRecord(record.data());
  PutText(*cursor, record.data(), kCodigo, "A");
  int32_t size = 0;
  cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  cursor->AppendRecord(record.data());
  cursor->FreeAllBlobs(true);
  const TFieldDefinition& obs = cursor->GetFieldDefinitionByPos(kObs);
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  // Zero means that no chain was allotted: opening a memo for writing is not enough, something has
  // to be put into it.
  EXPECT_EQ(GetBlobReference(obs, cursor->CurrentRecord()), 0);
  EXPECT_TRUE(CurrentMemo(*cursor).empty());

  InsertWithMemo(*cursor, "B", Bytes("guardada"));
  cursor->FreeAllBlobs(true);
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  // Taken from the cursor's record, which holds the block number, before the edit buffer is given
  // a handle.
  const int32_t chain = GetBlobReference(obs, cursor->CurrentRecord());
  ASSERT_GT(chain, 0);
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  // Only the code changes, so the modify meets an open, unwritten handle and must put the old
  // block number back into the stored record.
  PutText(*cursor, record.data(), kCodigo, "C");
  cursor->ModifyRecord(record.data());
  cursor->FreeAllBlobs(true);
  EXPECT_EQ(GetBlobReference(obs, cursor->CurrentRecord()), chain);
  EXPECT_EQ(CurrentMemo(*cursor), Bytes("guardada"));
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
  cursor->DeleteRecord(record.data());
  EXPECT_EQ(cursor->RecordCount(), 1);
  VerifyIndexes(*cursor);
}

// Checks the limits of handles: two opens on one buffer share a handle and need two frees, reads
// stop at the memo's end, writes through a read-only handle are dropped without an error, and
// unknown or surplus handles are refused.
TEST_F(BlobCursor, HandlesShareCountAndRefuseWhatTheyMay) {
  auto cursor = Open();
  InsertWithMemo(*cursor, "A", Bytes("0123456789"));
  std::vector<uint8_t> record(cursor->CurrentRecord(), cursor->CurrentRecord() + cursor->RecordSize());
  const int32_t block = GetBlobReference(cursor->GetFieldDefinitionByPos(kObs), record.data());
  ASSERT_GT(block, 0);
  int32_t size = 0, again = 0, actual = -1;
  cursor->OpenBlob(kObs, record.data(), kBlobReadMode, size);
  cursor->OpenBlob(kObs, record.data(), kBlobReadMode, again);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(again, 10);
  uint8_t bytes[16] = {};
  // Reading from offset 10 of a 10-byte memo yields 0 bytes and no error; from offset 7, a request
  // for 10 yields the 3 that are left.
  cursor->GetBlob(kObs, record.data(), 10, bytes, 4, actual, false);
  EXPECT_EQ(actual, 0);
  cursor->GetBlob(kObs, record.data(), 7, bytes, 10, actual, false);
  EXPECT_EQ(actual, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "789");
  cursor->PutBlob(kObs, record.data(), 0, reinterpret_cast<const uint8_t*>("xx"), 2, false);
  cursor->GetBlob(kObs, record.data(), 0, bytes, 2, actual, false);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 2), "01") << "read-only handles take no writes";
  cursor->FreeBlob(kObs, record.data(), false, false);
  EXPECT_TRUE(cursor->ValidBlobHandle(kObs, record.data(), false)) << "one user left";
  cursor->FreeBlob(kObs, record.data(), false, false);
  // The last free takes the handle out of the buffer and restores the block number that stood
  // there before the first open.
  EXPECT_EQ(GetBlobReference(cursor->GetFieldDefinitionByPos(kObs), record.data()), block);

  std::vector<uint8_t> fresh(cursor->RecordSize());
  cursor->InitRecord(fresh.data());
  cursor->OpenBlob(kObs, fresh.data(), kBlobReadWriteMode, size);
  // Writing past the end extends the memo: 100 bytes of zeros fill the gap, and 100 + 5 gives the
  // size of 105.
  cursor->PutBlob(kObs, fresh.data(), 100, reinterpret_cast<const uint8_t*>("abcde"), 5, false);
  cursor->GetBlobSize(kObs, fresh.data(), size, false);
  EXPECT_EQ(size, 105);
  std::vector<uint8_t> all(105);
  cursor->GetBlob(kObs, fresh.data(), 0, all.data(), 105, actual, false);
  EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 100), std::vector<uint8_t>(100, 0));
  cursor->FreeAllBlobs(true);

  EXPECT_EQ(test::ErrorOf([&] { cursor->FindBlobBuffer(5); }), QORVAN_INVALIDBLOBHANDLE);
  // A negative reference reads as a handle, and none with this number is open, so the open must
  // fail instead of treating the record as having no memo.
  PutBlobReference(cursor->GetFieldDefinitionByPos(kObs), fresh.data(), -9);
  EXPECT_EQ(test::ErrorOf([&] { cursor->OpenBlob(kObs, fresh.data(), 1, size); }), QORVAN_INVALIDBLOBOFFSET);
  // One buffer more than the cursor accepts, since every open needs a record of its own to get a
  // new handle. The refused open must leave both the count and its record's reference as they
  // were.
  std::vector<std::vector<uint8_t>> records(257, std::vector<uint8_t>(cursor->RecordSize(), 0));
  for (int i = 0; i < 256; ++i)
    cursor->OpenBlob(kObs, records[i].data(), kBlobReadMode, size);
  EXPECT_ANY_THROW(cursor->OpenBlob(kObs, records[256].data(), kBlobReadMode, size));
  EXPECT_EQ(cursor->OpenBlobCount(), 256);
  EXPECT_EQ(GetBlobReference(cursor->GetFieldDefinitionByPos(kObs), records[256].data()), 0);
}

// A record copy taken before another session rewrote the memo must still lead to the new text.
// Both texts are 8 bytes long, so the size would not reveal a mix-up; the bytes and the signature
// do.
TEST_F(BlobCursor, AChainRewrittenByAnotherSessionIsReadFromTheRecordsPresentBlock) {
  auto cursor = Open();
  InsertWithMemo(*cursor, "A", Bytes("old text"));
  cursor->FreeAllBlobs(true);
  const std::vector<uint8_t> stale(cursor->CurrentRecord(), cursor->CurrentRecord() + cursor->RecordSize());

  TDataSession other;
  // Declared after its session, so it is also destroyed before it.
  auto owned = OpenInSession(other);
  TDataCursor& writer = *owned;
  std::vector<uint8_t> record(writer.RecordSize());
  writer.SetToBegin();
  ASSERT_EQ(writer.GetNextRecord(record.data()), 0);
  ASSERT_EQ(writer.GetCurrentRecord(record.data(), true), 0);
  int32_t size = 0;
  writer.OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  writer.TruncateBlob(kObs, record.data(), 0, false);
  writer.PutBlob(kObs, record.data(), 0, reinterpret_cast<const uint8_t*>("new text"), 8, false);
  writer.ModifyRecord(record.data());
  writer.FreeAllBlobs(true);

  // The stale copy names the old signature: once the cursor has seen the change, the open notices and
  // takes the record's present block and signature.
  cursor->Refresh();
  // The open updates the buffer it is given, so it gets a copy; the untouched original is needed
  // for comparing signatures at the end.
  std::vector<uint8_t> copy = stale;
  cursor->OpenBlob(kObs, copy.data(), kBlobReadMode, size);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  int32_t actual = 0;
  cursor->GetBlob(kObs, copy.data(), 0, bytes.data(), size, actual, false);
  EXPECT_EQ(bytes, Bytes("new text"));
  EXPECT_NE(GetBlobSignature(cursor->GetFieldDefinitionByPos(kObs), copy.data()),
            GetBlobSignature(cursor->GetFieldDefinitionByPos(kObs), stale.data()));
  cursor->FreeBlob(kObs, copy.data(), false, false);
  writer.CloseCursor(false);
}

TEST_F(BlobCursor, MemoAndNameWordsAreIndexedAndSearched) {
  auto cursor = Open();
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->InitRecord(record.data());
  PutText(*cursor, record.data(), kCodigo, "A");
  PutText(*cursor, record.data(), test::kNome, "Caneta azul");
  int32_t size = 0;
  const std::string memo = "the quick brown fox";
  cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  cursor->PutBlob(kObs, record.data(), 0, reinterpret_cast<const uint8_t*>(memo.data()),
                  static_cast<int32_t>(memo.size()), false);
  cursor->AppendRecord(record.data());
  const int32_t id = GetRecordID(cursor->CurrentRecord());
  cursor->FreeAllBlobs(true);

  TDataTable& table = *cursor->DataTable();
  // Opens the table's trees directly, so that single keys can be looked up without going through a
  // search.
  TRecordWriter writer(table.DataFile(), IndexFileOf(table), table.BlobFile());
  auto has = [&](uint16_t field, const char* word) {
    // A key joins field, word and record id, so a hit proves that this record has the word in this
    // field. Words are looked up in lower case, as "Caneta" is found under "caneta".
    uint8_t key[kTextIndexKeySize];
    MakeTextIndexKey(field, word, id, test::kEstoqueLocale, key);
    return writer.Tree(kTextIndexPos).IndexKeyExists(key);
  };
  EXPECT_TRUE(has(test::kNome, "caneta"));
  EXPECT_TRUE(has(kObs, "fox"));
  EXPECT_FALSE(has(kObs, "the"));

  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  cursor->TruncateBlob(kObs, record.data(), 0, false);
  // Going from "the quick brown fox" to "slow fox" must drop "quick", add "slow" and keep "fox",
  // which is in both.
  cursor->PutBlob(kObs, record.data(), 0, reinterpret_cast<const uint8_t*>("slow fox"), 8, false);
  cursor->ModifyRecord(record.data());
  EXPECT_FALSE(has(kObs, "quick"));
  EXPECT_TRUE(has(kObs, "slow"));
  EXPECT_TRUE(has(kObs, "fox"));

  // A rebuild adds the words of the stored record again, the memo read from its chain.
  const std::vector<uint8_t> stored(cursor->CurrentRecord(), cursor->CurrentRecord() + cursor->RecordSize());
  EXPECT_TRUE(cursor->VerifyRecordTextIndex(stored.data()));
  // The words are taken out and put back under the table's write lock, as a repair changes them.
  TTextIndexer indexer(writer.Tree(kTextIndexPos), writer.WordRules(), "estoque");
  const int32_t open = cursor->OpenBlobCount();
  {
    TCursorWriteBracket write(*cursor);
    // Removes the words from the tree alone, leaving the record as it is. The texts equal the
    // stored ones, so index and record now disagree and the verification must fail until the words
    // are added back.
    indexer.DeleteWords(kObs, "Obs", id, "slow fox");
    indexer.DeleteWords(test::kNome, "Nome", id, "Caneta azul");
    EXPECT_FALSE(cursor->VerifyRecordTextIndex(stored.data()));
    cursor->AddRecordTextIndexFromFile(stored.data());
    // Written out while the bracket is still in force; it ends with this block, before the checks
    // that follow.
    cursor->FlushBuffers();
  }
  EXPECT_TRUE(has(kObs, "slow"));
  EXPECT_TRUE(cursor->VerifyRecordTextIndex(stored.data()));
  EXPECT_EQ(cursor->OpenBlobCount(), open)
      << "the memo was read through a handle of the engine's, then freed";

  // The words may stand in another order and case than in the text, and "fo*" matches "FOXES" by
  // its beginning.
  EXPECT_TRUE(cursor->TextSearch(kObs, "Obs", "fo* slow", "Slow FOXES"));
  EXPECT_EQ(cursor->TextOccurs(kObs, "Obs", "fox", "Fox fox FOX"), 3);

  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
  cursor->DeleteRecord(record.data());
  EXPECT_FALSE(has(kObs, "fox"));
  EXPECT_FALSE(has(test::kNome, "caneta"));
}

} // namespace data_cursor_blobs_test
} // namespace qorvan

namespace qorvan {
namespace data_cursor_blobs_test {

// The word sought in B comes after 3000 other characters, so a filter that read just the start of
// a memo would miss it. C has a memo without the word and D has none; neither may pass.
TEST_F(BlobCursor, FiltersReadMemosWhole) {
  auto cursor = Open();
  std::string longText(3000, 'x');
  InsertWithMemo(*cursor, "A", Bytes("um prego torto"));
  InsertWithMemo(*cursor, "B", Bytes(longText + " prego"));
  InsertWithMemo(*cursor, "C", Bytes("parafuso"));
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->InitRecord(record.data());
  test::RecordCursorTest::PutText(*cursor, record.data(), kCodigo, "D");
  cursor->AppendRecord(record.data());          // no memo at all
  const int32_t open = cursor->OpenBlobCount(); // the inserts' own handles
  const int32_t handle =
      cursor->AddFilter(nullptr, "Obs LIKE '%prego%'", nullptr, true, {}, {.CalculateCosts = true});
  cursor->ActivateFilter(handle);
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(cursor->OpenBlobCount(), open) << "every handle the filter opened is gone";
}

} // namespace data_cursor_blobs_test
} // namespace qorvan
