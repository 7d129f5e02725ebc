/*
 * Exercises writes made through table cursors and checks what they do to indexes, counters, locks,
 * transactions and hooks. A test writes through one or two cursors, then reads the codes back or
 * checks the error raised. An edit has a fixed order: GetCurrentRecord with true, change the
 * buffer, then ModifyRecord, DeleteRecord or CancelRecord. The session and directory come from the
 * fixture, so a lock protocol or transaction set there governs the cursors of that test.
 */
#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/tables/data_cursor_bracket.h"
#include "tests/engine/tables/record_cursor_fixture.h"
#include "tests/support/test_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace qorvan {
namespace data_cursor_records_test {

using test::kCodigo;
using test::kID;
using test::kNome;
using test::kQtde;
using RecordCursor = test::RecordCursorTest;

// Pads to six digits so that text order matches number order up to 999999: 42 gives "C000042",
// which sorts before "C000100".
std::string Code(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "C%06d", i);
  return text;
}

TEST_F(RecordCursor, RecordsInsertedChangedAndDeletedThroughACursorKeepEveryIndexInStep) {
  auto cursor = Open(true);
  const int count = test::ManyRecords(100000, 3000);
  for (int i = 0; i < count; ++i)
    Insert(*cursor, Code(i), i % 50, "Item " + std::to_string(i));
  EXPECT_EQ(cursor->RecordCount(), count);

  // The search record below has only its code filled in, so Find depends on this index being the
  // active one.
  cursor->SetIndexName("PorCodigo");
  std::vector<uint8_t> search(cursor->RecordSize()), record(cursor->RecordSize());
  int deleted = 0;
  // Touches every third record: multiples of 6 are deleted and the others changed, so 0 and 6 go
  // while 3 becomes "XC000003" with quantity 1003.
  for (int i = 0; i < count; i += 3) {
    cursor->InitRecord(search.data());
    PutText(*cursor, search.data(), kCodigo, Code(i));
    ASSERT_TRUE(cursor->Find(false, search.data(), 0, false, 0, record.data())) << Code(i);
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
    if (i % 2 == 0) {
      cursor->DeleteRecord(record.data());
      ++deleted;
      continue;
    }
    PutInt(*cursor, record.data(), kQtde, 1000 + i);
    // The new code moves the key behind the codes that start with "C", in the very index being
    // searched. The loop is not disturbed, because each pass finds its record afresh.
    PutText(*cursor, record.data(), kCodigo, "X" + Code(i));
    cursor->ModifyRecord(record.data());
    EXPECT_EQ(Text(*cursor, cursor->CurrentRecord(), kCodigo), "X" + Code(i))
        << "the changed record stays current";
  }
  EXPECT_EQ(cursor->RecordCount(), count - deleted);
  EXPECT_EQ(cursor->TotalRecordCount(), count - deleted);
  VerifyIndexes(*cursor);

  cursor->SetIndexName("PorQtde");
  const std::vector<std::string> byQty = Codes(*cursor);
  ASSERT_EQ(static_cast<int>(byQty.size()), count - deleted);
  // Untouched records have quantities up to 49 and changed ones 1000 + i, so the last by quantity
  // is the highest changed i, the largest value of the form 6k + 3 below count. For a count of
  // 3000, 2999 / 6 * 6 is 2994 and the answer 2997; where adding 3 would pass the end, the
  // previous one, 3 below the multiple of 6, is taken.
  EXPECT_EQ(byQty.back(), "X" + Code((count - 1) / 6 * 6 + 3 <= count - 1 ? (count - 1) / 6 * 6 + 3
                                                                          : (count - 1) / 6 * 6 - 3));
}

TEST_F(RecordCursor, DuplicateKeyIsRefusedWithItsMessageAndNothingChanges) {
  auto cursor = Open();
  Insert(*cursor, "A1", 1);
  const std::vector<uint8_t> second = Insert(*cursor, "B2", 2);
  // Taken before the refused insert, to show that a failed insert uses up no auto-increment value.
  const int32_t lastAutoInc = cursor->DataTable()->DataFile().GetLastAutoIncID();
  EXPECT_EQ(test::MessageOf([&] { Insert(*cursor, "A1", 3); }),
            "QORVAN Engine Error # 9729 Duplicate key found in the index 'PorCodigo' of the table 'estoque'");
  EXPECT_EQ(cursor->RecordCount(), 2);
  EXPECT_EQ(cursor->DataTable()->DataFile().GetLastAutoIncID(), lastAutoInc);
  EXPECT_EQ(Text(*cursor, cursor->CurrentRecord(), kCodigo), "B2") << "the current record stays";

  std::vector<uint8_t> record(cursor->RecordSize());
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  PutText(*cursor, record.data(), kCodigo, "A1");
  EXPECT_EQ(test::ErrorOf([&] { cursor->ModifyRecord(record.data()); }), QORVAN_KEYVIOL);
  // Drops the edit that ModifyRecord refused, so that the codes read next come from the stored
  // records.
  cursor->CancelRecord();
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"A1", "B2"}));
  VerifyIndexes(*cursor);
}

TEST_F(RecordCursor, AutoIncrementWrapsAndTheSessionSeesTheTablesLastValue) {
  auto cursor = Open();
  {
    // The counter is set and its header flushed while the bracket is held; the inner scope ends
    // the bracket before the inserts begin.
    TCursorWriteBracket write(*cursor);
    cursor->DataTable()->DataFile().SetLastAutoIncID(2147483646);
    cursor->FlushBuffers({.ForceFlush = true, .ForceHeaders = {.Data = true}});
  }
  // One step from 2147483646 reaches the largest 32-bit signed value; the next insert restarts at
  // 1, not at 0 or a negative number.
  EXPECT_EQ(Int(*cursor, Insert(*cursor, "A", 1).data(), kID), 2147483647);
  EXPECT_EQ(Int(*cursor, Insert(*cursor, "B", 1).data(), kID), 1);
  EXPECT_EQ(cursor->DataTable()->DataFile().GetLastAutoIncID(), 1);
  EXPECT_EQ(session.SessionLastAutoInc, 1);
}

// Record IDs wrap as well, and stay distinct: each index entry still belongs to one record.
TEST_F(RecordCursor, RecordIDsWrapAndStayDistinct) {
  auto cursor = Open();
  {
    TCursorWriteBracket write(*cursor);
    cursor->DataTable()->DataFile().SetLastRecordID(2147483646);
    cursor->FlushBuffers({.ForceFlush = true, .ForceHeaders = {.Data = true}});
  }
  std::vector<int32_t> ids;
  for (const char* code : {"A", "B", "C"})
    ids.push_back(GetRecordID(Insert(*cursor, code, 1).data()));
  EXPECT_EQ(ids, (std::vector<int32_t>{2147483647, 1, 2}));
  EXPECT_EQ(cursor->DataTable()->DataFile().GetLastRecordID(), 2);
  VerifyIndexes(*cursor);
}

TEST_F(RecordCursor, WritesInsideATransactionShowTheirAutoIncrementAndGoOnRollback) {
  auto cursor = Open();
  Insert(*cursor, "A", 1);
  directory->StartTransaction();
  EXPECT_EQ(Int(*cursor, Insert(*cursor, "B", 2).data(), kID), 2);
  EXPECT_EQ(cursor->DataTable()->DataFile().GetLastAutoIncID(), 2) << "the running transaction's value";
  std::vector<uint8_t> record(cursor->RecordSize());
  // Moves back to the first record, so the delete hits "A", which was stored before the
  // transaction. The rollback must then both restore "A" and remove "B".
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  cursor->DeleteRecord(record.data());
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"B"}));
  directory->RollbackTransaction();
  cursor->Refresh();
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"A"}));
  EXPECT_EQ(cursor->DataTable()->DataFile().GetLastAutoIncID(), 1);
  VerifyIndexes(*cursor);

  directory->StartTransaction();
  Insert(*cursor, "C", 3);
  directory->CommitTransaction(false, true);
  cursor->Refresh();
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"A", "C"}));
  VerifyIndexes(*cursor);
}

TEST_F(RecordCursor, ValidityDefaultsAndReadOnlyCursorsAreChecked) {
  auto cursor = Open();
  cursor->GetFieldDefinitionByPos(kNome).Required = true;
  auto readOnly = std::make_unique<TDataCursor>(*directory);
  readOnly->SetTableName("estoque");
  readOnly->SetReadOnly(true);
  readOnly->OpenCursor();
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->InitRecord(record.data());
  // Nome stays unset after InitRecord, which is what makes the validity check fail and name that
  // field.
  PutText(*cursor, record.data(), kCodigo, "R1");
  EXPECT_EQ(
      test::MessageOf([&] { cursor->CheckRecordValidity(record.data()); }),
      "QORVAN Engine Error # 9732 A value must be provided for the field 'Nome' in the table 'estoque'");
  EXPECT_EQ(test::ErrorOf([&] { readOnly->AppendRecord(record.data()); }), QORVAN_OSEACCES);
  EXPECT_EQ(cursor->RecordCount(), 0);
}

TEST_F(RecordCursor, ChangesByAnotherCursorRefuseAStaleWrite) {
  auto first = Open(), second = Open();
  Insert(*first, "A", 1);
  std::vector<uint8_t> a(first->RecordSize()), b(second->RecordSize());
  first->SetToBegin();
  first->GetNextRecord(a.data());
  second->SetToBegin();
  second->GetNextRecord(b.data());
  ASSERT_EQ(first->GetCurrentRecord(a.data(), true), 0);
  PutInt(*first, a.data(), kQtde, 7);
  first->ModifyRecord(a.data());

  // The copy in b was read before the first cursor stored 7, so the delete is refused although the
  // record still exists; the same error code covers changed and deleted records.
  EXPECT_EQ(test::ErrorOf([&] { second->DeleteRecord(b.data()); }), QORVAN_KEYORRECDELETED);
  session.SetLockProtocol(1); // optimistic: the check comes at the write
  // Both cursors open an edit on the same record, and under this protocol neither call fails. The
  // first to write wins: 8 is stored, and the later attempt to write 9 is refused.
  ASSERT_EQ(second->GetCurrentRecord(b.data(), false), 0);
  ASSERT_EQ(second->GetCurrentRecord(b.data(), true), 0);
  ASSERT_EQ(first->GetCurrentRecord(a.data(), false), 0);
  ASSERT_EQ(first->GetCurrentRecord(a.data(), true), 0);
  PutInt(*first, a.data(), kQtde, 8);
  first->ModifyRecord(a.data());
  PutInt(*second, b.data(), kQtde, 9);
  EXPECT_EQ(test::ErrorOf([&] { second->ModifyRecord(b.data()); }), QORVAN_KEYORRECDELETED);
  first->SetToBegin();
  first->GetNextRecord(a.data());
  EXPECT_EQ(Int(*first, a.data(), kQtde), 8);

  // An edit that locked the record (pessimistic protocol) may end in a delete.
  session.SetLockProtocol(0);
  ASSERT_EQ(first->GetCurrentRecord(a.data(), true), 0);
  EXPECT_TRUE(first->RecordIsLocked());
  first->DeleteRecord(a.data());
  EXPECT_EQ(first->RecordCount(), 0);
  EXPECT_FALSE(first->DataTable()->RecordIsLocked(GetRecordNo(a.data())));
}

TEST_F(RecordCursor, TriggersSeeEachWriteAndARetryRunsTheInsertAgainWithTheNewValues) {
  auto cursor = Open();
  std::vector<std::string> seen;
  int failures = 0;
  DataEngine().Hooks().SetTriggerCallback(
      [&](uint8_t type, TDataSession*, TDataDirectory*, TDataCursor* c, int32_t, uint8_t* record,
          const uint8_t*) { seen.push_back(std::to_string(type) + ":" + Text(*c, record, kCodigo)); });
  DataEngine().Hooks().SetErrorCallback([&](uint8_t type, TDataSession*, TDataDirectory*, TDataCursor* c,
                                            int32_t, uint8_t* record, const std::exception&,
                                            uint8_t& response) {
    ++failures;
    EXPECT_EQ(type, 0);
    // Changes the buffer that the retry inserts from, so response 2 runs the insert again with "B"
    // and not with the duplicate "A".
    PutText(*c, record, kCodigo, "B");
    response = 2;
  });
  Insert(*cursor, "A", 1);
  EXPECT_NO_THROW(Insert(*cursor, "A", 2)) << "the hook renames the duplicate";
  std::vector<uint8_t> record(cursor->RecordSize());
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
  cursor->DeleteRecord(record.data());
  // The callbacks hold references to this test's local variables, while the hooks belong to the
  // engine, so they are cleared before those variables go out of scope.
  DataEngine().Hooks().SetTriggerCallback({});
  DataEngine().Hooks().SetErrorCallback({});
  EXPECT_EQ(failures, 1);
  // Types 0 and 1 come before and after an insert, 4 and 5 before and after a delete. The refused
  // "A" leaves a 0 without a 1, and its retry starts again at 0 with "B". After the delete the
  // record passed to the trigger has an empty code.
  EXPECT_EQ(seen, (std::vector<std::string>{"0:A", "1:A", "0:A", "0:B", "1:B", "4:B", "5:"}));
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"A"}));
}

} // namespace data_cursor_records_test
} // namespace qorvan
