#include "engine/os/error_codes.h"
#include "engine/runtime/md5.h"
#include "engine/tables/record_rules.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/support/test_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace qorvan {
namespace record_writer_test {

using test::TRecordTable;

std::string Code(int i, char prefix = 'C') {
  char text[16];
  std::snprintf(text, sizeof text, "%c%07d", prefix, i);
  return text;
}

std::string RaisedMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQORVANEngineError& e) {
    return e.Message();
  }
  return "";
}

TEST(RecordWriter, ManyRecordsInsertedChangedAndDeletedKeepEveryIndexInStep) {
  TRecordTable t(false, 0, 4096);
  const int kManyRecords = test::ManyRecords(100000, 10000);
  std::vector<int32_t> numbers;
  for (int i = 0; i < kManyRecords; ++i) {
    std::vector<uint8_t> record = t.Record(Code(i), i % 97);
    numbers.push_back(t.writer->Append(record.data(), {}));
    ASSERT_EQ(t.AutoInc(record), i + 1);
  }
  std::vector<uint8_t> old(t.writer->RecordLength()), record(t.writer->RecordLength());
  for (int i = 0; i < kManyRecords; i += 3) {
    t.writer->ReadRecord(numbers[i], old.data());
    record = old;
    uint8_t qty[4];
    PutInt32(qty, i % 97 + 1000);
    PutFieldValue(t.Field(3), record.data(), qty, false, 0);
    if (i % 2 == 0)
      PutFieldValue(t.Field(2), record.data(), reinterpret_cast<const uint8_t*>(Code(i, 'D').c_str()), false,
                    0);
    EXPECT_TRUE(t.writer->Modify(numbers[i], old.data(), record.data(), {}));
  }
  int deleted = 0;
  for (int i = 0; i < kManyRecords; i += 5, ++deleted) {
    t.writer->ReadRecord(numbers[i], old.data());
    t.writer->Delete(numbers[i], old.data(), false);
  }
  EXPECT_EQ(t.Data().RecordCount(), kManyRecords - deleted);
  // New records take the freed slots first, the last freed first.
  std::vector<uint8_t> fresh = t.Record("NOVO", 1);
  EXPECT_EQ(t.writer->Append(fresh.data(), {}), numbers[(deleted - 1) * 5]);
  EXPECT_EQ(t.AutoInc(fresh), kManyRecords + 1);
  t.VerifyIndexes();
  t.Reopen(); // the same from the files on disk
  t.VerifyIndexes();

  t.writer->ReadRecord(numbers[6], record.data());
  EXPECT_EQ(t.Code(record), Code(6, 'D'));
  EXPECT_EQ(t.Qty(record), 6 + 1000);
  t.writer->ReadRecord(numbers[3], record.data());
  EXPECT_EQ(t.Code(record), Code(3));
  EXPECT_EQ(t.Qty(record), 3 + 1000);
}

// The same records removed one by one and in a key batch: the batch reads a fraction of the index
// pages, leaves the same records and sound indexes, is applied before the writer's next insert (whose
// unique check must not find the removed code) and reports a missing entry as 8965.
TEST(RecordWriter, AKeyBatchTakesEntriesOutLeafByLeaf) {
  constexpr int kRecords = 3000;
  TRecordTable single, batched;
  std::vector<int32_t> numbers;
  for (TRecordTable* t : {&single, &batched}) {
    numbers.clear();
    for (int i = 0; i < kRecords; ++i) {
      // Quantities in no order: the index on them gets its keys back scattered over every leaf.
      std::vector<uint8_t> record = t->Record(Code(i), (i * 7919) % 1009);
      numbers.push_back(t->writer->Append(record.data(), {}));
    }
  }
  const auto pageGets = [](TRecordTable& t) {
    return int64_t(t.files->Index().CacheHits()) + t.files->Index().CacheMisses();
  };
  std::vector<uint8_t> old(single.writer->RecordLength());
  const auto removeAll = [&](TRecordTable& t) {
    for (int i = 0; i < kRecords; ++i) {
      if (i % 3 == 0)
        continue;
      t.writer->ReadRecord(numbers[i], old.data());
      t.writer->Delete(numbers[i], old.data(), false);
    }
  };
  const int64_t singleBefore = pageGets(single);
  removeAll(single);
  const int64_t singleGets = pageGets(single) - singleBefore;
  const int64_t batchedBefore = pageGets(batched);
  batched.writer->BeginKeyBatch();
  removeAll(batched);
  batched.writer->ApplyKeyBatch();
  const int64_t batchedGets = pageGets(batched) - batchedBefore;
  EXPECT_LT(batchedGets * 5, singleGets) << batchedGets << " page gets against " << singleGets;
  EXPECT_EQ(batched.LiveRecords(), single.LiveRecords());
  batched.VerifyIndexes();

  // A deleted record's code is free again for the next insert, batch or not.
  std::vector<uint8_t> reused = batched.Record(Code(3), 5);
  batched.writer->ReadRecord(numbers[3], old.data());
  batched.writer->Delete(numbers[3], old.data(), false);
  EXPECT_NO_THROW(batched.writer->Append(reused.data(), {}));
  batched.VerifyIndexes();

  // An entry already missing from an index: the batch holding its record fails as a damaged index.
  batched.writer->ReadRecord(numbers[6], old.data());
  std::vector<uint8_t> key(kMaxIndexKeySize);
  batched.writer->Keys(2).GetKeyValues(old.data(), key.data());
  batched.writer->Tree(2).DeleteIndexKey(key.data());
  batched.writer->Delete(numbers[6], old.data(), false);
  EXPECT_EQ(RaisedMessage([&] { batched.writer->ApplyKeyBatch(); }),
            "QORVAN Engine Error # 8965 Index page buffers corrupt in the table 'Estoque'");
  batched.writer->DropKeyBatch();
  EXPECT_FALSE(batched.writer->KeyBatchActive());
}

// Appends in an insert batch leave their index entries for ApplyKeyBatch, which puts them in leaf by
// leaf: the records and indexes end as appending one by one leaves them. An append that checks unique
// keys, and a delete, see every earlier append's entries first.
TEST(RecordWriter, AnInsertBatchPutsEntriesInLeafByLeaf) {
  constexpr int kRecords = 1500;
  TRecordTable single, batched;
  TAppendOptions unchecked;
  unchecked.SkipKeyChecks = true;
  batched.writer->BeginKeyBatch(true);
  for (TRecordTable* t : {&single, &batched})
    for (int i = 0; i < kRecords; ++i) {
      // Codes in no order: their unique index gets its entries scattered over every leaf.
      std::vector<uint8_t> record = t->Record(Code((i * 7919) % kRecords), i % 97);
      t->writer->Append(record.data(), unchecked);
    }
  EXPECT_EQ(batched.files->Index().GetRootPageNumber(1), 0) << "no entry went in one by one";
  // A checked append of a code already there fails on it; the batch went in first.
  std::vector<uint8_t> duplicate = batched.Record(Code(42), 1);
  EXPECT_EQ(RaisedMessage([&] { batched.writer->Append(duplicate.data(), {}); }),
            "QORVAN Engine Error # 9729 Duplicate key found in the index 'PorCodigo' of the table 'Estoque'");
  EXPECT_TRUE(batched.writer->KeyBatchActive());
  for (TRecordTable* t : {&single, &batched}) {
    std::vector<uint8_t> more = t->Record("NOVO", 5);
    t->writer->Append(more.data(), unchecked);
  }
  // A delete puts the pending entry in before it takes the record's out.
  std::vector<uint8_t> old(batched.writer->RecordLength());
  for (TRecordTable* t : {&single, &batched}) {
    t->writer->ReadRecord(kRecords + 1, old.data());
    t->writer->Delete(kRecords + 1, old.data(), false);
  }
  batched.writer->ApplyKeyBatch();
  batched.writer->DropKeyBatch();
  EXPECT_EQ(batched.LiveRecords(), single.LiveRecords());
  batched.VerifyIndexes();
}

TEST(RecordWriter, DuplicateKeyIsRefusedWithItsMessageAndNothingChanges) {
  TRecordTable t;
  std::vector<uint8_t> first = t.Record("A1", 5), second = t.Record("B2", 5);
  const int32_t number = t.writer->Append(first.data(), {});
  t.writer->Append(second.data(), {});
  const TDataHeader before = t.Data().GetHeader();

  std::vector<uint8_t> duplicate = t.Record("A1", 9);
  EXPECT_EQ(RaisedMessage([&] { t.writer->Append(duplicate.data(), {}); }),
            "QORVAN Engine Error # 9729 Duplicate key found in the index 'PorCodigo' of the table 'Estoque'");
  std::vector<uint8_t> changed = second;
  PutFieldValue(t.Field(2), changed.data(), reinterpret_cast<const uint8_t*>("A1"), false, 0);
  EXPECT_EQ(
      RaisedMessage([&] { t.writer->Modify(GetRecordNo(second.data()), second.data(), changed.data(), {}); }),
      "QORVAN Engine Error # 9729 Duplicate key found in the index 'PorCodigo' of the table 'Estoque'");

  const TDataHeader after = t.Data().GetHeader();
  EXPECT_EQ(after.RecordCount, before.RecordCount);
  EXPECT_EQ(after.LastRecordID, before.LastRecordID);
  EXPECT_EQ(after.LastAutoIncID, before.LastAutoIncID);
  EXPECT_EQ(after.NextEndingRecord, before.NextEndingRecord);
  std::vector<uint8_t> stored(t.writer->RecordLength());
  t.writer->ReadRecord(GetRecordNo(second.data()), stored.data());
  EXPECT_EQ(t.Code(stored), "B2");
  t.VerifyIndexes();

  // A record keeps its own key: changing other fields raises nothing.
  changed = first;
  PutFieldValue(t.Field(4), changed.data(), reinterpret_cast<const uint8_t*>("Outro"), false, 0);
  EXPECT_FALSE(t.writer->Modify(number, first.data(), changed.data(), {})) << "no key changed";
}

// Under a locale, keys that differ only in a mark the collation ignores compare equal; a change
// between them still rewrites the entry, so the index holds the record's own bytes (and a reopened
// table finds each record by its key). Codes are Windows-1252 text.
TEST(RecordWriter, ChangeToAKeyTheLocaleCollatesAsEqualRewritesTheEntry) {
  TRecordTable t(false, 1046);
  const std::pair<const char*, const char*> changes[] = {{"ALVARO", "\xC1LVARO"}, {"\xC9lia", "Elia"}};
  for (const auto& [before, after] : changes) {
    std::vector<uint8_t> record = t.Record(before, 1);
    const int32_t number = t.writer->Append(record.data(), {});
    std::vector<uint8_t> changed = record;
    PutFieldValue(t.Field(2), changed.data(), reinterpret_cast<const uint8_t*>(after), false, 0);
    EXPECT_TRUE(t.writer->Modify(number, record.data(), changed.data(), {})) << before << " -> " << after;
  }
  t.Reopen();
  t.VerifyIndexes();
}

TEST(RecordWriter, AutoIncrementWrapsAfterTheLargestValueAndKeepsGivenValues) {
  TRecordTable t;
  t.Data().SetLastAutoIncID(2147483647);
  std::vector<uint8_t> record = t.Record("A", 1);
  t.writer->Append(record.data(), {});
  EXPECT_EQ(t.AutoInc(record), 1);
  EXPECT_EQ(t.Data().GetLastAutoIncID(), 1);

  t.Data().SetLastAutoIncID(20);
  record = t.Record("B", 1);
  uint8_t value[4];
  PutInt32(value, 500);
  PutFieldValue(t.Field(1), record.data(), value, false, 0);
  t.writer->Append(record.data(), {});
  EXPECT_EQ(t.AutoInc(record), 500);
  EXPECT_EQ(t.Data().GetLastAutoIncID(), 500);
  record = t.Record("C", 1);
  t.writer->Append(record.data(), {});
  EXPECT_EQ(t.AutoInc(record), 501);
  EXPECT_EQ(GetRecordID(record.data()), 3);
}

// The writer keeps what the field definitions ask of every write; a definition changed in place
// under it (required, minimum, auto-increment) holds from the next write on, in both directions.
TEST(RecordWriter, AFieldRuleChangedUnderTheWriterHoldsFromTheNextWrite) {
  TRecordTable t;
  const auto change = [&](int pos, const std::function<void(TFieldDefinition&)>& edit) {
    TFieldDefinition field = t.Field(pos);
    edit(field);
    t.Data().UpdateFieldDefinitionByPos(pos, field);
  };
  std::vector<uint8_t> first = t.Record("A", 1);
  const int32_t number = t.writer->Append(first.data(), {});
  EXPECT_EQ(t.AutoInc(first), 1);

  change(4, [](TFieldDefinition& f) { f.Required = true; });
  std::vector<uint8_t> unnamed = t.Record("B", 1);
  EXPECT_EQ(
      RaisedMessage([&] { t.writer->Append(unnamed.data(), {}); }),
      "QORVAN Engine Error # 9732 A value must be provided for the field 'Nome' in the table 'Estoque'");
  std::vector<uint8_t> changed = t.Record("A", 2);
  EXPECT_EQ(
      RaisedMessage([&] { t.writer->Modify(number, first.data(), changed.data(), {}); }),
      "QORVAN Engine Error # 9732 A value must be provided for the field 'Nome' in the table 'Estoque'");
  change(4, [](TFieldDefinition& f) { f.Required = false; });
  change(3, [](TFieldDefinition& f) { f.Minimum = "10"; });
  EXPECT_EQ(RaisedMessage([&] { t.writer->Append(unnamed.data(), {}); }),
            "QORVAN Engine Error # 9730 The value for the field 'Qtde' in the table 'Estoque' is below the "
            "minimum allowable value");
  change(3, [](TFieldDefinition& f) { f.Minimum.clear(); });
  unnamed = t.Record("B", 1);
  t.writer->Append(unnamed.data(), {});
  EXPECT_EQ(t.AutoInc(unnamed), 2);

  change(1, [](TFieldDefinition& f) { f.SubType = stPlain; });
  std::vector<uint8_t> plain = t.Record("C", 1);
  t.writer->Append(plain.data(), {});
  EXPECT_TRUE(FieldIsNull(t.Field(1), plain.data())) << "no longer an auto-increment field";
  EXPECT_EQ(t.Data().GetLastAutoIncID(), 2);
  change(1, [](TFieldDefinition& f) { f.SubType = stAutoInc; });
  std::vector<uint8_t> counted = t.Record("D", 1);
  t.writer->Append(counted.data(), {});
  EXPECT_EQ(t.AutoInc(counted), 3);
  EXPECT_EQ(t.Data().RecordCount(), 4);
}

// BLOB storage that fails: the last step of every write.
struct TFailingBlobs : TRecordBlobs {
  void DeleteAllBlobs(const uint8_t*) override {}
  std::vector<std::pair<std::string, std::string>> DirtyMemoTexts(uint16_t) override { return {}; }
  std::string StoredText(const TFieldDefinition&, const uint8_t*) override { return ""; }
  bool StoreBlobs(uint8_t*, TBlobWriteKind) override { throw std::runtime_error("disk gone"); }
};

TEST(RecordWriter, FailureAfterTheFirstChangeLeavesNoHalfWrittenRecord) {
  TRecordTable t(true);
  std::vector<uint8_t> kept = t.Record("K", 1, "red green");
  const int32_t keptNumber = t.writer->Append(kept.data(), {});
  std::vector<uint8_t> gone = t.Record("G", 2, "blue");
  const int32_t goneNumber = t.writer->Append(gone.data(), {});
  t.writer->Delete(goneNumber, gone.data(), false); // a free slot for the next insert
  const TDataHeader before = t.Data().GetHeader();

  TFailingBlobs failing;
  t.writer->SetRecordBlobs(&failing);
  std::vector<uint8_t> record = t.Record("N", 3, "yellow");
  EXPECT_THROW(t.writer->Append(record.data(), {}), std::runtime_error);
  std::vector<uint8_t> changed = t.Record("K2", 4, "green black");
  PutRecordID(changed.data(), GetRecordID(kept.data()));
  EXPECT_THROW(t.writer->Modify(keptNumber, kept.data(), changed.data(), {}), std::runtime_error);
  EXPECT_THROW(t.writer->Delete(keptNumber, kept.data(), false), std::runtime_error);
  t.writer->SetRecordBlobs(nullptr);

  const TDataHeader after = t.Data().GetHeader();
  EXPECT_EQ(after.RecordCount, before.RecordCount);
  EXPECT_EQ(after.NextFreeRecord, before.NextFreeRecord);
  EXPECT_EQ(after.LastRecordID, before.LastRecordID);
  EXPECT_EQ(after.LastAutoIncID, before.LastAutoIncID);
  std::vector<uint8_t> stored(t.writer->RecordLength());
  t.writer->ReadRecord(keptNumber, stored.data());
  EXPECT_EQ(t.Code(stored), "K");
  t.VerifyIndexes();
  TTextIndexer indexer(t.writer->Tree(kTextIndexPos), t.writer->WordRules(), "Estoque");
  EXPECT_TRUE(indexer.VerifyWords(4, "Nome", keptNumber, GetRecordID(kept.data()), "red green"));
  uint8_t key[kTextIndexKeySize];
  for (const char* word : {"yellow", "black", "blue"}) {
    MakeTextIndexKey(4, word, GetRecordID(kept.data()), 0, key);
    EXPECT_FALSE(t.writer->Tree(kTextIndexPos).IndexKeyExists(key)) << word;
  }

  // Inside a delete batch a failing delete takes its keys back out of the batch, which still removes
  // the record deleted before it and only that one.
  std::vector<uint8_t> other = t.Record("O", 5);
  const int32_t otherNumber = t.writer->Append(other.data(), {});
  t.writer->BeginKeyBatch();
  t.writer->Delete(otherNumber, other.data(), false);
  t.writer->SetRecordBlobs(&failing);
  EXPECT_THROW(t.writer->Delete(keptNumber, kept.data(), false), std::runtime_error);
  t.writer->SetRecordBlobs(nullptr);
  t.writer->ApplyKeyBatch();
  EXPECT_EQ(t.Data().GetHeader().RecordCount, before.RecordCount);
  t.writer->ReadRecord(keptNumber, stored.data());
  EXPECT_EQ(t.Code(stored), "K");
  t.VerifyIndexes();

  // Inside an insert batch a failing append takes its entries back out of every index's batch; the
  // append that joined before it keeps its own.
  t.writer->BeginKeyBatch(true);
  TAppendOptions unchecked;
  unchecked.SkipKeyChecks = true;
  std::vector<uint8_t> joined = t.Record("P", 6);
  const int32_t joinedNumber = t.writer->Append(joined.data(), unchecked);
  t.writer->SetRecordBlobs(&failing);
  std::vector<uint8_t> failed = t.Record("Q", 7, "white");
  EXPECT_THROW(t.writer->Append(failed.data(), unchecked), std::runtime_error);
  t.writer->SetRecordBlobs(nullptr);
  t.writer->ApplyKeyBatch();
  t.writer->DropKeyBatch();
  EXPECT_EQ(t.Data().GetHeader().RecordCount, before.RecordCount + 1);
  t.writer->ReadRecord(joinedNumber, stored.data());
  EXPECT_EQ(t.Code(stored), "P");
  t.VerifyIndexes();
}

TEST(RecordWriter, TextIndexedFieldsFollowInsertsChangesAndDeletes) {
  TRecordTable t(true, 1046);
  std::vector<uint8_t> record = t.Record("A", 1, "the cat and the dog");
  const int32_t number = t.writer->Append(record.data(), {});
  const int32_t id = GetRecordID(record.data());
  auto has = [&](const char* word) {
    uint8_t key[kTextIndexKeySize];
    MakeTextIndexKey(4, word, id, 1046, key);
    return t.writer->Tree(kTextIndexPos).IndexKeyExists(key);
  };
  EXPECT_TRUE(has("cat"));
  EXPECT_TRUE(has("dog"));
  EXPECT_FALSE(has("the"));
  EXPECT_FALSE(has("and"));
  std::vector<uint8_t> changed = record;
  PutFieldValue(t.Field(4), changed.data(), reinterpret_cast<const uint8_t*>("a dog and a bird"), false,
                1046);
  EXPECT_TRUE(t.writer->Modify(number, record.data(), changed.data(), {}));
  EXPECT_FALSE(has("cat"));
  EXPECT_TRUE(has("dog"));
  EXPECT_TRUE(has("bird"));
  std::vector<uint8_t> stored(t.writer->RecordLength());
  t.writer->ReadRecord(number, stored.data());
  EXPECT_TRUE(t.writer->VerifyStoredRecordWords(number, stored.data()));
  TTextIndexer(t.writer->Tree(kTextIndexPos), t.writer->WordRules(), "Estoque")
      .DeleteWords(4, "Nome", id, "dog bird");
  EXPECT_FALSE(t.writer->VerifyStoredRecordWords(number, stored.data())) << "words without their keys";
  t.writer->AddStoredRecordWords(number, stored.data());
  EXPECT_TRUE(t.writer->VerifyStoredRecordWords(number, stored.data())) << "a rebuild puts them back";
  t.writer->Delete(number, changed.data(), false);
  EXPECT_FALSE(has("dog"));
  EXPECT_FALSE(has("bird"));
  EXPECT_EQ(t.files->Index().GetRootPageNumber(kTextIndexPos), 0) << "every word key gone";
}

// A hash batch leaves each changed record's hash to wait, but the first's, and writes the waiting ones
// into their slots when it ends; a slot that no longer holds what the change stored there (freed here
// by a delete before the batch went out) is left as it is.
TEST(RecordWriter, AHashBatchWritesEachWaitingHashOnlyIntoTheSlotItsChangeLeft) {
  TRecordTable t(false, 0, 1024, /*withMemo=*/false);
  std::vector<int32_t> numbers;
  for (int i = 0; i < 6; ++i) {
    std::vector<uint8_t> record = t.Record(Code(i), i);
    numbers.push_back(t.writer->Append(record.data(), {}));
  }
  const size_t length = t.writer->RecordLength();
  std::vector<uint8_t> old(length), record(length);
  const auto storedHashIsRight = [&](int32_t number) {
    t.writer->ReadRecord(number, record.data());
    return SameMD5Digest(GetRecordHash(record.data()),
                         CalcRecordHash(t.writer->Fields(), record.data(), length, false, false));
  };
  t.writer->BeginHashBatch();
  for (int i = 0; i < 6; ++i) {
    t.writer->ReadRecord(numbers[i], old.data());
    record = old;
    uint8_t qty[4];
    PutInt32(qty, 500 + i);
    PutFieldValue(t.Field(3), record.data(), qty, false, 0);
    t.writer->Modify(numbers[i], old.data(), record.data(), {});
  }
  EXPECT_TRUE(storedHashIsRight(numbers[0])) << "the first change hashes at once";
  EXPECT_FALSE(storedHashIsRight(numbers[1])) << "the others wait";
  t.writer->ReadRecord(numbers[3], old.data());
  t.writer->Delete(numbers[3], old.data(), false);
  t.writer->EndHashBatch();
  EXPECT_FALSE(t.writer->HashesWait());
  for (int i = 0; i < 6; ++i) {
    if (i == 3)
      continue;
    EXPECT_TRUE(storedHashIsRight(numbers[i])) << i;
    EXPECT_EQ(t.Qty(record), 500 + i);
  }
  t.writer->ReadRecord(numbers[3], record.data());
  EXPECT_EQ(GetRecordStatus(record.data()), record_layout::kDeleted);
  EXPECT_EQ(t.Data().RecordCount(), 5);
  t.VerifyIndexes();
}

} // namespace record_writer_test
} // namespace qorvan
