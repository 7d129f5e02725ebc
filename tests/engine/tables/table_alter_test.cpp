// AlterTable at its three levels over real tables: definitions alone, the indexes rebuilt in place
// and the whole table rebuilt with its values converted, with data-loss answers, stops and failing
// writes, flushes and renames.

#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/tables/cursor_blobs.h"
#include "tests/engine/tables/record_cursor_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qorvan {
namespace table_alter_test {

using test::kCodigo;
using test::kNome;
using test::kQtde;

// One answer request of an alteration as the data-lost callback received it. In the tests below
// cause 1 comes with the name of a unique index that refused a record, 3 with a field that was
// dropped and 4 with a field whose value did not convert. The defaulted comparison lets whole
// lists of losses be compared, order included.
struct Loss {
  uint8_t cause;
  std::string context;
  bool operator==(const Loss&) const = default;
};

// Fixture with a filled table "estoque". A test hands Alter a function that edits the current
// definitions, then reads the outcome from losses, Rows, Files and the backup checks.
class TableAlter : public test::RecordCursorTest {
protected:
  void SetUp() override {
    RecordCursorTest::SetUp();
    // Index builds open their temporary files in a folder apart from the table's, so those files
    // never mix with the table and backup files that the tests look for.
    privateDir = std::make_unique<test::TempDir>();
    session.SetPrivateDirectory(privateDir->Path().string());
    auto cursor = Open(true);
    // Codes C1..C4, quantities 1, 2, 2, 3, names "12", "x", "7", "y".
    const std::vector<std::pair<int32_t, std::string>> rows{{1, "12"}, {2, "x"}, {2, "7"}, {3, "y"}};
    for (size_t i = 0; i < rows.size(); ++i)
      Insert(*cursor, "C" + std::to_string(i + 1), rows[i].first, rows[i].second);
    cursor->CloseCursor(false);
  }
  // A test that ends early, by an assertion or an unexpected exception, can leave a fault armed;
  // without this it would fire in the next test's file operations.
  void TearDown() override { OSFaultInjector::Clear(); }

  // The table's current definitions, as an alteration starts from them.
  void Current(std::vector<TFieldDefinition>& fields, int& numberOfIndexes, TIndexDefinitions& indexes) {
    // The cursor is local, so the table is closed again by the time Alter opens it exclusively.
    auto cursor = Open();
    fields.clear();
    // Field positions count from 1 while the vector counts from 0, which is why the tests write
    // fields[kNome - 1].
    for (uint16_t position = 1; position <= cursor->FieldCount(); ++position) {
      TFieldDefinition field = cursor->GetFieldDefinitionByPos(position);
      fields.push_back(field);
    }
    // The count leaves out the primary index at position 0, so the loop below runs up to and
    // including it. The text index has a fixed slot of its own outside that range and is copied
    // separately.
    numberOfIndexes = cursor->IndexCount();
    indexes = TIndexDefinitions{};
    for (int position = 0; position <= numberOfIndexes; ++position)
      indexes[static_cast<size_t>(position)] = cursor->GetIndexDefinition(static_cast<uint8_t>(position));
    indexes[kTextIndexPos] = cursor->GetIndexDefinition(kTextIndexPos);
  }

  // Static because Alter's default argument calls it, and a default argument has no object to call
  // a member on.
  static TNewTableOptions Options() {
    TNewTableOptions options;
    options.LocaleID = test::kEstoqueLocale;
    options.IndexPageSize = 1024;
    options.BlobBlockSize = 64;
    options.LastAutoIncID = -1;
    return options;
  }

  // Alters with the given changes; the data-lost callback answers with `answer` and records each loss.
  void Alter(
      const std::function<void(std::vector<TFieldDefinition>&, int&, TIndexDefinitions&)>& change,
      bool suppressBackups = false, const std::function<void(bool&, bool&)>& answer = [](bool&, bool&) {},
      TNewTableOptions options = Options()) {
    std::vector<TFieldDefinition> fields;
    int numberOfIndexes = 0;
    TIndexDefinitions indexes{};
    // The change is applied to a fresh copy of the current definitions, so a test states only what
    // differs, and a second Alter in the same test starts from what the first one left.
    Current(fields, numberOfIndexes, indexes);
    change(fields, numberOfIndexes, indexes);
    TDataCursor cursor(*directory);
    cursor.SetTableName("estoque");
    // AlterTable refuses a cursor without exclusive access, and one that is already open, so the
    // cursor is only configured here and never opened.
    cursor.SetExclusive(true);
    cursor.SetDataLostCallback(
        nullptr, [&](TClientData*, uint8_t cause, const std::string& context, bool& go, bool& stopAsking) {
          // Losses pile up over all Alter calls of a test; one that checks a second alteration has
          // to clear the list first. The loss is recorded before the answer is given, so a loss
          // that stops the alteration is in the list too.
          losses.push_back({cause, context});
          answer(go, stopAsking);
        });
    cursor.SetIndexBuildMemory(buildMemory);
    // Keeps the highest number seen, not the last: the files may be gone again by the final
    // progress step.
    cursor.SetProgressCallback(nullptr, [&](TClientData*, uint16_t) {
      tempFilesSeen = std::max(tempFilesSeen, OpenPrivateTempFiles());
    });
    cursor.AlterTable(options, fields, numberOfIndexes, indexes,
                      {.SuppressBackups = suppressBackups, .SendDataLost = true});
  }

  // code -> (quantity, name) of the visible records.
  std::map<std::string, std::pair<std::string, std::string>> Rows() {
    auto cursor = Open();
    // Keyed by code, so two records with the same code would show as one; the tests keep codes
    // distinct.
    std::map<std::string, std::pair<std::string, std::string>> rows;
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) {
      auto text = [&](int position) {
        const TFieldDefinition& field = cursor->GetFieldDefinitionByPos(position);
        // Null reads as "-", which tells it apart from an empty text.
        if (FieldIsNull(field, record.data()))
          return std::string("-");
        // Integers become decimal text, so the expected map has the same form before and after a
        // field changes between integer and string: quantity 2 is "2" either way.
        if (field.DataType == dtInteger)
          return std::to_string(Int(*cursor, record.data(), position));
        return Text(*cursor, record.data(), position);
      };
      // Fields are read by position and not by name, so a renamed field still compares equal.
      rows[Text(*cursor, record.data(), kCodigo)] = {text(kQtde),
                                                     cursor->FieldCount() >= kNome ? text(kNome) : ""};
    }
    return rows;
  }

  // The three files joined into one run of bytes: a single comparison shows that neither records,
  // indexes, BLOBs nor any header changed.
  std::vector<uint8_t> Files() {
    std::vector<uint8_t> bytes;
    for (const char* name : {"estoque.dat", "estoque.idx", "estoque.blb"}) {
      const std::vector<uint8_t> file = test::FileBytes(dir.File(name));
      bytes.insert(bytes.end(), file.begin(), file.end());
    }
    return bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }
  bool AnyBackup() const { return Exists("estoque.dbk") || Exists("estoque.ibk") || Exists("estoque.bbk"); }

  std::vector<Loss> losses;
  // The memory budget of the alteration's index builds, and the most files it held open in the
  // private temporary folder at a progress step.
  size_t buildMemory = kIndexBuildMemoryBytes;
  // Stays 0 when the index builds never needed a temporary file.
  int tempFilesSeen = 0;
  std::unique_ptr<test::TempDir> privateDir;
};

// The alteration that needs no rewrite. A field name, an index name, the description and the
// auto-increment subtype change together, and the records must read as before.
TEST_F(TableAlter, NamesDescriptionsAndAnAutoIncrementDroppedChangeOnlyTheDefinitions) {
  const std::vector<uint8_t> index = test::FileBytes(dir.File("estoque.idx"));
  const auto rows = Rows();
  TNewTableOptions options = Options();
  options.Description = "Estoque central";
  Alter(
      [](std::vector<TFieldDefinition>& fields, int&, TIndexDefinitions& indexes) {
        fields[kNome - 1].FieldName = "Descricao";
        fields[0].SubType = 0; // auto-increment to plain integer
        indexes[2].IndexName = "PorQuantidade";
      },
      false, [](bool&, bool&) {}, options);
  EXPECT_FALSE(AnyBackup()) << "no rewrite";
  const std::vector<uint8_t> after = test::FileBytes(dir.File("estoque.idx"));
  // Only the sizes are compared: the index file holds the index names, so the renaming changes
  // some of its bytes.
  ASSERT_EQ(after.size(), index.size()) << "no index page written";
  auto cursor = Open();
  EXPECT_EQ(cursor->GetFieldDefinitionByPos(kNome).FieldName, "Descricao");
  EXPECT_EQ(cursor->GetFieldDefinitionByPos(1).SubType, 0);
  EXPECT_EQ(cursor->Description(), "Estoque central");
  EXPECT_TRUE(cursor->IndexExists("PorQuantidade"));
  cursor->SetIndexName("PorQuantidade");
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"C1", "C2", "C3", "C4"}));
  cursor.reset();
  EXPECT_EQ(Rows(), rows);
}

// Adding auto-increment is not the mirror of dropping it. Dropping it in the first step changes
// definitions only and leaves no backup, so the three backups found at the end can only come from
// the second step, which rewrites data, index and BLOB file.
TEST_F(TableAlter, PlainIntegerBecomingAutoIncrementRebuildsTheTable) {
  Alter([](std::vector<TFieldDefinition>& fields, int&, TIndexDefinitions&) { fields[0].SubType = 0; });
  EXPECT_FALSE(AnyBackup());
  Alter(
      [](std::vector<TFieldDefinition>& fields, int&, TIndexDefinitions&) { fields[0].SubType = stAutoInc; });
  EXPECT_TRUE(Exists("estoque.dbk") && Exists("estoque.ibk") && Exists("estoque.bbk"));
  EXPECT_EQ(Rows().size(), 4u);
}

// Runs the same change twice: first stopped at the first loss, then let through. The stop has to
// come first, since its check needs the files of the untouched table.
TEST_F(TableAlter, DroppedFieldIsReportedPerRecordUntilStopAskingAndAStopLeavesTheFilesAsTheyWere) {
  auto dropName = [](std::vector<TFieldDefinition>& fields, int&, TIndexDefinitions& indexes) {
    fields.erase(fields.begin() + (kNome - 1));
    indexes[3] = indexes[4]; // PorNome goes, PorQtdeDesc moves up
    indexes[4] = TIndexDefinition{};
    indexes[kTextIndexPos].KeyFields = {};
    // Obs is given by its number in the old list, 5, although only four fields remain; the
    // alteration itself renumbers it to 4, as checked at the end.
    indexes[kTextIndexPos].KeyFields[0] = 5;
  };
  const std::vector<uint8_t> before = Files();
  std::vector<TFieldDefinition> fields;
  // A stop asked for by the callback is an ordinary return and not an engine error, hence 0.
  EXPECT_EQ(test::ErrorOf([&] {
              Alter(
                  [&](std::vector<TFieldDefinition>& f, int& n, TIndexDefinitions& i) {
                    dropName(f, n, i);
                    // The index count is not derived from the slots: leaving it at 4 would still
                    // count the emptied slot.
                    n = 3;
                  },
                  false, [](bool& go, bool&) { go = false; });
            }),
            0);
  // One loss and not four, because the answer to the first record's loss ended the rebuild.
  EXPECT_EQ(losses, (std::vector<Loss>{{3, "Nome"}}));
  EXPECT_EQ(Files(), before) << "a stopped rebuild changes no byte";
  EXPECT_FALSE(AnyBackup());

  losses.clear();
  Alter([&](std::vector<TFieldDefinition>& f, int& n, TIndexDefinitions& i) {
    dropName(f, n, i);
    n = 3;
  });
  // The default answer changes neither flag, so the rebuild goes on and asks again for each of the
  // four records.
  EXPECT_EQ(losses, (std::vector<Loss>(4, {3, "Nome"}))) << "once per record";
  EXPECT_TRUE(Exists("estoque.dbk"));
  auto cursor = Open();
  EXPECT_EQ(cursor->FieldCount(), 4);
  EXPECT_EQ(cursor->GetFieldDefinitionByPos(4).FieldName, "Obs");
  EXPECT_EQ(cursor->GetFieldDefinitionByPos(4).FieldNum, 4) << "renumbered";
  EXPECT_EQ(cursor->IndexCount(), 3);
  VerifyIndexes(*cursor);
  cursor->SetIndexName("PorQtdeDesc");
  // Quantities 3, 2, 2, 1 in descending order; C2 and C3 tie on 2 and keep the order they were
  // inserted in.
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"C4", "C2", "C3", "C1"}));
}

// The callback sets stopAsking but leaves go alone: the rebuild finishes with all four records,
// and the losses of the other three pass without a call.
TEST_F(TableAlter, StopAskingReportsOnlyTheFirstLoss) {
  Alter(
      [](std::vector<TFieldDefinition>& fields, int& n, TIndexDefinitions& indexes) {
        fields.erase(fields.begin() + (kNome - 1));
        indexes[3] = indexes[4];
        indexes[4] = TIndexDefinition{};
        indexes[kTextIndexPos].KeyFields = {};
        indexes[kTextIndexPos].KeyFields[0] = 5;
        n = 3;
      },
      false, [](bool&, bool& stopAsking) { stopAsking = true; });
  EXPECT_EQ(losses, (std::vector<Loss>{{3, "Nome"}}));
  EXPECT_EQ(Rows().size(), 4u);
}

// Converts in both directions at once. Quantities 1, 2, 2, 3 become text without loss. Of the
// names, "12" and "7" become numbers, while "x" and "y" become null with one loss each; the
// records themselves stay.
TEST_F(TableAlter, ConvertedTypesKeepWhatConvertsAndReportWhatDoesNot) {
  Alter([](std::vector<TFieldDefinition>& fields, int&, TIndexDefinitions& indexes) {
    fields[kQtde - 1].DataType = dtString; // integer to text: always converts
    fields[kQtde - 1].Length = 10;
    fields[kNome - 1].DataType = dtInteger; // text to integer: only numbers convert
    fields[kNome - 1].Length = 0;
    // Nome stops being text in this change, so the text index is keyed on field 5 alone.
    indexes[kTextIndexPos].KeyFields = {};
    indexes[kTextIndexPos].KeyFields[0] = 5;
  });
  EXPECT_EQ(losses, (std::vector<Loss>{{4, "Nome"}, {4, "Nome"}}));
  EXPECT_EQ(Rows(), (std::map<std::string, std::pair<std::string, std::string>>{
                        {"C1", {"1", "12"}}, {"C2", {"2", "-"}}, {"C3", {"2", "7"}}, {"C4", {"3", "-"}}}));
  auto cursor = Open();
  VerifyIndexes(*cursor);
}

// Making an index unique rebuilds the indexes in place. C3 repeats C2's quantity 2, which gives
// exactly one loss; the answer decides whether C3 is removed or the index file is put back.
TEST_F(TableAlter, UniqueIndexOverDuplicatesRemovesThemAfterThePassOrUndoesTheIndexFile) {
  auto uniqueQtde = [](std::vector<TFieldDefinition>&, int&, TIndexDefinitions& indexes) {
    indexes[2].KeyUnique = true; // PorQtde: C2 and C3 share quantity 2
  };
  const std::vector<uint8_t> data = test::FileBytes(dir.File("estoque.dat"));
  Alter(uniqueQtde, false, [](bool& go, bool&) { go = false; });
  EXPECT_EQ(losses, (std::vector<Loss>{{1, "PorQtde"}}));
  // The duplicate's record is deleted only after the pass over the records, so a stop during the
  // pass finds the data file still unchanged.
  EXPECT_EQ(test::FileBytes(dir.File("estoque.dat")), data);
  EXPECT_FALSE(Exists("estoque.ibk"));
  EXPECT_EQ(Rows().size(), 4u);
  {
    auto cursor = Open();
    // The undo restores the definition as well as the pages: the index is not unique again.
    EXPECT_FALSE(cursor->GetIndexDefinition(2).KeyUnique);
    VerifyIndexes(*cursor);
  }

  losses.clear();
  Alter(uniqueQtde);
  EXPECT_EQ(losses, (std::vector<Loss>{{1, "PorQtde"}}));
  EXPECT_TRUE(Exists("estoque.ibk")) << "the undo copy stays as the index backup";
  // The records stay in their file and only C3 is deleted there, so no data backup is made.
  EXPECT_FALSE(Exists("estoque.dbk"));
  auto cursor = Open();
  EXPECT_TRUE(cursor->GetIndexDefinition(2).KeyUnique);
  // The earlier of two equal records is the one that stays.
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"C1", "C2", "C4"}));
  EXPECT_EQ(cursor->RecordCount(), 3);
  VerifyIndexes(*cursor);
}

TEST_F(TableAlter, TwoNewUniqueIndexesRefuseInRecordOrderAndARefusedRecordHoldsNoKey) {
  {
    auto cursor = Open(true);
    Insert(*cursor, "C5", 1, "z");  // quantity of C1: refused by PorQtde, so its name "z" is taken by none
    Insert(*cursor, "C6", 9, "z");  // kept: the only "z" before it was refused
    Insert(*cursor, "C7", 10, "x"); // name of C2: refused by PorNome
    Insert(*cursor, "C8", 2, "x");  // both taken: PorQtde, the first in index order, is named
    cursor->CloseCursor(false);
  }
  Alter([](std::vector<TFieldDefinition>&, int&, TIndexDefinitions& indexes) {
    indexes[2].KeyUnique = true;
    indexes[3].KeyUnique = true;
  });
  // The first loss is C3 from the fixture's rows, which repeats C2's quantity. C5, C7 and C8
  // follow in insertion order, one loss each, even for C8, which clashes in both indexes. Of the
  // eight records four remain.
  EXPECT_EQ(losses, (std::vector<Loss>{{1, "PorQtde"}, {1, "PorQtde"}, {1, "PorNome"}, {1, "PorQtde"}}));
  EXPECT_EQ(Rows(), (std::map<std::string, std::pair<std::string, std::string>>{
                        {"C1", {"1", "12"}}, {"C2", {"2", "x"}}, {"C4", {"3", "y"}}, {"C6", {"9", "z"}}}));
  auto cursor = Open();
  EXPECT_EQ(cursor->RecordCount(), 4);
  VerifyIndexes(*cursor);
}

// A rebuild of the whole table (a new field) builds every index bottom-up, the unique ones too: their
// refusals come in record order and a refused record holds no key, as in the rebuild in place, also
// when the kept keys and the gathered entries go through sorted runs past the memory budget.
struct BudgetCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  size_t memory;
  // Whether temporary files must be seen during the build.
  bool throughRuns;
};

// Runs the whole-table rebuild once within the normal memory budget and once with 512 bytes; the
// outcome must be the same.
class TableAlterBudget : public TableAlter, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(TableAlterBudget, WholeTableRebuildRefusesDuplicatesOfUniqueIndexesInRecordOrder) {
  std::map<std::string, std::pair<std::string, std::string>> kept{
      {"C1", {"1", "12"}}, {"C2", {"2", "x"}}, {"C4", {"3", "y"}}, {"C6", {"9", "z"}}};
  {
    auto cursor = Open(true);
    // Distinct records first, so that the clashes below meet keys kept long before them.
    for (int i = 0; i < 150; ++i) {
      // Quantities 100 to 249 and names "n0" to "n149" clash with no other record, so all 150 stay
      // and the expected losses are the same four as without them.
      const std::string code = "D" + std::to_string(1000 + i), name = "n" + std::to_string(i);
      Insert(*cursor, code, 100 + i, name);
      kept[code] = {std::to_string(100 + i), name};
    }
    Insert(*cursor, "C5", 1, "z");
    Insert(*cursor, "C6", 9, "z");
    Insert(*cursor, "C7", 10, "x");
    Insert(*cursor, "C8", 2, "x");
    cursor->CloseCursor(false);
  }
  buildMemory = GetParam().memory;
  Alter([](std::vector<TFieldDefinition>& fields, int&, TIndexDefinitions& indexes) {
    // The new field is what forces the whole table to be rebuilt; the two unique flags alone would
    // rebuild only the indexes in place.
    fields.push_back(test::TableField(6, "Extra", dtInteger));
    indexes[2].KeyUnique = true;
    indexes[3].KeyUnique = true;
  });
  // Shows that the budget took effect. Without this check the small case could pass while building
  // in memory, and the path through sorted runs would go untested.
  EXPECT_EQ(tempFilesSeen > 0, GetParam().throughRuns) << tempFilesSeen;
  // C3 repeats C2's quantity; C5 C1's; C7 C2's name; C8 both, PorQtde first in index order.
  EXPECT_EQ(losses, (std::vector<Loss>{{1, "PorQtde"}, {1, "PorQtde"}, {1, "PorNome"}, {1, "PorQtde"}}));
  EXPECT_EQ(Rows(), kept);
  auto cursor = Open();
  EXPECT_EQ(cursor->FieldCount(), 6);
  EXPECT_EQ(cursor->RecordCount(), static_cast<int32_t>(kept.size()));
  VerifyIndexes(*cursor);
}

INSTANTIATE_TEST_SUITE_P(Budgets, TableAlterBudget,
                         ::testing::Values(BudgetCase{"InMemory", kIndexBuildMemoryBytes, false},
                                           BudgetCase{"ThroughRuns", 512, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fails the first, second, third call and so on of each kind of operation, until an alteration
// runs through without reaching the chosen call. After each attempt the table must open as the old
// one with 5 fields or the new one with 6, with sound indexes and the same records.
TEST_F(TableAlter, FailingWritesFlushesAndRenamesLeaveTheOldOrTheNewTable) {
  auto addField = [](std::vector<TFieldDefinition>& fields, int&, TIndexDefinitions&) {
    fields.push_back(test::TableField(6, "Extra", dtInteger));
  };
  const auto rows = Rows();
  for (OSFaultOperation operation :
       {OSFaultOperation::kWrite, OSFaultOperation::kFlush, OSFaultOperation::kRename}) {
    for (int nth = 1;; ++nth) {
      OSFault fault;
      fault.operation = operation;
      fault.nth = nth;
      OSFaultInjector::Arm(fault);
      bool altered = true;
      try {
        Alter(addField, true);
      } catch (const EQORVANEngineError&) {
        altered = false;
      }
      // Read before Clear, and cleared before the table is opened again, so that the checks below
      // run without a fault armed.
      const int fired = OSFaultInjector::Fired();
      OSFaultInjector::Clear();
      auto cursor = Open();
      const uint16_t fields = cursor->FieldCount();
      ASSERT_TRUE(fields == 5 || fields == 6) << static_cast<int>(operation) << " call " << nth;
      // Success means the new table, even if a fault fired on the way. After an error both
      // structures are allowed, since the failing call may come once the new files are already in
      // place.
      if (altered) {
        ASSERT_EQ(fields, 6);
      }
      VerifyIndexes(*cursor);
      // The cursor must be gone before the Alter below, which opens the table exclusively.
      cursor.reset();
      ASSERT_EQ(Rows(), rows);
      if (fields == 6) {
        // Back to the old structure for the next round.
        Alter([](std::vector<TFieldDefinition>& f, int&, TIndexDefinitions&) { f.pop_back(); }, true,
              [](bool&, bool& stopAsking) { stopAsking = true; });
      }
      // Nothing fired, so the alteration makes fewer than nth calls of this kind and each of them
      // has had its turn.
      if (fired == 0)
        break;
    }
  }
}

// The definitions passed in the first two calls are the table's own and valid, so only the state
// of the cursor can be the reason for the refusal.
TEST_F(TableAlter, PreconditionsAndDefinitionErrorsComeFirst) {
  std::vector<TFieldDefinition> fields;
  int numberOfIndexes = 0;
  TIndexDefinitions indexes{};
  Current(fields, numberOfIndexes, indexes);
  TNewTableOptions options = Options();
  auto open = Open(true);
  EXPECT_EQ(test::ErrorOf([&] { open->AlterTable(options, fields, numberOfIndexes, indexes); }),
            QORVAN_TABLEOPEN);
  // Closed before the next case, which is to fail for the missing exclusive access and not for the
  // open table.
  open.reset();
  TDataCursor shared(*directory);
  shared.SetTableName("estoque");
  EXPECT_EQ(test::ErrorOf([&] { shared.AlterTable(options, fields, numberOfIndexes, indexes); }),
            QORVAN_NEEDEXCLACCESS);
  EXPECT_EQ(test::ErrorOf([&] {
              Alter([](std::vector<TFieldDefinition>&, int&, TIndexDefinitions& indexes) {
                indexes[1].KeyFields[0] = 42; // no such field
              });
            }),
            QORVAN_INVALIDIDXDESC);
  // The bad key field is found before any file is touched, so not even a backup is begun.
  EXPECT_FALSE(AnyBackup());
}

} // namespace table_alter_test
} // namespace qorvan
