// The in-memory table: fields set in code, appending, editing, deleting, locating, loading from a
// dataset with a row cap, sorting both ways, BLOB values and the filter text.

#include "platform/data/mem_table.h"
#include "platform/data/streams.h"
#include "tests/platform/data/vector_dataset.h"
#include "tests/support/error_capture.h"

#include <gtest/gtest.h>

using qorvan::test::ErrorMessageOf;

namespace platform::testing {
namespace mem_table_test {

std::vector<std::string> Column(TDataSet& ds, const std::string& name) {
  std::vector<std::string> values;
  ds.First();
  while (!ds.Eof()) {
    values.push_back(ds.FieldByName(name).AsString());
    ds.Next();
  }
  return values;
}

// The reorganisation list: a table built in code, filled with rows and edited in place.
TEST(MemTable, FieldsSetInCodeTakeRowsEditsAndDeletes) {
  TMemTable table;
  table.FieldDefs().Add("Check", ftBoolean);
  table.FieldDefs().Add("Resultado", ftString, 5);
  table.FieldDefs().Add("Descricao", ftString, 30);
  table.FieldDefs().Add("Registros", ftInteger);
  table.CreateDataSet();
  EXPECT_TRUE(table.Eof());
  table.AppendRecord({TVariant(true), TVariant(""), TVariant("Usuários"), TVariant(0)});
  table.AppendRecord({TVariant(true), TVariant(""), TVariant("Opções de Acesso"), TVariant(0)});
  table.AppendRecord({TVariant(true), TVariant(""), TVariant("Configuração"), TVariant(0)});
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(table.RecNo(), 3);
  EXPECT_TRUE(table.Locate("Descricao", TVariant("opções de acesso"), {TLocateOption::loCaseInsensitive}));
  EXPECT_EQ(table.RecNo(), 2);
  table.Edit();
  table.FieldByName("Check").SetAsBoolean(false);
  table.FieldByName("Resultado").SetAsString("Erro longo demais"); // cut to the field's 5 bytes
  table.FieldByName("Registros").SetAsInteger(42);
  table.Post();
  EXPECT_EQ(table.FieldByName("Resultado").AsString(), "Erro ");
  EXPECT_FALSE(table.FieldByName("Check").AsBoolean());
  EXPECT_TRUE(table.FieldByName("Resultado").IsNull() == false);
  table.First();
  table.Delete();
  EXPECT_EQ(Column(table, "Descricao"), (std::vector<std::string>{"Opções de Acesso", "Configuração"}));
  EXPECT_EQ(table.FieldByName("Descricao").DataSize(), 31);
  table.EmptyTable();
  EXPECT_TRUE(table.Active());
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.RecordCount(), 0);
  table.Append();
  table.FieldByName("Descricao").SetAsString("x");
  table.Post();
  table.Close();
  table.Open(); // reopening empties the table
  EXPECT_EQ(table.RecordCount(), 0);
}

TEST(MemTable, LoadsFromADatasetWithAStructureAndACapAndSortsBothWays) {
  auto source = std::make_unique<TVectorDataSet>(
      std::vector<TFieldDef>{Def("MEM_NUMMATERIAL", ftInteger), Def("MEM_MATERIAL", ftString, 40),
                             Def("MEM_QTD", ftFloat), Def("MEM_DATA", ftDate)});
  const char* names[] = {"parafuso", "Arruela", "porca", "arruela", "Bucha"};
  for (int i = 0; i < 5; ++i) {
    source->AddRow({TVariant(i + 1), TVariant(names[i]), TVariant(i * 0.5), TVariant::Date(45000 + i)});
  }
  TMemTable table;
  table.LoadFromDataSet(*source, 4, true);
  EXPECT_FALSE(source->Active()); // opened for the copy and closed again
  EXPECT_EQ(table.RecordCount(), 4);
  EXPECT_EQ(table.Fields().Count(), 4);
  EXPECT_EQ(table.FieldByName("MEM_MATERIAL").Size(), 40);
  EXPECT_EQ(table.FieldByName("MEM_DATA").DataType(), ftDate);
  EXPECT_EQ(table.FieldByName("MEM_DATA").AsDateTime(), 45000);
  table.SortOnFields("MEM_MATERIAL", false, false);
  EXPECT_EQ(Column(table, "MEM_MATERIAL"),
            (std::vector<std::string>{"arruela", "Arruela", "parafuso", "porca"}));
  table.SortOnFields("MEM_MATERIAL", false, true);
  EXPECT_EQ(Column(table, "MEM_MATERIAL"),
            (std::vector<std::string>{"porca", "parafuso", "Arruela", "arruela"}));
  table.SortOnFields("MEM_QTD", false, true);
  EXPECT_EQ(Column(table, "MEM_NUMMATERIAL"), (std::vector<std::string>{"4", "3", "2", "1"}));
  // A new row takes its place in the order.
  table.AppendRecord({TVariant(9), TVariant("z"), TVariant(1.25)});
  EXPECT_EQ(Column(table, "MEM_NUMMATERIAL"), (std::vector<std::string>{"4", "9", "3", "2", "1"}));
  EXPECT_EQ(ErrorMessageOf([&] { table.SortOnFields("Nada", false, false); }), "Field 'Nada' not found");
  // Without copying the structure, fields are matched by name.
  TMemTable narrow;
  narrow.FieldDefs().Add("MEM_MATERIAL", ftString, 3);
  narrow.FieldDefs().Add("MEM_QTD", ftInteger);
  narrow.CreateDataSet();
  narrow.LoadFromDataSet(*source, 0, false);
  EXPECT_EQ(Column(narrow, "MEM_MATERIAL"), (std::vector<std::string>{"par", "Arr", "por", "arr", "Buc"}));
  EXPECT_EQ(Column(narrow, "MEM_QTD"), (std::vector<std::string>{"0", "1", "1", "2", "2"}));
}

// Rows are found by their bookmarks in an order that starts at the newest row, after a row went, and
// after the table was emptied and filled again (its rows are numbered on from where they were).
TEST(MemTable, BookmarksFindTheirRowsInAnyOrderAfterDeletesAndRefills) {
  TMemTable table;
  table.FieldDefs().Add("Id", ftInteger);
  table.CreateDataSet();
  for (int id = 1; id <= 5; ++id)
    table.AppendRecord({TVariant(id)});
  table.SortOnFields("Id", false, true);
  std::vector<std::pair<int, TBookmark>> marks;
  for (table.First(); !table.Eof(); table.Next())
    marks.emplace_back(table.FieldByName("Id").AsInteger(), table.GetBookmark());
  ASSERT_EQ(marks.front().first, 5);
  table.GotoBookmark(marks[2].second);
  table.Delete();
  EXPECT_EQ(Column(table, "Id"), (std::vector<std::string>{"5", "4", "2", "1"}));
  for (const auto& [id, mark] : marks) {
    EXPECT_EQ(table.BookmarkValid(mark), id != 3) << id;
    if (id == 3)
      continue;
    table.GotoBookmark(mark);
    EXPECT_EQ(table.FieldByName("Id").AsInteger(), id);
    EXPECT_EQ(table.RecNo(), id > 3 ? 6 - id : 5 - id);
  }
  table.EmptyTable();
  table.AppendRecord({TVariant(7)});
  table.AppendRecord({TVariant(6)});
  EXPECT_FALSE(table.BookmarkValid(marks[0].second));
  EXPECT_EQ(Column(table, "Id"), (std::vector<std::string>{"7", "6"}));
  table.Last();
  const TBookmark last = table.GetBookmark();
  table.First();
  table.GotoBookmark(last);
  EXPECT_EQ(table.FieldByName("Id").AsInteger(), 6);
}

TEST(MemTable, BlobValuesAreCopiedOnWriteAndDroppedOnCancel) {
  TMemTable table;
  table.FieldDefs().Add("Id", ftInteger);
  table.FieldDefs().Add("Obs", ftMemo);
  table.CreateDataSet();
  table.AppendRecord({TVariant(1), TVariant("primeira versão")});
  EXPECT_EQ(table.FieldByName("Obs").AsString(), "primeira versão");
  EXPECT_EQ(table.FieldByName("Obs").DisplayText(), "(MEMO)");
  table.Edit();
  {
    auto stream = table.CreateBlobStream(table.FieldByName("Obs"), TBlobStreamMode::bmReadWrite);
    stream->Seek(0, TSeekOrigin::soEnd);
    stream->Write("!", 1);
  }
  EXPECT_TRUE(table.Modified());
  EXPECT_EQ(table.FieldByName("Obs").AsString(), "primeira versão!");
  table.Cancel();
  EXPECT_EQ(table.FieldByName("Obs").AsString(), "primeira versão");
  table.Edit();
  table.FieldByName("Obs").SetAsString("segunda");
  table.Post();
  EXPECT_EQ(table.FieldByName("Obs").AsString(), "segunda");
  table.Edit();
  table.FieldByName("Obs").Clear();
  table.Post();
  EXPECT_TRUE(table.FieldByName("Obs").IsNull());
  EXPECT_EQ(table.FieldByName("Obs").DisplayText(), "(Memo)");
  EXPECT_EQ(
      ErrorMessageOf([&] { table.CreateBlobStream(table.FieldByName("Obs"), TBlobStreamMode::bmWrite); }),
      "Dataset is not in edit or insert mode");
  EXPECT_EQ(ErrorMessageOf([&] { table.CreateBlobStream(table.FieldByName("Id"), TBlobStreamMode::bmRead); }),
            "Field 'Id' is not a blob field");
}

TEST(MemTable, PersistentFieldsDescribeTheTableWhenNoDefinitionsAreGiven) {
  TMemTable table;
  table.CreateField("MEM_NUMMATERIAL", ftInteger);
  table.CreateField("MEM_QTD", ftFloat);
  TField& total = table.CreateField("Total", ftFloat, 0, TFieldKind::fkCalculated);
  table.OnCalcFields = [](TDataSet& d) {
    d.FieldByName("Total").SetAsFloat(d.FieldByName("MEM_QTD").AsFloat() * 10);
  };
  table.Open();
  table.AppendRecord({TVariant(1), TVariant(2.5)});
  EXPECT_DOUBLE_EQ(total.AsFloat(), 25.0);
  EXPECT_EQ(table.ValueAt(1, total), TVariant(25.0));
  EXPECT_EQ(table.FieldDefs().Count(), 2);
}

TEST(MemTable, DisplayAndEditFormatsWriteNumbersAndDates) {
  TMemTable table;
  table.FieldDefs().Add("MEM_TOTAL", ftFloat);
  table.FieldDefs().Add("MEM_DATA", ftDate);
  table.CreateDataSet();
  TField& total = table.FieldByName("MEM_TOTAL");
  TField& date = table.FieldByName("MEM_DATA");
  total.SetDisplayFormat(",0.00");
  date.SetDisplayFormat("dd/mm/yy");
  table.Append();
  EXPECT_EQ(total.DisplayText(), ""); // null shows nothing
  total.SetAsFloat(1234.565);
  date.SetAsString("05/01/2024");
  table.Post();
  EXPECT_EQ(total.DisplayText(), "1.234,57");
  EXPECT_EQ(total.Text(), "1234,565"); // no edit format: the plain value
  total.SetEditFormat("0.0");
  EXPECT_EQ(total.Text(), "1234,6");
  EXPECT_EQ(date.DisplayText(), "05/01/24");
  EXPECT_EQ(date.Text(), "05/01/2024");
  total.OnGetText = [](TField&, std::string& text, bool) { text = "fixo"; };
  EXPECT_EQ(total.DisplayText(), "fixo");
}

// A link that counts the changes and scrolls it hears.
class TCountingLink : public TDataLink {
public:
  int Changes = 0;
  int Scrolls = 0;

protected:
  void DataSetChanged() override { ++Changes; }
  void DataSetScrolled(int) override { ++Scrolls; }
};

// Rows copied out of another in-memory table keep every value, NULL and BLOB, a text written shorter
// over a longer one included. The copy walks an open source from its first row and leaves it where
// Next would (past the cap, or on its last row at its end); the source's links hear one change, and
// its scroll handlers, when it has them, once per row walked.
TEST(MemTable, CopiesOfAnotherTableKeepTheirValuesAndLeaveItWhereNextWould) {
  TMemTable source;
  source.FieldDefs().Add("Id", ftInteger);
  source.FieldDefs().Add("Nome", ftString, 6);
  source.FieldDefs().Add("Qtd", ftFloat);
  source.FieldDefs().Add("Data", ftDate);
  source.FieldDefs().Add("Ativo", ftBoolean);
  source.FieldDefs().Add("Obs", ftMemo);
  source.CreateDataSet();
  source.AppendRecord({TVariant(1), TVariant("abcdef"), TVariant(1.5), TVariant::Date(45000), TVariant(true),
                       TVariant("nota")});
  source.AppendRecord({TVariant(2)});
  source.AppendRecord(
      {TVariant(3), TVariant("abcdef"), TVariant(0.0), TVariant::Date(45001), TVariant(false)});
  source.Edit();
  source.FieldByName("Nome").SetAsString("ab");
  source.Post();
  source.AppendRecord({TVariant(4), TVariant("x"), TVariant(2.25)});
  TDataSource link;
  link.SetDataSet(&source);
  TCountingLink grid;
  grid.SetBufferCount(3); // a window of rows past the current one, as a grid keeps
  grid.SetDataSource(&link);
  source.Last();
  grid.Changes = grid.Scrolls = 0;

  TMemTable copy;
  copy.LoadFromDataSet(source, 0, true);
  ASSERT_EQ(copy.RecordCount(), 4);
  EXPECT_TRUE(source.Eof());
  EXPECT_EQ(source.FieldByName("Id").AsInteger(), 4);
  EXPECT_EQ(grid.Changes, 1);
  EXPECT_EQ(grid.Scrolls, 0);
  copy.First();
  for (source.First(); !source.Eof(); source.Next(), copy.Next()) {
    for (TField* field : source.Fields().Items()) {
      SCOPED_TRACE(field->FieldName() + " of row " + std::to_string(source.RecNo()));
      EXPECT_EQ(copy.FieldByName(field->FieldName()).IsNull(), field->IsNull());
      EXPECT_EQ(copy.FieldByName(field->FieldName()).Value(), field->Value());
    }
  }
  copy.SetRecNo(3);
  EXPECT_EQ(copy.FieldByName("Nome").AsString(), "ab");
  // Copied rows are written over and removed like any other, and an emptied table takes copies again.
  copy.Edit();
  copy.FieldByName("Nome").SetAsString("abcdef");
  copy.Post();
  EXPECT_EQ(copy.FieldByName("Nome").AsString(), "abcdef");
  copy.First();
  copy.Delete();
  EXPECT_EQ(copy.FieldByName("Id").AsInteger(), 2);
  copy.EmptyTable();
  copy.LoadFromDataSet(source, 0, false);
  EXPECT_EQ(Column(copy, "Nome"), (std::vector<std::string>{"abcdef", "", "ab", "x"}));

  TMemTable capped;
  capped.LoadFromDataSet(source, 2, true);
  EXPECT_EQ(capped.RecordCount(), 2);
  EXPECT_FALSE(source.Eof());
  EXPECT_EQ(source.FieldByName("Id").AsInteger(), 3);

  int before = 0, after = 0;
  source.BeforeScroll = [&](TDataSet&) { ++before; };
  source.AfterScroll = [&](TDataSet&) { ++after; };
  TMemTable heard;
  heard.LoadFromDataSet(source, 0, true);
  EXPECT_EQ(heard.RecordCount(), 4);
  EXPECT_EQ(before, 5); // First and four steps
  EXPECT_EQ(after, 5);
  EXPECT_TRUE(source.Eof());
}

} // namespace mem_table_test
} // namespace platform::testing
