// Reports and spreadsheet exports over real datasets on the record contract.

#include "engine/runtime/date_time.h"
#include "platform/data/data_source.h"
#include "platform/report/report_dataset_pipeline.h"
#include "platform/report/report_engine.h"
#include "platform/report/spreadsheet_export.h"
#include "tests/platform/data/vector_dataset.h"
#include "tests/platform/report/report_test_support.h"
#include "tests/support/command_output.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace platform {
namespace report_data_test {

using qorvan::test::CommandOutput;
using testing::Def;
using testing::TVectorDataSet;

// Three records, sorted by Grupo so that a group on it breaks once, after the second row. The
// first name starts with "=", which a spreadsheet could take for a formula, and the last record is
// null in Preco, Cadastro and Ativo. The set is returned closed; callers open it before they read.
std::unique_ptr<TVectorDataSet> Materials() {
  auto ds = std::make_unique<TVectorDataSet>(
      std::vector<TFieldDef>{Def("Codigo", ftInteger), Def("Nome", ftString, 30), Def("Grupo", ftString, 10),
                             Def("Preco", ftFloat), Def("Cadastro", ftDate), Def("Ativo", ftBoolean)});
  const double day = qorvan::EncodeDate(2026, 12, 1);
  ds->AddRow({TVariant(1), TVariant("=SOMA(A1:A9)"), TVariant("Porcas"), TVariant(2.5), TVariant::Date(day),
              TVariant(true)});
  ds->AddRow({TVariant(2), TVariant("Porca M6"), TVariant("Porcas"), TVariant(1234.5),
              TVariant::Date(day + 1), TVariant(false)});
  ds->AddRow(
      {TVariant(3), TVariant("Parafuso 3/8"), TVariant("Parafusos"), TVariant(), TVariant(), TVariant()});
  return ds;
}

// Prints a grouped report over the records and checks both the page and the state the data set is
// left in. The group reads ahead, so the pipeline has to move the cursor back and forth during the
// run.
TEST(ReportData, ReportReadsTheDataSetAndLeavesItOnItsRow) {
  auto data = Materials();
  data->Open();
  // The cursor stands on the third record, yet the page has to begin with the first: the report
  // starts from the top whatever row is current.
  data->Last();
  TDataSource source;
  source.SetDataSet(data.get());
  TReport report;
  report.PrintDate = "12/12/2026";
  TReportGroup& group = report.AddGroup("Grupo");
  group.KeepTogether = true; // reads ahead and comes back through bookmarks
  group.Header.Height = 5;
  auto& name = group.Header.Add<TReportDBText>();
  name.DataField = "Grupo";
  report.Detail.Height = 5;
  auto& code = report.Detail.Add<TReportDBText>();
  code.DataField = "Codigo";
  auto& price = report.Detail.Add<TReportDBText>();
  price.DataField = "Preco";
  price.DisplayFormat = ",0.00";
  auto& when = report.Detail.Add<TReportDBText>();
  when.DataField = "Cadastro";
  auto& active = report.Detail.Add<TReportDBCheckBox>();
  active.DataField = "Ativo";
  group.Footer.Height = 5;
  auto& sum = group.Footer.Add<TReportDBCalc>();
  sum.DataField = "Preco";
  // Ties the sum to this group, so it starts again from zero at each break.
  sum.ResetGroup = &group;
  sum.DisplayFormat = ",0.00";

  // Declared outside the block because the list is read after the pipeline is gone.
  TDisplayList list;
  {
    // The block sets the pipeline's lifetime. Controls stay disabled after GenerateReport returns,
    // for as long as the pipeline lives, and its end enables them again and leaves the cursor on
    // its old row.
    TDataSetPipeline pipeline(source);
    report.Pipeline = &pipeline;
    list = GenerateReport(report);
    EXPECT_TRUE(data->ControlsDisabled());
  }
  EXPECT_FALSE(data->ControlsDisabled());
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 3) << "back on the row it stood on";
  ASSERT_EQ(list.Pages.size(), 1u);
  // The first footer is 2,50 + 1.234,50 = 1.237,00. In the Parafusos group the null price and date
  // still draw an empty text each, and a sum over nothing but a null shows 0,00. Check boxes carry
  // no entry here, so they are counted apart.
  EXPECT_EQ(test::PageTexts(list.Pages[0]),
            (std::vector<std::string>{"Porcas", "1", "2,50", "01/12/2026", "2", "1.234,50", "02/12/2026",
                                      "1.237,00", "Parafusos", "3", "", "", "0,00"}));
  // Each of the three rows draws a box, the null one too, but just the first row holds true: false
  // and null both come out unchecked.
  int checked = 0, boxes = 0;
  for (const TDrawItem& item : list.Pages[0].Items)
    if (item.Kind() == TDrawItem::TKind::CheckBox) {
      ++boxes;
      checked += item.Checked();
    }
  EXPECT_EQ(boxes, 3);
  EXPECT_EQ(checked, 1);

  auto& missing = report.Detail.Add<TReportDBText>();
  missing.DataField = "NaoExiste";
  // The first pipeline ended with its block, so the report needs a new one before it can run
  // again. This time the unknown field name must be what stops it.
  TDataSetPipeline pipeline(source);
  report.Pipeline = &pipeline;
  EXPECT_THROW(GenerateReport(report), std::invalid_argument);
}

// The report reads plain columns from their stored bytes: each kind gives what the field's own readers
// give, null as null, and a number read without its display text differs in nothing else.
TEST(ReportData, EachKindOfColumnReadsAsItsFieldDoes) {
  // One column for each kind of storage, and three ftFloat columns that differ in how their text
  // is made: plain, by a display format and by an event handler.
  TVectorDataSet data({Def("Pequeno", ftSmallint), Def("Palavra", ftWord), Def("Inteiro", ftInteger),
                       Def("Grande", ftLargeint), Def("Real", ftFloat), Def("Formatado", ftFloat),
                       Def("Nomeado", ftFloat), Def("Dia", ftDate), Def("Momento", ftDateTime),
                       Def("Sim", ftBoolean), Def("Nome", ftString, 12), Def("Fixo", ftFixedChar, 4)});
  const double day = qorvan::EncodeDate(2026, 12, 17);
  // Values at the edges of their types: 65535 is the largest ftWord, and -2147483647 - 1 is the
  // smallest 32-bit integer, written so because 2147483648 does not fit an int. 9007199254740993
  // is 2^53 + 1, which a double cannot hold.
  data.AddRow({TVariant(-7), TVariant(65535), TVariant(-2147483647 - 1), TVariant(int64_t{9007199254740993}),
               TVariant(0.1 + 0.2), TVariant(1234.565), TVariant(2.5), TVariant::Date(day),
               TVariant::Date(day + 0.75), TVariant(true), TVariant("Ação ÿ"), TVariant("AB")});
  data.AddRow({TVariant(), TVariant(), TVariant(), TVariant(), TVariant(), TVariant(), TVariant(), TVariant(),
               TVariant(), TVariant(), TVariant(), TVariant()});
  data.Open();
  // Format and handler are set before any value is read, since the loop compares against the text
  // they produce.
  data.FieldByName("Formatado").SetDisplayFormat(",0.00");
  data.FieldByName("Nomeado").OnGetText = [](TField& field, std::string& text, bool) {
    text = "n" + field.AsString();
  };
  // The cursor moves in the loop's own step, so both records are visited and the set ends past the
  // second one.
  for (int row = 0; row < 2; ++row, data.Next()) {
    for (TField* field : data.Fields().Items()) {
      const std::string where = field->FieldName() + " row " + std::to_string(row);
      const TReportValue value = ReportValueOf(*field);
      // In the second record each column is null. Its kind is all there is to compare, so the
      // typed checks below are skipped.
      if (field->IsNull()) {
        EXPECT_EQ(value.Kind, TReportValue::TKind::Null) << where;
        continue;
      }
      switch (field->DataType()) {
      case ftDate:
      // Both date kinds give one report kind. The time of day stays in the fraction: day + 0.75 is
      // 18:00.
      case ftDateTime:
        EXPECT_EQ(value.Kind, TReportValue::TKind::Date) << where;
        EXPECT_EQ(value.Number, field->AsDateTime()) << where;
        break;
      case ftBoolean:
        EXPECT_EQ(value.Kind, TReportValue::TKind::Boolean) << where;
        EXPECT_EQ(value.Boolean, field->AsBoolean()) << where;
        break;
      case ftString:
      case ftFixedChar:
        EXPECT_EQ(value.Kind, TReportValue::TKind::Text) << where;
        EXPECT_EQ(value.Text, field->AsString()) << where;
        break;
      // The integer and float columns all land here. Numbers are compared exactly, without a
      // tolerance, so a stored value converted in another way than AsFloat does would fail.
      default: {
        EXPECT_EQ(value.Kind, TReportValue::TKind::Number) << where;
        EXPECT_EQ(value.Number, field->AsFloat()) << where;
        EXPECT_EQ(value.Text, field->DisplayText()) << where;
        const TReportValue bare = ReportValueOf(*field, false);
        EXPECT_EQ(bare.Number, value.Number) << where;
        EXPECT_EQ(bare.Text, "") << where;
      }
      }
    }
  }
  // The loop left the cursor at the end; the literal checks below need the first record.
  data.First();
  EXPECT_EQ(ReportValueOf(data.FieldByName("Formatado")).Text, "1.234,57");
  EXPECT_EQ(ReportValueOf(data.FieldByName("Nomeado")).Text, "n2,5");
  EXPECT_EQ(ReportValueOf(data.FieldByName("Nome")).Text, "Ação ÿ");
  // The last digit proves that the text comes from the stored integer: going through a double
  // would give 9007199254740992.
  EXPECT_EQ(ReportValueOf(data.FieldByName("Grande")).Text, "9007199254740993");
}

// Gives each test its own folder and a freshly opened copy of the records. The exported file is
// checked by unpacking its parts with the unzip command and matching their XML as text.
class SpreadsheetExport : public ::testing::Test {
protected:
  // The member initializers run before this body, so the data set already exists although it is
  // declared further down.
  SpreadsheetExport() { data->Open(); }
  // The worksheet's XML and its shared strings, as the file holds them.
  std::string Sheet(const std::string& file) {
    return CommandOutput("unzip -p '" + file + "' xl/worksheets/sheet1.xml");
  }
  std::string Strings(const std::string& file) {
    return CommandOutput("unzip -p '" + file + "' xl/sharedStrings.xml");
  }
  // The cells of a row: reference, type attribute and value element.
  std::vector<std::string> Cells(const std::string& sheet, int row) {
    std::vector<std::string> cells;
    // The quote behind the number keeps row 1 from matching row 10, and the lazy group ends at the
    // first closing tag. A row that is not in the sheet gives an empty list.
    const std::regex rowPattern("<row r=\"" + std::to_string(row) + "\"[^>]*>(.*?)</row>");
    std::smatch match;
    if (!std::regex_search(sheet, match, rowPattern))
      return cells;
    const std::string body = match[1];
    // The type counts only directly behind the reference; other attributes, such as the style, are
    // passed over. A group that did not match gives an empty string, so <c r="A3" s="2"><v>1</v>
    // becomes A3<v>1</v>.
    const std::regex cellPattern("<c r=\"([A-Z]+[0-9]+)\"( t=\"[a-z]+\")?[^>]*>(<v>[^<]*</v>)?");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), cellPattern); it != std::sregex_iterator();
         ++it)
      cells.push_back((*it)[1].str() + (*it)[2].str() + (*it)[3].str());
    return cells;
  }

  qorvan::test::TempDir dir;
  std::unique_ptr<TVectorDataSet> data = Materials();
};

TEST_F(SpreadsheetExport, TitlesBlankRowThenRecordsWithTheirCellTypes) {
  data->FieldByName("Preco").SetDisplayLabel("Preço");
  // Moves to the middle record, so that a cursor left at either end of the set would show up after
  // the export.
  data->Next();
  const std::string file = dir.File("materiais"); // the name as typed, no extension added
  ExportDataSetToSpreadsheet(*data, file);
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 2) << "back on its row";

  const std::string sheet = Sheet(file);
  // Strings are shared-string cells (t="s"), numbers plain numeric cells; the null row leaves cells out.
  EXPECT_EQ(Cells(sheet, 1),
            (std::vector<std::string>{"A1 t=\"s\"<v>0</v>", "B1 t=\"s\"<v>1</v>", "C1 t=\"s\"<v>2</v>",
                                      "D1 t=\"s\"<v>3</v>", "E1 t=\"s\"<v>4</v>", "F1 t=\"s\"<v>5</v>"}));
  EXPECT_TRUE(Cells(sheet, 2).empty());
  EXPECT_EQ(Cells(sheet, 3),
            (std::vector<std::string>{"A3<v>1</v>", "B3 t=\"s\"<v>6</v>", "C3 t=\"s\"<v>7</v>",
                                      "D3<v>2.5</v>", "E3 t=\"s\"<v>8</v>", "F3 t=\"s\"<v>9</v>"}));
  // Record n is on sheet row n + 2. Each distinct text has one index, given at first use: the
  // titles take 0 to 5 and row 3 takes 6 to 9. Row 4 reuses 7 for Porcas and adds 10 to 12, so
  // this row starts at 13. Its three nulls leave D5 to F5 out.
  EXPECT_EQ(Cells(sheet, 5),
            (std::vector<std::string>{"A5<v>3</v>", "B5 t=\"s\"<v>13</v>", "C5 t=\"s\"<v>14</v>"}));
  EXPECT_EQ(sheet.find("<f>"), std::string::npos) << "no formula";

  const std::string strings = Strings(file);
  std::vector<std::string> texts;
  const std::regex textPattern("<t[^>]*>([^<]*)</t>");
  for (auto it = std::sregex_iterator(strings.begin(), strings.end(), textPattern);
       it != std::sregex_iterator(); ++it)
    texts.push_back((*it)[1]);
  // The order is that of first use, row by row, with Porcas listed once for its two records. The
  // title of Preco is its display label, while the others show their field names.
  EXPECT_EQ(texts, (std::vector<std::string>{"Codigo", "Nome", "Grupo", "Preço", "Cadastro", "Ativo",
                                             "=SOMA(A1:A9)", "Porcas", "01/12/2026", "True", "Porca M6",
                                             "02/12/2026", "False", "Parafuso 3/8", "Parafusos"}));
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(SpreadsheetExport, ListedColumnsInTheirOrderAndAMissingFieldGivesAnEmptyColumn) {
  const std::string file = dir.File("lista.xlsx");
  ExportDataSetToSpreadsheet(*data, file,
                             {{"Nome", "Descrição"}, {"NaoExiste", "Vazia"}, {"Codigo", "Número"}});
  const std::string sheet = Sheet(file);
  EXPECT_EQ(Cells(sheet, 1),
            (std::vector<std::string>{"A1 t=\"s\"<v>0</v>", "B1 t=\"s\"<v>1</v>", "C1 t=\"s\"<v>2</v>"}));
  // The three titles use strings 0 to 2, so the first name is string 3. B3 is left out, but the
  // number still goes to C: the missing field keeps its place.
  EXPECT_EQ(Cells(sheet, 3), (std::vector<std::string>{"A3 t=\"s\"<v>3</v>", "C3<v>1</v>"}));
  const std::string strings = Strings(file);
  EXPECT_NE(strings.find("<t>Descrição</t>"), std::string::npos);
  EXPECT_NE(strings.find("<t>Vazia</t>"), std::string::npos);
}

TEST_F(SpreadsheetExport, AColumnCanBeARealDateOrANumberWithFixedDecimals) {
  // The fixture's records have no value with many decimals, so this test brings its own set; its
  // second row has the null date.
  TVectorDataSet loans({Def("Qtd", ftFloat), Def("Devolucao", ftDate), Def("Data", ftDate)});
  const double day = qorvan::EncodeDate(2024, 3, 20);
  loans.AddRow({TVariant(2.123456789), TVariant::Date(day), TVariant::Date(day)});
  loans.AddRow({TVariant(3.0), TVariant(), TVariant::Date(day + 1)});
  loans.Open();
  const std::string file = dir.File("emprestimos");
  ExportDataSetToSpreadsheet(loans, file,
                             {{"Qtd", "Qtd", TExportCell::Decimals, 5},
                              {"Devolucao", "Devolução", TExportCell::RealDate},
                              {"Data", "Data"}});
  const std::string sheet = Sheet(file);
  // The date is the spreadsheet's serial day (20/03/2024 is 45371), the number rounded to five places;
  // the standard date column stays text, the null date an empty cell.
  EXPECT_EQ(Cells(sheet, 3),
            (std::vector<std::string>{"A3<v>2.12346</v>", "B3<v>45371</v>", "C3 t=\"s\"<v>3</v>"}));
  // The titles are strings 0 to 2, the text 20/03/2024 is 3 and 21/03/2024 is 4. B4 is missing
  // because its date is null, and 3.0 is written without decimals.
  EXPECT_EQ(Cells(sheet, 4), (std::vector<std::string>{"A4<v>3</v>", "C4 t=\"s\"<v>4</v>"}));
  // Each of those cells carries its column's number format.
  const std::string styles = CommandOutput("unzip -p '" + file + "' xl/styles.xml");
  EXPECT_NE(styles.find("formatCode=\"0.00000\""), std::string::npos) << styles;
  EXPECT_NE(styles.find("formatCode=\"dd/mm/yyyy\""), std::string::npos) << styles;
  // Cells drops the style attribute, so it is looked for in the raw XML.
  EXPECT_NE(sheet.find("<c r=\"A3\" s=\""), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"B3\" s=\""), std::string::npos) << sheet;

  // A number of decimals the format cannot take refuses the export and leaves no file.
  EXPECT_THROW(
      ExportDataSetToSpreadsheet(loans, dir.File("demais"), {{"Qtd", "Qtd", TExportCell::Decimals, 16}}),
      ESpreadsheetExportError);
  EXPECT_FALSE(std::filesystem::exists(dir.File("demais")));
}

TEST_F(SpreadsheetExport, AnExistingFileIsNeverOverwritten) {
  const std::string file = dir.File("existente.xls");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // export starts.
  std::ofstream(file) << "do usuário";
  // Caught by hand because the message is checked too: it has to name the whole path.
  try {
    ExportDataSetToSpreadsheet(*data, file);
    ADD_FAILURE() << "overwrote the file";
  } catch (const ESpreadsheetExportError& error) {
    EXPECT_EQ(std::string(error.what()), "the file '" + file + "' already exists");
  }
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "do usuário");
  // One entry means that the refused export left no partial or temporary file next to the user's.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

  // The folder "sem" does not exist, and the export reports that as its own error type.
  EXPECT_THROW(ExportDataSetToSpreadsheet(*data, dir.File("sem/pasta.xls")), ESpreadsheetExportError);
  data->Close();
  EXPECT_THROW(ExportDataSetToSpreadsheet(*data, dir.File("fechado.xls")), ESpreadsheetExportError);
  // After three refusals, for an existing file, a missing folder and a closed set, the folder
  // still holds just the first file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

} // namespace report_data_test
} // namespace platform
