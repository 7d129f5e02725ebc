/*
 * Drives cursors over a small stock table and checks where they stand, what they show and what
 * they count. Rows are written through StockWriter or by a child process, not by the cursor's own
 * record calls, so a cursor has to learn of them through change detection, a refresh or a direct
 * update of its counts. Forward and Backward turn a walk into a list of codes, compared after
 * changes made through the same cursor, another cursor, another session or another process. These
 * walks move the cursor, so tests that need a position set it again afterwards.
 */
#include "engine/tables/data_cursor.h"

#include "engine/tables/data_cursor_bracket.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/locale_compare.h"
#include "tests/engine/tables/data_cursor_fixture.h"
#include "tests/engine/tables/stock_table_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace qorvan {
namespace data_cursor_test {

using test::ErrorOf;
using test::StockRow;
using test::StockWriter;

// Adds the walking and filling helpers to the stock table fixture, which supplies the folder, the
// session, the directory and Open.
class Cursor : public test::StockTableTest {
protected:
  // Decodes a record with the field layout of the cursor's own data file, so the cursor must be
  // open and the bytes must be one of its records.
  static StockRow Row(const TDataCursor& cursor, const uint8_t* record) {
    return StockWriter::Get(cursor.DataTable()->DataFile(), record);
  }
  // Walks from the first record and leaves the cursor past the last one. The loop ends at any
  // result other than 0, so an error part of the way shows up as a list that is too short.
  static std::vector<int32_t> Forward(TDataCursor& cursor) {
    std::vector<int32_t> codes;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
      codes.push_back(Row(cursor, record.data()).code);
    return codes;
  }
  // Puts each code in front of those already read, so the list comes out in forward order and can
  // be compared with the same expected values as Forward.
  static std::vector<int32_t> Backward(TDataCursor& cursor) {
    std::vector<int32_t> codes;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToEnd();
    while (cursor.GetPriorRecord(record.data()) == 0)
      codes.insert(codes.begin(), Row(cursor, record.data()).code);
    return codes;
  }
  // Appends codes from..to (names "N<code>", quantity code * 10) through the cursor's table.
  static void Fill(TDataCursor& cursor, int32_t from, int32_t to) {
    // The rows bypass the cursor, so its position does not move and its counts may lag until its
    // next operation. When from is above to, nothing is written.
    StockWriter writer(*cursor.DataTable());
    for (int32_t code = from; code <= to; ++code)
      writer.Append({code, "N" + std::to_string(code), code * 10});
  }
  // Both ends are included, and the list is empty when from is above to.
  static std::vector<int32_t> Codes(int32_t from, int32_t to) {
    std::vector<int32_t> codes;
    for (int32_t code = from; code <= to; ++code)
      codes.push_back(code);
    return codes;
  }
};

TEST_F(Cursor, EmptyTableHasNoRecordAtEitherEndInEveryOrder) {
  auto cursor = Open();
  // Filled with a value other than 0, so that the clearing at the end can be told from a buffer
  // nobody touched.
  std::vector<uint8_t> record(cursor->RecordSize(), 0xAA);
  // The primary index, the index by name and the physical order each reach the empty table by
  // their own path.
  for (uint8_t pos : {kPrimaryIndexPos, uint8_t(1), kPhysicalOrderPos}) {
    cursor->SetIndexPos(pos);
    cursor->SetToBegin();
    EXPECT_TRUE(cursor->IsBOF() && cursor->IsEOF());
    EXPECT_EQ(cursor->GetNextRecord(record.data()), QORVAN_EOF);
    EXPECT_EQ(record, std::vector<uint8_t>(record.size(), 0)) << "the buffer is cleared at the end";
    cursor->SetToEnd();
    // A null buffer moves the cursor without handing out the record; the walks below use this to
    // step.
    EXPECT_EQ(cursor->GetPriorRecord(nullptr), QORVAN_BOF);
    EXPECT_EQ(cursor->RecordCount(), 0);
    EXPECT_EQ(cursor->RecordNumber(), 0);
    EXPECT_EQ(cursor->PhysicalRecordNumber(), 0);
    EXPECT_FALSE(cursor->SetToRecordNumber(1));
  }
}

TEST_F(Cursor, FullTableWalksBothWaysInIndexAndPhysicalOrder) {
  auto cursor = Open();
  StockWriter writer(*cursor->DataTable());
  // Codes in scrambled order, so that physical order differs from key order.
  std::vector<int32_t> physical;
  for (int32_t i = 0; i < 70; ++i) {
    // 29 and 70 share no factor, so each code from 1 to 70 comes up once: i = 0, 1, 2, 3 give 1,
    // 30, 59, 18.
    const int32_t code = (i * 29) % 70 + 1;
    physical.push_back(code);
    writer.Append({code, "N", code});
  }
  // The rows were written behind the cursor, and this operation lets it notice them before it is
  // asked for its count.
  cursor->SetToBegin();
  EXPECT_EQ(cursor->RecordCount(), 70);
  EXPECT_EQ(Forward(*cursor), Codes(1, 70));
  EXPECT_EQ(Backward(*cursor), Codes(1, 70));

  // Record numbers are ranks in the index; past the end the last record stays current.
  std::vector<uint8_t> record(cursor->RecordSize());
  // The walks above left the cursor at an end, so the ranks are counted from a fresh start.
  cursor->SetToBegin();
  for (int32_t n = 1; n <= 70; ++n) {
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    ASSERT_EQ(cursor->RecordNumber(), n);
  }
  EXPECT_EQ(cursor->GetNextRecord(record.data()), QORVAN_EOF);
  EXPECT_EQ(Row(*cursor, cursor->CurrentRecord()).code, 70);
  EXPECT_EQ(cursor->GetPriorRecord(record.data()), 0) << "from the end, prior is the last record";
  EXPECT_EQ(Row(*cursor, record.data()).code, 70);
  EXPECT_EQ(cursor->GetPriorRecord(record.data()), 0);
  EXPECT_EQ(Row(*cursor, record.data()).code, 69);

  // Physical order is the order of writing, 1, 30, 59, 18 and so on, which the list kept while
  // filling reproduces.
  cursor->SetIndexPos(kPhysicalOrderPos);
  EXPECT_EQ(Forward(*cursor), physical);
  EXPECT_EQ(Backward(*cursor), physical);
  EXPECT_EQ(cursor->RecordCount(), 70);
  EXPECT_EQ(cursor->RecordNumber(), 0) << "no record numbers in physical order";
  // Four bytes are the size of a record number.
  EXPECT_EQ(cursor->BookmarkSize(), 4);
}

TEST_F(Cursor, SecondaryIndexOrdersTextByTheTableLocaleAndEqualValuesByRecordID) {
  auto cursor = Open();
  StockWriter writer(*cursor->DataTable());
  // Records 1 and 4 hold the same name, so their order in the walk shows the tie broken by record
  // ID. The second name starts with an accented capital written as a single byte.
  const std::vector<StockRow> rows{{1, "banana", 0}, {2, "\xc1gua", 0}, {3, "Abacaxi", 0},
                                   {4, "banana", 0}, {5, "caju", 0},    {6, "agua", 0}};
  for (const StockRow& row : rows)
    writer.Append(row);
  cursor->SetIndexName("BYNAME");
  EXPECT_EQ(cursor->IndexPos(), 1);
  EXPECT_EQ(cursor->IndexName(), "ByName");
  // Byte order would put "Abacaxi" before "agua" and "Água" after "caju".
  EXPECT_EQ(Forward(*cursor), (std::vector<int32_t>{3, 6, 2, 1, 4, 5}));
  // The range has no bounds and serves as a marker: a real change of index drops it, so finding it
  // still in effect proves that naming the current index did nothing.
  cursor->ActivateRange();
  cursor->SetIndexName("byname");
  EXPECT_TRUE(cursor->RangeInEffect()) << "the current name in other letters changes nothing";
  EXPECT_EQ(ErrorOf([&] { cursor->SetIndexName("ByCode"); }), QORVAN_INVALIDINDEXNAME);
  EXPECT_EQ(cursor->IndexPos(), 1) << "a refused name leaves the index";
  cursor->SetIndexName("");
  EXPECT_EQ(cursor->IndexPos(), kPrimaryIndexPos);
}

TEST_F(Cursor, ChangingTheIndexKeepsTheCurrentRecord) {
  auto cursor = Open();
  StockWriter writer(*cursor->DataTable());
  // The first letter runs backwards through the alphabet as the codes rise: 1 gives y1, 2 gives
  // x2, and 26 starts again at z26. Name order therefore differs from code order, and keeping the
  // position takes a real search in the new index.
  for (int32_t code = 1; code <= 30; ++code)
    writer.Append({code, std::string(1, char('z' - code % 26)) + std::to_string(code), 0});
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->SetToBegin();
  // Twelve steps from the start reach code 12, which was also the twelfth record written, so one
  // number checks both the code and the physical position.
  for (int i = 0; i < 12; ++i)
    cursor->GetNextRecord(record.data());
  ASSERT_EQ(Row(*cursor, cursor->CurrentRecord()).code, 12);
  // Each switch starts from the order the one before it left, so the record is carried from the
  // primary index to the names, to physical order and back.
  for (uint8_t pos : {uint8_t(1), kPhysicalOrderPos, kPrimaryIndexPos}) {
    cursor->SetIndexPos(pos);
    EXPECT_EQ(Row(*cursor, cursor->CurrentRecord()).code, 12) << int(pos);
    EXPECT_EQ(cursor->PhysicalRecordNumber(), 12) << int(pos);
  }
}

TEST_F(Cursor, RangesCountFromTheTreeAndRecordNumbersCountFromTheRangeStart) {
  auto cursor = Open();
  Fill(*cursor, 1, 80);
  // Builds a key by the index's own routine from a record that holds just the code, the one field
  // of the primary key. KeySize follows the active index, so the lambda is meant for the primary
  // index.
  auto key = [&](int32_t code) {
    std::vector<uint8_t> record(cursor->RecordSize()), k(cursor->KeySize());
    StockWriter::Put(cursor->DataTable()->DataFile(), record.data(), {code, "", 0});
    cursor->Keys()->GetKeyValues(record.data(), k.data());
    return k;
  };
  cursor->SetBeginKey(key(21).data());
  cursor->SetEndKey(key(60).data());
  cursor->ActivateRange();
  // The bounds alone do not give a count; this works out the ranks of both ends, and 60 - 21 + 1
  // makes the 40 records expected below.
  cursor->CalcRangeSequenceNumbers();
  EXPECT_EQ(cursor->RecordCount(), 40);
  EXPECT_EQ(Forward(*cursor), Codes(21, 60));
  EXPECT_EQ(Backward(*cursor), Codes(21, 60));
  // Number 7 counted from the range start is code 21 + 7 - 1 = 27.
  EXPECT_TRUE(cursor->SetToRecordNumber(7));
  EXPECT_EQ(Row(*cursor, cursor->CurrentRecord()).code, 27);
  // One past the 40 records of the range: the cursor finds nothing and stands at the end.
  EXPECT_FALSE(cursor->SetToRecordNumber(41));
  EXPECT_TRUE(cursor->IsEOF());

  // Plain subtraction would give 20 - 61 + 1 = -40 here; the count has to come out as 0 and the
  // walk has to end at once.
  cursor->SetBeginKey(key(61).data());
  cursor->SetEndKey(key(20).data());
  cursor->CalcRangeSequenceNumbers();
  EXPECT_EQ(cursor->RecordCount(), 0) << "begin above end";
  EXPECT_EQ(cursor->GetNextRecord(nullptr), QORVAN_EOF);
  cursor->SetIndexPos(1);
  EXPECT_FALSE(cursor->RangeInEffect()) << "a change of index drops the range";
  EXPECT_EQ(cursor->RecordCount(), 80);
}

TEST_F(Cursor, BookmarksReturnToTheirRecordOrToTheNextOne) {
  auto cursor = Open();
  Fill(*cursor, 1, 40);
  for (uint8_t pos : {kPrimaryIndexPos, kPhysicalOrderPos}) {
    cursor->SetIndexPos(pos);
    // Physical order has no record numbers, so the call may fail there and only the index has to
    // succeed.
    ASSERT_TRUE(cursor->SetToRecordNumber(1) || pos == kPhysicalOrderPos);
    cursor->SetToBegin();
    // The codes were written in ascending order, so the seventeenth record has code 17 in both
    // orders.
    for (int i = 0; i < 17; ++i)
      cursor->GetNextRecord(nullptr);
    // The size depends on the active order, so the buffer is made after the switch and a bookmark
    // of one order does not serve the other.
    std::vector<uint8_t> mark(cursor->BookmarkSize());
    cursor->GetBookmark(mark.data());
    cursor->SetToEnd();
    EXPECT_TRUE(cursor->SetToBookmark(mark.data(), false));
    EXPECT_EQ(Row(*cursor, cursor->CurrentRecord()).code, 17);
    std::vector<uint8_t> other(cursor->BookmarkSize());
    // One record further on, so the first bookmark must compare as lower.
    cursor->GetNextRecord(nullptr);
    cursor->GetBookmark(other.data());
    EXPECT_EQ(cursor->CompareBookmarks(mark.data(), other.data()), -1);
  }
  // The record of a bookmark deleted: not found, the cursor on the next visible record.
  cursor->SetIndexPos(kPrimaryIndexPos);
  cursor->SetToBegin();
  for (int i = 0; i < 17; ++i)
    cursor->GetNextRecord(nullptr);
  std::vector<uint8_t> mark(cursor->BookmarkSize());
  cursor->GetBookmark(mark.data());
  // Delete takes a physical record number, and it works behind the cursor, which still stands on
  // the record.
  StockWriter(*cursor->DataTable()).Delete(cursor->PhysicalRecordNumber());
  EXPECT_FALSE(cursor->SetToBookmark(mark.data(), false));
  EXPECT_EQ(Row(*cursor, cursor->CurrentRecord()).code, 18);
  EXPECT_EQ(cursor->RecordCount(), 39);
}

TEST_F(Cursor, NamesFieldsAndModes) {
  // Built by hand instead of through Open, so the properties can be read while the table is still
  // closed.
  TDataCursor cursor(*directory);
  cursor.SetTableName("stock");
  EXPECT_EQ(cursor.LocaleID(), test::kStockLocale) << "read from the closed table's header";
  EXPECT_EQ(cursor.IndexPageSize(), 1024);
  EXPECT_EQ(cursor.VersionNum(), "4.00");
  // The folder and the extension are cut off; the letter case of the name is kept.
  cursor.SetTableName("/some/where/STOCK.DAT");
  EXPECT_EQ(cursor.TableName(), "STOCK");
  // A name of 70 characters is cut to 60. No table has that name, so the opening below fails.
  cursor.SetTableName(std::string(70, 'x'));
  EXPECT_EQ(cursor.TableName(), std::string(60, 'x'));
  EXPECT_NE(ErrorOf([&] { cursor.OpenCursor(); }), 0);
  EXPECT_FALSE(cursor.IsOpen()) << "a failed open leaves the cursor closed";
  cursor.SetTableName("stock.dat");
  // The name works with its extension too, and the cursor opens normally after the failed attempt.
  cursor.OpenCursor();
  EXPECT_EQ(ErrorOf([&] { cursor.SetTableName("other"); }), QORVAN_TABLEOPEN);
  EXPECT_EQ(cursor.FieldCount(), 3);
  EXPECT_EQ(cursor.GetFieldDefinitionByName("qtde").FieldNum, 3);
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(1).FieldOrigin, "stock.Code");
  EXPECT_EQ(ErrorOf([&] { cursor.GetFieldDefinitionByPos(4); }), QORVAN_OUTOFRANGE);
  EXPECT_EQ(ErrorOf([&] { cursor.GetFieldDefinitionByName("Preco"); }), QORVAN_OUTOFRANGE);
  EXPECT_EQ(cursor.IndexPageBufferSize(), 1024 - 13);
  EXPECT_EQ(cursor.LocaleID(), test::kStockLocale);

  // Callbacks belong to one opening.
  int logged = 0;
  cursor.SetLogCallback(nullptr, [&](TClientData*, const std::string&) { ++logged; });
  cursor.DoLog("one");
  // Closing drops the callback, so the second message is logged to nobody and the counter stays at
  // 1.
  cursor.CloseCursor(false);
  cursor.OpenCursor();
  cursor.DoLog("two");
  EXPECT_EQ(logged, 1);
  cursor.CloseCursor(false);

  // Opened for repair: no index, no position, and a refresh finds nothing to stand on.
  cursor.SetRepairing(true);
  cursor.OpenCursor();
  EXPECT_EQ(cursor.IndexPos(), kNoIndexPos);
  // Rows now exist, so the missing position after the refresh comes from having no index and not
  // from an empty table.
  Fill(cursor, 1, 2);
  cursor.ForceRefresh();
  EXPECT_TRUE(cursor.IsBOF() && cursor.IsEOF());
  cursor.CloseCursor(false);
  // Both modes are changed while the cursor is closed and show their effect at the next opening.
  cursor.SetRepairing(false);

  cursor.SetSourceTable(true);
  cursor.OpenCursor();
  EXPECT_TRUE(cursor.IsPhysicalNavigation()) << "a source table starts in physical order";
  EXPECT_EQ(cursor.BookmarkSize(), 4);
}

TEST_F(Cursor, ExclusiveCursorsTakeNoLocksAndSharedOnesReportBadUnlocks) {
  auto shared = Open();
  Fill(*shared, 1, 3);
  shared->SetToBegin();
  shared->GetNextRecord(nullptr);
  // Zero stands for the record the cursor is on, which the unlock below then has to name by its
  // physical number.
  shared->LockRecord(0);
  EXPECT_TRUE(shared->RecordIsLocked());
  shared->UnlockRecord(shared->PhysicalRecordNumber());
  // Record 2 was never locked.
  EXPECT_EQ(ErrorOf([&] { shared->UnlockRecord(2); }), QORVAN_UNLOCKFAILED);
  // The shared cursor has to be gone before the table can be opened exclusively.
  shared.reset();

  TDataCursor exclusive(*directory);
  exclusive.SetTableName("stock");
  exclusive.SetExclusive(true);
  exclusive.OpenCursor();
  // The lock calls are accepted on an exclusive cursor, but none is recorded, since nobody else
  // can have the table open.
  exclusive.LockTable();
  EXPECT_FALSE(exclusive.TableIsLocked());
  exclusive.SetToBegin();
  exclusive.GetNextRecord(nullptr);
  exclusive.LockRecord(0);
  EXPECT_FALSE(exclusive.RecordIsLocked());
  EXPECT_TRUE(exclusive.LockSemaphore(5)) << "semaphores work for exclusive cursors too";
}

TEST_F(Cursor, TwoCursorsOfOneDirectorySeeEachOthersChanges) {
  // Both cursors come from the same directory, so changes made through one reach the other without
  // a refresh.
  auto writerCursor = Open();
  auto reader = Open();
  Fill(*writerCursor, 1, 5);
  reader->SetToBegin();
  EXPECT_EQ(reader->RecordCount(), 5);
  std::vector<uint8_t> record(reader->RecordSize());
  for (int i = 0; i < 3; ++i)
    reader->GetNextRecord(record.data());
  ASSERT_EQ(Row(*reader, record.data()).code, 3);
  // A record before the reader's position and one after it.
  StockWriter writer(*writerCursor->DataTable());
  // Code 0 sorts in front and moves code 4 from rank 4 to rank 5; code 9 sorts behind and raises
  // only the count, from 5 to 7.
  writer.Append({0, "zero", 0});
  writer.Append({9, "nine", 0});
  ASSERT_EQ(reader->GetNextRecord(record.data()), 0);
  EXPECT_EQ(Row(*reader, record.data()).code, 4) << "the reader keeps its place";
  EXPECT_EQ(reader->RecordNumber(), 5) << "and counts the record put before it";
  EXPECT_EQ(reader->RecordCount(), 7);
  EXPECT_EQ(Forward(*reader), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 9}));

  // Without its own change detection a cursor keeps its counts until it refreshes.
  auto lazy = Open();
  lazy->SetNoCursorChangeDetection(true);
  writer.Append({10, "ten", 0});
  lazy->SetToBegin();
  EXPECT_EQ(lazy->RecordCount(), 7);
  lazy->Refresh();
  EXPECT_EQ(lazy->RecordCount(), 8);
  EXPECT_EQ(reader->RecordCount(), 7) << "counts move at the next operation";
  reader->SetToBegin();
  EXPECT_EQ(reader->RecordCount(), 8);
  // In physical order a record deleted behind its back is passed over and leaves the count.
  lazy->SetIndexPos(kPhysicalOrderPos);
  // Record 2 holds code 2. The cursor still counts it until its own walk finds the record gone,
  // which takes the count from 8 to 7.
  writer.Delete(2);
  EXPECT_EQ(lazy->RecordCount(), 8);
  EXPECT_EQ(Forward(*lazy), (std::vector<int32_t>{1, 3, 4, 5, 0, 9, 10}));
  EXPECT_EQ(lazy->RecordCount(), 7);
}

TEST_F(Cursor, CursorsOfTwoSessionsSeeChangesAtARefreshOrUnderStrictDetection) {
  TDataSession other;
  test::UseShortSessionWaits(other);
  // A second session opens the same folder through a directory object of its own, so the two
  // cursors do not share their view of the table.
  TDataDirectory* otherDirectory = other.OpenDataDirectory("db", Folder());
  auto mine = Open();
  auto theirs = Open(otherDirectory);
  Fill(*theirs, 1, 4);
  EXPECT_EQ(theirs->RecordCount(), 0) << "the writer's own cursor refreshes at its next operation";
  // Without strict detection this call is what makes the other session's rows visible.
  mine->Refresh();
  EXPECT_EQ(mine->RecordCount(), 4);
  EXPECT_EQ(Forward(*mine), Codes(1, 4));

  // From here on no Refresh is needed: each walk has to find the changes by itself.
  session.SetStrictChangeDetection(true);
  Fill(*theirs, 5, 6);
  EXPECT_EQ(Forward(*mine), Codes(1, 6)) << "the read lock finds the new header";
  StockWriter(*theirs->DataTable()).Delete(2);
  EXPECT_EQ(Forward(*mine), (std::vector<int32_t>{1, 3, 4, 5, 6}));
  EXPECT_EQ(mine->RecordCount(), 5);
}

TEST_F(Cursor, ARunOfReadsKeepsTheReadLockForItsLengthAndSeesCommitsMadeWhileItWasBack) {
  TDataSession other;
  test::UseShortSessionWaits(other);
  TDataDirectory* otherDirectory = other.OpenDataDirectory("db", Folder());
  // The run belongs to this session; the other session's writer tests whether the lock is held,
  // since its append is refused for as long as it is.
  auto mine = Open();
  auto theirs = Open(otherDirectory);
  Fill(*theirs, 1, 4);
  session.SetStrictChangeDetection(true);
  StockWriter writer(*theirs->DataTable());
  std::vector<uint8_t> record(mine->RecordSize());
  {
    // The run keeps the lock for three operations. SetToBegin is the first and the two reads are
    // the second and third, so the append is refused twice and then gets in.
    TReadLockRun run(*mine, 3);
    mine->SetToBegin();
    // The lock stays after the run's first operation.
    EXPECT_EQ(ErrorOf([&] { writer.Append({5, "five", 0}); }), QORVAN_WRITELOCK);
    ASSERT_EQ(mine->GetNextRecord(record.data()), 0);
    EXPECT_EQ(ErrorOf([&] { writer.Append({5, "five", 0}); }), QORVAN_WRITELOCK);
    ASSERT_EQ(mine->GetNextRecord(record.data()), 0);
    EXPECT_EQ(Row(*mine, record.data()).code, 2);
    // The third operation gave it back: a writer gets in, and the run's next reads see its commit.
    writer.Append({5, "five", 0});
    // This walk makes seven operations: the start, five reads and the read that finds the end. Two
    // groups of three are given back and the seventh opens a new group, which is why the next
    // append is refused.
    EXPECT_EQ(Forward(*mine), Codes(1, 5));
    EXPECT_EQ(ErrorOf([&] { writer.Append({6, "six", 0}); }), QORVAN_WRITELOCK);
    // Gives the lock back early, without waiting for the group to be complete.
    run.GiveBack();
    writer.Append({6, "six", 0});
    EXPECT_EQ(Forward(*mine), Codes(1, 6));
  }
  // The run's end gives back what its last operations kept.
  writer.Append({7, "seven", 0});
  EXPECT_EQ(Forward(*mine), Codes(1, 7));
}

TEST_F(Cursor, ARunGivesBackItsReadLockBeforeTheSessionWaitsForAnotherTablesLock) {
  // A second table; the other session writes both.
  test::TempDir secondFolder;
  test::CreateCursorStockTable(secondFolder.Path().string());
  // The directory is opened with a path that ends in a slash.
  const std::string second = secondFolder.Path().string() + "/";
  TDataSession other;
  test::UseShortSessionWaits(other);
  auto theirs = Open(other.OpenDataDirectory("db", Folder()));
  auto theirsSecond = Open(other.OpenDataDirectory("db2", second));
  Fill(*theirs, 1, 3);
  Fill(*theirsSecond, 1, 3);
  session.SetStrictChangeDetection(true);
  auto mine = Open();
  auto mineSecond = Open(session.OpenDataDirectory("db2", second));
  StockWriter writer(*theirs->DataTable());
  // A length of 100 is far more than the operations made here, so the lock is not given back by
  // count and its release has to come from the wait for the second table. The runs are declared
  // after their cursors and so end before them.
  TReadLockRun run(*mine, 100);
  TReadLockRun secondRun(*mineSecond, 100);
  mine->SetToBegin();
  ASSERT_EQ(ErrorOf([&] { writer.Append({4, "four", 0}); }), QORVAN_WRITELOCK) << "the run keeps its lock";
  // The other session holds the second table, as a commit does while it asks for the first: the
  // reader waits for the second without keeping the first from the writer.
  theirsSecond->DataTable()->WriteLockTable();
  // The second table stays locked by the other session, so this wait can only end in an error.
  // Meanwhile the lock on the first table has been given back, as the append below shows.
  EXPECT_EQ(ErrorOf([&] { mineSecond->SetToBegin(); }), QORVAN_READLOCK);
  writer.Append({4, "four", 0});
  // Released before the walks, since the second one reads this table.
  theirsSecond->DataTable()->WriteUnlockTable();
  EXPECT_EQ(Forward(*mine), Codes(1, 4));
  EXPECT_EQ(Forward(*mineSecond), Codes(1, 3));
}

TEST_F(Cursor, CursorsOfTwoProcessesSeeEachOthersChanges) {
  // A real second process shares nothing in memory with this one, so what it learns can come only
  // from the files and the locks on them.
  test::ChildProcess child;
  ASSERT_EQ(child.Call("cursor_open " + Folder()), "ok");
  auto cursor = Open();
  // The codes become records 1, 2 and 3 in the order given, while the cursor lists them by key.
  ASSERT_EQ(child.Call("cursor_append 30 10 20"), "ok");
  cursor->Refresh();
  EXPECT_EQ(cursor->RecordCount(), 3);
  EXPECT_EQ(Forward(*cursor), (std::vector<int32_t>{10, 20, 30}));
  StockWriter writer(*cursor->DataTable());
  writer.Append({15, "mine", 0});
  writer.Delete(1); // the child's 30
  // The answer gives the count first and then the codes in key order.
  EXPECT_EQ(child.Call("cursor_codes"), "ok 3 10 15 20");
}

// A count reads the tree as the last writer left it: another process's appends and a delete between
// two counts of the same ranges (bounds in one leaf, across leaves, past both ends) move the counts
// after a refresh.
TEST_F(Cursor, RangeCountsFollowTheChangesAnotherProcessMakesToTheTree) {
  test::ChildProcess child;
  ASSERT_EQ(child.Call("cursor_open " + Folder()), "ok");
  auto cursor = Open();
  StockWriter writer(*cursor->DataTable());
  // The even codes from 2 to 1200 make 600 records, so record number n holds code 2n.
  for (int32_t code = 2; code <= 1200; code += 2)
    writer.Append({code, "N", 0});
  std::vector<uint8_t> low(cursor->RecordSize()), high(cursor->RecordSize());
  // Sets the range from two records of which just the code counts, with both ends included, and
  // returns the count. Neither bound has to exist as a key: 11 to 19 holds 12, 14, 16 and 18.
  auto count = [&](int32_t from, int32_t to) {
    StockWriter::Put(cursor->DataTable()->DataFile(), low.data(), {from, "", 0});
    StockWriter::Put(cursor->DataTable()->DataFile(), high.data(), {to, "", 0});
    cursor->SetRange(false, low.data(), 1, high.data(), 1);
    return cursor->RecordCount();
  };
  EXPECT_EQ(count(11, 19), 4);
  // (1100 - 100) / 2 + 1 = 501.
  EXPECT_EQ(count(100, 1100), 501);
  EXPECT_EQ(count(-5, 1300), 600);
  ASSERT_EQ(child.Call("cursor_append 13 15 501 503 1101"), "ok");
  // Record 30 lies outside the first two ranges, so only the widest one loses it.
  ASSERT_EQ(child.Call("cursor_delete 30"), "ok"); // code 60
  cursor->Refresh();
  // 13 and 15 are new in this range. The middle one gains 501 and 503, since 1101 lies just above
  // it, and the widest one gains five and loses one: 600 + 5 - 1 = 604.
  EXPECT_EQ(count(11, 19), 6);
  EXPECT_EQ(count(100, 1100), 503);
  EXPECT_EQ(count(-5, 1300), 604);
}

// Writers append outside transactions (the root page splits and moves) while readers open cursors
// over and over: no reader takes a page read before a writer's change for the root after it (8965),
// and no append is lost.
TEST_F(Cursor, CursorsOpenedWhileOtherProcessesWriteNeverFindAFalseCorruption) {
  constexpr int kWriters = 8, kReaders = 3, kAppends = 40, kOpens = 40;
  // Every child has the table open before any thread starts, so the writers and readers overlap
  // instead of starting one by one.
  std::vector<std::unique_ptr<test::ChildProcess>> children(kWriters + kReaders);
  for (auto& child : children) {
    child = std::make_unique<test::ChildProcess>();
    ASSERT_EQ(child->Call("cursor_open " + Folder()), "ok");
  }
  // Sized once before the threads start: each thread writes its own element, and nothing may move
  // the vector while they run.
  std::vector<std::string> answers(children.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < children.size(); ++i) {
    // Each writer gets a block of codes of its own: writer 0 appends 1 to 40 and writer 7 appends
    // 281 to 320, so a lost or repeated append can be seen in the final walk.
    const std::string command = i < kWriters ? "cursor_append_range " + std::to_string(1 + i * kAppends) +
                                                   " " + std::to_string(kAppends)
                                             : "cursor_reopen " + Folder() + " " + std::to_string(kOpens);
    // The index and the command are captured by value, because both change or end with the loop
    // pass while the thread is still running.
    threads.emplace_back(
        [&, i, command] { answers[i] = children[i]->Call(command, std::chrono::seconds(120)); });
  }
  // The answers may be read only after all threads have finished.
  for (auto& thread : threads)
    thread.join();
  for (size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i], "ok") << (i < kWriters ? "writer " : "reader ") << i;
  auto cursor = Open();
  // 8 writers with 40 appends each give the codes 1 to 320, each exactly once.
  std::vector<int32_t> expected(kWriters * kAppends);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(Forward(*cursor), expected);
}

TEST_F(Cursor, KeyPartsAndLocaleCharactersForTheOptimiser) {
  auto cursor = Open();
  struct Case {
    uint8_t index;
    int position;
    uint8_t type;
  };
  // Primary: Code (not-null byte + 4). ByName: Name (1 + 21), then the record ID (no key field).
  const Case cases[] = {{0, 0, dtInteger},   {0, 4, dtInteger}, {0, 5, 0},       {1, 0, dtString},
                        {1, 21, dtString},   {1, 22, 0},        {31, 2, dtWord}, {31, 3, dtString},
                        {31, 64, dtInteger}, {31, 68, 0}};
  for (const Case& c : cases) {
    // Selects the index without positioning the cursor, which is enough here because only the key
    // layout is asked for.
    cursor->SwitchIndexNoRefresh(c.index);
    EXPECT_EQ(cursor->GetKeyDataType(c.position), c.type) << int(c.index) << "@" << c.position;
    EXPECT_FALSE(cursor->GetKeyDescending(c.position));
  }
  const uint32_t locale = cursor->LocaleID();
  const TLocaleCharMap& map = cursor->CharMap();
  // The map runs from the lowest to the highest character of the locale, so its two ends have no
  // neighbour on one side.
  EXPECT_FALSE(cursor->IsAboveFirstChar(static_cast<char>(map.front())));
  EXPECT_FALSE(cursor->IsBelowLastChar(static_cast<char>(map.back())));
  for (char c : {'b', 'e', 'M', '5', '\xe9'}) {
    ASSERT_TRUE(cursor->IsAboveFirstChar(c) && cursor->IsBelowLastChar(c)) << c;
    EXPECT_EQ(map[cursor->LocaleCharIndex(c)], static_cast<uint8_t>(c));
    // The comparison is strict: a neighbour that the locale treats as equal would not do, so the
    // step has to pass over such characters.
    EXPECT_LT(CompareLocaleChar(locale, cursor->PriorLocaleChar(c), c), 0) << c;
    EXPECT_GT(CompareLocaleChar(locale, cursor->NextLocaleChar(c), c), 0) << c;
  }
}

TEST_F(Cursor, TextIndexParametersAreReadOnceAndWrittenAtClose) {
  auto cursor = Open();
  // With no word list and empty sets the result is the defaults, which the new table has to
  // report.
  const TTextIndexParams defaults = ResolveTextIndexParams(nullptr, TCharSet(), TCharSet());
  EXPECT_EQ(cursor->TextStopWords(), defaults.StopWords);
  EXPECT_TRUE(cursor->TextSpaceChars() == defaults.SpaceChars);
  const std::vector<std::string> words{"de", "para", std::string(30, 'x')};
  TCharSet space, include;
  space.Include(' ');
  include.Include('#');
  cursor->SetTextIndexParams(&words, space, include);
  // The cursor is closed and opened again so that the getters answer from what was stored with the
  // table.
  cursor->CloseCursor(false);
  cursor->OpenCursor();
  EXPECT_EQ(cursor->TextStopWords(), words);
  EXPECT_TRUE(cursor->TextSpaceChars() == space);
  EXPECT_TRUE(cursor->TextIncludeChars() == include);
}

// A filter that lets records with an even code through.
class EvenCodes : public TCursorFilters {
public:
  // Keeps a reference to the table's data file, so the filter must not be used after that table is
  // closed.
  explicit EvenCodes(TDataFile& file) : FFile(file) {}
  bool AnyActive() const override { return true; }
  bool HasActiveCallbackFilter() const override { return callback; }
  // Builds nothing and just counts the calls, which is how a test sees how often the cursor asks
  // for new sets.
  void BuildAllFilterBitmaps() override { ++builds; }
  // Goes through the records from number 1 and clears the bits of those that are not active or
  // that the filter hides. Bits are only taken away, never set, so records the cursor had already
  // ruled out stay out. The buffer is returned on each pass, also for records whose bit was clear.
  int32_t CombineFilterBitmaps(TDataBitmap& combined) override {
    for (int32_t n = 1; n <= combined.GetBitCount(); ++n) {
      TBuffer* buffer = nullptr;
      FFile.GetBuffer(nullptr, 0, n, false, 0, buffer);
      if (combined.BitSet(n) && (buffer->Buffer()[record_layout::kStatus] != record_layout::kActive ||
                                 !RecordPassesFilters(buffer->Buffer(), n)))
        combined.ClearBit(n);
      FFile.PutBuffer(buffer);
    }
    return combined.TotalBitsSet();
  }
  bool RecordPassesFilters(const uint8_t* record, int32_t) override {
    return StockWriter::Get(FFile, record).code % 2 == 0;
  }
  void FreeAllFilters() override {}
  // Offers the sorted list for the primary index alone, and only when a test supplied one;
  // otherwise the cursor gets null and works from the bit set.
  const std::vector<std::vector<uint8_t>>* FilterKeys(uint8_t indexPos) const override {
    return indexPos == 0 && !keys.empty() ? &keys : nullptr;
  }

  bool callback = false;
  int builds = 0;
  std::vector<std::vector<uint8_t>> keys; // sorted keys of the primary index, when given

private:
  TDataFile& FFile;
};

TEST_F(Cursor, FiltersHideRecordsButRecordNumbersStayRanksOfTheIndex) {
  auto cursor = Open();
  Fill(*cursor, 1, 10);
  auto owned = std::make_unique<EvenCodes>(cursor->DataTable()->DataFile());
  // Taken before ownership moves to the cursor, so the test can still change and read the filter
  // while the cursor holds it.
  EvenCodes& filter = *owned;
  cursor->SetFilters(std::move(owned));
  EXPECT_EQ(cursor->RecordCount(), 5);
  EXPECT_EQ(Forward(*cursor), (std::vector<int32_t>{2, 4, 6, 8, 10}));
  EXPECT_EQ(Backward(*cursor), (std::vector<int32_t>{2, 4, 6, 8, 10}));
  cursor->SetToBegin();
  for (int i = 0; i < 3; ++i)
    cursor->GetNextRecord(nullptr);
  EXPECT_EQ(Row(*cursor, cursor->CurrentRecord()).code, 6);
  // The hidden records keep their ranks: codes 2, 4 and 6 have the numbers 2, 4 and 6, not 1, 2
  // and 3.
  EXPECT_EQ(cursor->RecordNumber(), 6) << "the third visible record is the sixth key";
  cursor->SetIndexPos(kPhysicalOrderPos);
  EXPECT_EQ(Forward(*cursor), (std::vector<int32_t>{2, 4, 6, 8, 10}));

  // A callback filter is rebuilt at every read lock under strict change detection.
  filter.callback = true;
  session.SetStrictChangeDetection(true);
  // SetToBegin and the two reads each take the read lock, which adds three builds.
  const int before = filter.builds;
  cursor->SetToBegin();
  cursor->GetNextRecord(nullptr);
  cursor->GetNextRecord(nullptr);
  EXPECT_EQ(filter.builds, before + 3);
}

TEST_F(Cursor, AnExclusiveCursorWritesItsBuffersOnlyWhenForced) {
  // The same steps run for an exclusive and then for a shared cursor; the first pass leaves one
  // record for the second to find.
  for (bool exclusive : {true, false}) {
    TDataCursor cursor(*directory);
    cursor.SetTableName("stock");
    cursor.SetExclusive(exclusive);
    cursor.OpenCursor();
    // The file's bytes are compared directly, since a cursor could answer from its buffers and
    // hide whether anything was written.
    const auto before = test::FileBytes(Folder() + "stock.dat");
    {
      TCursorWriteBracket write(cursor);
      StockWriter(*cursor.DataTable()).Append({exclusive ? 1 : 2, "x", 0}, false);
      // The headers are forced but the flush is not: an exclusive cursor leaves the file as it
      // was, while a shared one has to write, since others may be reading it.
      cursor.FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
      EXPECT_EQ(test::FileBytes(Folder() + "stock.dat") == before, exclusive) << exclusive;
      cursor.FlushBuffers({.ForceFlush = true, .ForceHeaders = {.Data = true, .Index = true}});
    }
    EXPECT_NE(test::FileBytes(Folder() + "stock.dat"), before);
    // The flush synchronised the cursor's stamps: its own writes (which keep its counts themselves)
    // are not taken for another writer's change.
    cursor.SetToBegin();
    // The count is the one from the opening, 0 in the first pass and 1 in the second. The new
    // record is missing from it because the cursor was not told of its own write.
    EXPECT_EQ(cursor.RecordCount(), exclusive ? 0 : 1);
  }
}

TEST_F(Cursor, ItsOwnWritesUpdateItsCountsOneRecordAtATime) {
  auto cursor = Open();
  Fill(*cursor, 1, 3);
  StockWriter writer(*cursor->DataTable());
  std::vector<uint8_t> record(cursor->RecordSize(), 0);
  // The update calls take an image of the record written or deleted, so this one has to match the
  // row the writer appends.
  StockWriter::Put(cursor->DataTable()->DataFile(), record.data(), {4, "four", 0});
  // Each pass starts and ends with the codes 1 to 3, so both orders are tested on the same table.
  for (uint8_t pos : {kPhysicalOrderPos, kPrimaryIndexPos}) {
    cursor->SetIndexPos(pos);
    ASSERT_EQ(cursor->RecordCount(), 3);
    int32_t number = 0;
    {
      TCursorWriteBracket bracket(*cursor);
      number = writer.Append({4, "four", 0}, false);
      cursor->FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
    }
    cursor->SetToBegin();
    EXPECT_EQ(cursor->RecordCount(), 3) << "not taken for another writer's change";
    // This call is what adds the new record to the count, after the flush has kept it from being
    // taken for somebody else's change.
    cursor->RefreshRangeAndFilterUpdate(number, record.data(), nullptr);
    EXPECT_EQ(cursor->RecordCount(), 4);
    EXPECT_EQ(Forward(*cursor).size(), 4u);
    {
      TCursorWriteBracket bracket(*cursor);
      writer.Delete(number, false);
      cursor->FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
    }
    // The deleted record can no longer be read for its key, so its old image is passed along with
    // its number.
    cursor->RefreshRangeAndFilterDelete(number, record.data());
    EXPECT_EQ(cursor->RecordCount(), 3);
    EXPECT_EQ(Forward(*cursor), Codes(1, 3));
  }
}

TEST_F(Cursor, AMissingIndexFileIsRebuiltAtOpen) {
  auto cursor = Open();
  StockWriter writer(*cursor->DataTable());
  // Written out of key order so that the walk after the rebuild shows which order the new index
  // uses; record 2, code 10, is deleted and must not come back.
  for (int32_t code : {30, 10, 20, 40})
    writer.Append({code, "x", 0});
  writer.Delete(2);
  // The cursor is released first, so that the table is closed when its index file is removed.
  cursor.reset();
  ASSERT_TRUE(std::filesystem::remove(Folder() + "stock.idx"));
  cursor = Open();
  EXPECT_EQ(cursor->RecordCount(), 3);
  EXPECT_EQ(Forward(*cursor), (std::vector<int32_t>{30, 20, 40}))
      << "the automatic primary index: record order";
  // A second opening has to find the rebuilt index complete and in the same order.
  auto second = Open();
  EXPECT_EQ(Forward(*second), (std::vector<int32_t>{30, 20, 40}));
}

TEST_F(Cursor, CursorsRegisterWithTheirDirectoryWhichFreesThoseLeftOpen) {
  auto cursor = Open();
  ASSERT_EQ(directory->DataCursors().size(), 1u);
  EXPECT_EQ(directory->DataCursors()[0], cursor.get());
  cursor.reset();
  EXPECT_TRUE(directory->DataCursors().empty());
  // Left to the directory: closing the session frees it with its table (a leak shows under ASan).
  auto* left = new TDataCursor(*directory);
  left->SetTableName("stock");
  left->OpenCursor();
  EXPECT_EQ(directory->DataCursors().size(), 1u);
}

TEST_F(Cursor, ForwardScansReadRunsOfAdjacentRecordsAtOnce) {
  auto cursor = Open();
  Fill(*cursor, 1, 300);
  TDataFile& file = cursor->DataTable()->DataFile();
  for (uint8_t pos : {kPrimaryIndexPos, kPhysicalOrderPos}) {
    cursor->SetIndexPos(pos);
    // Empties the record buffers, otherwise the second pass could be served from what the first
    // one read.
    cursor->FreeBuffers();
    const int32_t before = file.Reads();
    EXPECT_EQ(Forward(*cursor).size(), 300u);
    // Fewer than 75 reads for 300 records, so a read has to bring in more than four records on
    // average.
    EXPECT_LT(file.Reads() - before, 300 / 4) << int(pos) << ": records in key order follow the file";
  }
}

TEST_F(Cursor, FiltersThatBuiltSortedKeysAreWalkedThroughThem) {
  auto cursor = Open();
  Fill(*cursor, 1, 10);
  auto owned = std::make_unique<EvenCodes>(cursor->DataTable()->DataFile());
  // The list leaves out 10, which the bit set lets through: walks that show 10 did not use the list.
  for (int32_t code : {2, 4, 6, 8}) {
    std::vector<uint8_t> record(cursor->RecordSize(), 0), key(cursor->KeySize());
    StockWriter::Put(cursor->DataTable()->DataFile(), record.data(), {code, "", 0});
    cursor->Keys()->GetKeyValues(record.data(), key.data());
    owned->keys.push_back(key);
  }
  // Built before the filter is set, for a code that exists in the table but not in the list.
  const std::vector<uint8_t> keyOf7 = [&] {
    std::vector<uint8_t> record(cursor->RecordSize(), 0), key(cursor->KeySize());
    StockWriter::Put(cursor->DataTable()->DataFile(), record.data(), {7, "", 0});
    cursor->Keys()->GetKeyValues(record.data(), key.data());
    return key;
  }();
  cursor->SetFilters(std::move(owned));
  EXPECT_EQ(Forward(*cursor), (std::vector<int32_t>{2, 4, 6, 8}));
  EXPECT_EQ(Backward(*cursor), (std::vector<int32_t>{2, 4, 6, 8}));
  // The number is still a rank in the whole index and not a place in the list: the third listed
  // key has number 6.
  EXPECT_TRUE(cursor->SetToRecordNumber(6));
  EXPECT_EQ(Row(*cursor, cursor->CurrentRecord()).code, 6);
  EXPECT_FALSE(cursor->SetToRecordNumber(5)) << "5 is hidden";
  // Code 7 is hidden, so the search reports no match and leaves the cursor on 8, where the
  // bookmark is then taken.
  EXPECT_FALSE(cursor->SetToKey(keyOf7.data(), true, false));
  EXPECT_EQ(cursor->RecordNumber(), 8) << "nearest: the next listed key";
  std::vector<uint8_t> mark(cursor->BookmarkSize());
  cursor->GetBookmark(mark.data());
  cursor->SetToBegin();
  EXPECT_TRUE(cursor->SetToBookmark(mark.data(), false));
  EXPECT_EQ(cursor->RecordNumber(), 8);
}

TEST_F(Cursor, ARecordDeletedUnderTheCursorIsNotFollowedByASkip) {
  auto cursor = Open();
  Fill(*cursor, 1, 6);
  auto other = Open();
  std::vector<uint8_t> record(cursor->RecordSize());
  // The first pass deletes code 2 and expects 3 and 4. The second finds 1, 3, 4, 5 and 6, stops on
  // 3, deletes it and expects 4 and 5.
  for (uint8_t pos : {kPrimaryIndexPos, kPhysicalOrderPos}) {
    cursor->SetIndexPos(pos);
    cursor->SetToBegin();
    cursor->GetNextRecord(nullptr);
    cursor->GetNextRecord(nullptr);
    const int32_t gone = cursor->PhysicalRecordNumber();
    const int32_t code = Row(*cursor, cursor->CurrentRecord()).code;
    StockWriter(*other->DataTable()).Delete(gone);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(Row(*cursor, record.data()).code, code + 1) << int(pos) << ": the successor, not the one after";
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(Row(*cursor, record.data()).code, code + 2) << int(pos);
  }
  // Backwards the predecessor follows.
  cursor->SetIndexPos(kPrimaryIndexPos);
  cursor->SetToEnd();
  // The codes left are 1, 4, 5 and 6, so two steps back stand on 5, and once it is deleted the
  // next step has to give a lower code.
  cursor->GetPriorRecord(nullptr);
  cursor->GetPriorRecord(nullptr);
  const int32_t code = Row(*cursor, cursor->CurrentRecord()).code;
  StockWriter(*other->DataTable()).Delete(cursor->PhysicalRecordNumber());
  ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
  EXPECT_LT(Row(*cursor, record.data()).code, code);
}

// A walk in physical order steps along its set of live records: what changed since the set was read
// (a record deleted, changed, appended; a run of deletes the walk jumps over) is seen at the next step
// as the table now holds it, by a cursor that follows changes and by one that keeps its set.
TEST_F(Cursor, PhysicalWalksSeeTheChangesMadeBetweenTheirSteps) {
  auto writerCursor = Open();
  Fill(*writerCursor, 1, 40);
  auto following = Open();
  auto lazy = Open();
  lazy->SetNoCursorChangeDetection(true);
  std::vector<uint8_t> record(following->RecordSize());
  // Takes one step and returns code and quantity as text, for example 6:66, so a stale quantity
  // fails the comparison just as a wrong record does. A result other than 0 gives "end".
  const auto step = [&](TDataCursor& cursor) {
    const uint16_t code = cursor.GetNextRecord(record.data());
    return code == 0 ? std::to_string(Row(cursor, record.data()).code) + ":" +
                           std::to_string(Row(cursor, record.data()).qtde)
                     : "end";
  };
  // Both cursors stop after record 5, with their sets of live records already read, before
  // anything is changed.
  for (TDataCursor* cursor : {following.get(), lazy.get()}) {
    cursor->SetIndexPos(kPhysicalOrderPos);
    cursor->SetToBegin();
    for (int32_t code = 1; code <= 5; ++code)
      ASSERT_EQ(step(*cursor), std::to_string(code) + ":" + std::to_string(code * 10));
  }
  // The table was filled from empty, so record numbers and codes are the same here. Record 6 is
  // the very next step, 7 is a single gap, and 10 to 30 form a run the walk has to jump over in
  // order to land on the changed record 31.
  StockWriter writer(*writerCursor->DataTable());
  writer.SetQtde(6, 66);
  writer.Delete(7);
  for (int32_t number = 10; number <= 30; ++number)
    writer.Delete(number);
  writer.SetQtde(31, 77);
  writer.Append({41, "N41", 410});
  std::vector<std::string> rest{"6:66", "8:80", "9:90", "31:77"};
  for (int32_t code = 32; code <= 40; ++code)
    rest.push_back(std::to_string(code) + ":" + std::to_string(code * 10));
  for (TDataCursor* cursor : {following.get(), lazy.get()}) {
    std::vector<std::string> seen;
    for (std::string row = step(*cursor); row != "end"; row = step(*cursor))
      seen.push_back(row);
    std::vector<std::string> expected = rest;
    // The cursor that keeps its set learns of the appended record at a refresh.
    if (cursor == following.get())
      expected.push_back("41:410");
    EXPECT_EQ(seen, expected) << (cursor == lazy.get() ? "keeping its set" : "following changes");
  }
  // Record 41 exists by now, but a further read must not bring it up before the refresh.
  EXPECT_EQ(step(*lazy), "end") << "the end stays the end";
  lazy->Refresh();
  lazy->SetToBegin();
  EXPECT_EQ(step(*lazy), "1:10");
}

// Under strict change detection every step finds what another process wrote since the step before.
TEST_F(Cursor, PhysicalWalksSeeAnotherProcesssChangesAtTheNextStepUnderStrictDetection) {
  test::ChildProcess child;
  ASSERT_EQ(child.Call("cursor_open " + Folder()), "ok");
  auto cursor = Open();
  Fill(*cursor, 1, 30);
  session.SetStrictChangeDetection(true);
  cursor->SetIndexPos(kPhysicalOrderPos);
  cursor->SetToBegin();
  std::vector<uint8_t> record(cursor->RecordSize());
  const auto next = [&] {
    const uint16_t code = cursor->GetNextRecord(record.data());
    return code == 0 ? std::to_string(Row(*cursor, record.data()).code) + ":" +
                           std::to_string(Row(*cursor, record.data()).qtde)
                     : "end";
  };
  for (int32_t code = 1; code <= 3; ++code)
    ASSERT_EQ(next(), std::to_string(code) + ":" + std::to_string(code * 10));
  // The change hits the very next record and the deletion the one after it, where anything read
  // ahead would already be out of date.
  ASSERT_EQ(child.Call("cursor_set_qtde 4 44"), "ok");
  ASSERT_EQ(child.Call("cursor_delete 5"), "ok");
  EXPECT_EQ(next(), "4:44");
  EXPECT_EQ(next(), "6:60");
  // Changes ahead of the walk while it goes on: a record changed, one deleted, a run jumped over.
  ASSERT_EQ(child.Call("cursor_set_qtde 7 70"), "ok");
  EXPECT_EQ(next(), "7:70");
  ASSERT_EQ(child.Call("cursor_set_qtde 8 88"), "ok");
  // Records 9 to 29 go at once, so the step after 8 has to land on 30.
  ASSERT_EQ(child.Call("cursor_delete 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29"), "ok");
  EXPECT_EQ(next(), "8:88");
  EXPECT_EQ(next(), "30:300");
  // The walk stands on the last record but has not yet read past it, so the new record is still
  // ahead.
  ASSERT_EQ(child.Call("cursor_append 31"), "ok");
  EXPECT_EQ(next(), "31:0") << "a record appended after the last one read";
  EXPECT_EQ(next(), "end");
}

TEST(CursorRemote, ACursorOfAnUnreachableServerRaisesTheConnectionError) {
  TDataSession session;
  session.SetIsRemote(true);
  session.Port = 1; // nothing listens there
  // Building the directory makes no connection, so the error has to come from the cursor's
  // constructor inside the lambda.
  TDataDirectory directory(session, "db", "");
  EXPECT_EQ(ErrorOf([&] { TDataCursor cursor(directory); }), QORVAN_REMOTECONNECT);
}

} // namespace data_cursor_test
} // namespace qorvan
