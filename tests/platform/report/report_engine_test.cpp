/*
 * Runs small reports through GenerateReport and checks the pages by the texts, places and fonts of
 * their items. The fixture sets up a page with a header, a footer and a one-field detail; a test
 * adds its bands and options to it and then calls Generate, which puts the rows into a table and
 * joins table, source and pipeline anew. Handlers read the current row through that same pipeline.
 * Places are in millimetres from the page's corner, so the first band of a body starts at 12 + 10
 * = 22.
 */
#include "platform/report/report_engine.h"

#include "platform/report/report_dataset_pipeline.h"

#include "tests/platform/report/report_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace platform {
namespace report_engine_test {

using test::FindText;
using test::PageTexts;
using test::TRow;

// A4 with the standard margins, a 10 mm header holding "Página N de M" and a 10 mm footer: the body is
// 297 - 12 - 15 - 10 - 10 = 250 mm, 25 details of 10 mm a page.
class ReportEngine : public ::testing::Test {
protected:
  // The code text is the first element of the detail, and some tests fetch it from there by
  // position. Elements added later come after it in the page's texts, so the expected lists depend
  // on this order.
  ReportEngine() {
    report.PrintDate = "12/12/2026";
    report.Header.Height = 10;
    auto& page = report.Header.Add<TReportSystemVariable>();
    page.Variable = TReportSystemVariable::TVariable::PageNoDesc;
    page.Bounds = {150, 0, 36, 5};
    report.Footer.Height = 10;
    auto& footer = report.Footer.Add<TReportLabel>();
    footer.Caption = "rodape";
    footer.Bounds = {0, 2, 186, 5};
    report.Detail.Height = 10;
    auto& code = report.Detail.Add<TReportDBText>();
    code.DataField = "Codigo";
    code.Bounds = {0, 0, 30, 5};
  }

  // The rows go into an in-memory table, which the report reads through a data source.
  TDisplayList Generate(const std::vector<TRow>& rows) {
    // The old pipeline has to go while its table is still alive, since it works on that table's
    // cursor; the assignment below destroys the table. The new one is made after the source has
    // its data set.
    pipeline.reset();
    table = test::MemTableOf(rows);
    source.SetDataSet(table.get());
    pipeline = std::make_unique<TDataSetPipeline>(source);
    // The report gets a plain pointer and does not own the pipeline. The member stays alive after
    // the call, and a handler that names it sees the new one on each run.
    report.Pipeline = pipeline.get();
    return GenerateReport(report);
  }

  // A group breaking on `field`, its 6 mm header showing the field.
  TReportGroup& GroupShowingItsValue(const std::string& field) {
    TReportGroup& group = report.AddGroup(field);
    group.Header.Height = 6;
    auto& shown = group.Header.Add<TReportDBText>();
    shown.DataField = field;
    shown.Bounds = {0, 0, 40, 5};
    return group;
  }

  // Numbering starts at 1 in each call, so rows joined from two calls repeat their codes and
  // differ by group. Qtde equals the row's number, which lets handlers tell rows apart.
  static std::vector<TRow> Codes(int count, const std::string& group = "G") {
    std::vector<TRow> rows;
    for (int i = 1; i <= count; ++i)
      rows.push_back({{"Codigo", TReportValue::OfText("C" + std::to_string(i))},
                      {"Grupo", TReportValue::OfText(group)},
                      {"Qtde", TReportValue::OfNumber(i)}});
    return rows;
  }

  TReport report;
  // Members are destroyed in reverse order: the pipeline first, then the source, then the table
  // they read. Keep the declarations in this order.
  std::unique_ptr<TMemTable> table;
  TDataSource source;
  std::unique_ptr<TDataSetPipeline> pipeline;
};

TEST_F(ReportEngine, PageNumberOfPageCountIsRightOnEveryPage) {
  // 120 rows at 25 a page make four full pages and one of 20. The total has to be known when page
  // 1 is finished, although its rows end long before.
  const TDisplayList list = Generate(Codes(120));
  ASSERT_EQ(list.Pages.size(), 5u);
  for (size_t i = 0; i < list.Pages.size(); ++i) {
    const std::string expected = "Página " + std::to_string(i + 1) + " de 5";
    const TDrawItem* item = FindText(list.Pages[i], expected);
    ASSERT_NE(item, nullptr) << expected;
    EXPECT_DOUBLE_EQ(item->Box().Left, 12 + 150);
    EXPECT_DOUBLE_EQ(item->Box().Top, 12);
    const TDrawItem* footer = FindText(list.Pages[i], "rodape");
    ASSERT_NE(footer, nullptr);
    // The footer band is fixed to the bottom, at 297 - 15 - 10 = 272, and the label sits 2 mm
    // inside it. That also holds on the last page, whose body is not full.
    EXPECT_DOUBLE_EQ(footer->Box().Top, 297 - 15 - 10 + 2);
  }
  // 25 rows a page, the first of page 2 right under its header.
  EXPECT_NE(FindText(list.Pages[0], "C25"), nullptr);
  EXPECT_EQ(FindText(list.Pages[0], "C26"), nullptr);
  EXPECT_DOUBLE_EQ(FindText(list.Pages[1], "C26")->Box().Top, 22);
  EXPECT_NE(FindText(list.Pages[4], "C120"), nullptr);
}

TEST_F(ReportEngine, GroupSumsAndCountsRestartWithEachGroupAndTheSummaryTotalsAll) {
  TReportGroup& group = GroupShowingItsValue("Grupo");
  group.Footer.Height = 6;
  auto& sum = group.Footer.Add<TReportDBCalc>();
  sum.DataField = "Qtde";
  // With a reset group the sum covers that group; the summary's sum has none and runs over all
  // rows.
  sum.ResetGroup = &group;
  sum.DisplayFormat = ",0.00";
  sum.Bounds = {100, 0, 30, 5};
  auto& count = group.Footer.Add<TReportDBCalc>();
  count.Calc = TReportDBCalc::TCalc::Count;
  count.ResetGroup = &group;
  count.DisplayFormat = "0";
  count.Bounds = {140, 0, 10, 5};
  // The footer names its group from the group's last row, not from the row that broke it.
  auto& last = group.Footer.Add<TReportDBText>();
  last.DataField = "Grupo";
  last.Bounds = {0, 0, 40, 5};
  report.Summary.Height = 6;
  auto& total = report.Summary.Add<TReportDBCalc>();
  total.DataField = "Qtde";
  total.DisplayFormat = ",0.00";
  total.Bounds = {100, 0, 30, 5};

  std::vector<TRow> rows = Codes(3, "Parafusos");
  for (TRow& row : Codes(2, "Porcas")) {
    // Quantities of 1000 and 2000 make a missed reset visible: the second footer would show
    // 3.006,00 in place of 3.000,00.
    row["Qtde"] = TReportValue::OfNumber(1000 * row["Qtde"].Number);
    rows.push_back(row);
  }
  const TDisplayList list = Generate(rows);
  ASSERT_EQ(list.Pages.size(), 1u);
  // Texts come in drawing order: header, then for each group its header, details and footer, then
  // the summary, with the page footer last. Inside a footer they follow the order of Add: sum,
  // count, name. The sums are 1 + 2 + 3 = 6, 3000, and 3006 for both.
  EXPECT_EQ(
      PageTexts(list.Pages[0]),
      (std::vector<std::string>{"Página 1 de 1", "Parafusos", "C1", "C2", "C3", "6,00", "3", "Parafusos",
                                "Porcas", "C1", "C2", "3.000,00", "2", "Porcas", "3.006,00", "rodape"}));
}

TEST_F(ReportEngine, StretchingTextPushesWhatFollowsDown) {
  auto& note = report.Detail.Add<TReportDBText>();
  note.DataField = "Obs";
  note.Bounds = {40, 0, 30, 5};
  note.Stretch = true;
  std::vector<TRow> rows = Codes(2);
  rows[0]["Obs"] =
      TReportValue::OfText("uma observação longa que não cabe numa só linha de trinta milímetros");
  rows[1]["Obs"] = TReportValue::OfText("curta");
  const TDisplayList list = Generate(rows);
  // Found by its full text, so the note is a single wrapped item and not one item per line.
  const TDrawItem* first = FindText(list.Pages[0], rows[0]["Obs"].Text);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->WordWrap());
  // Higher than the 10 mm band, so the band itself has to grow and not just the text within it.
  EXPECT_GT(first->Box().Height, 10);
  const double second = FindText(list.Pages[0], "C2")->Box().Top;
  // The note starts at the top of its band, so the next row begins exactly where the note ends.
  EXPECT_DOUBLE_EQ(second, 22 + first->Box().Height);
  // A text that fits keeps its own 5 mm although Stretch is on.
  EXPECT_DOUBLE_EQ(FindText(list.Pages[0], "curta")->Box().Height, 5);
}

TEST_F(ReportEngine, KeptTogetherGroupStartsOnANewPageWhenItDoesNotFit) {
  TReportGroup& group = report.AddGroup("Grupo");
  group.Header.Height = 10;
  auto& name = group.Header.Add<TReportDBText>();
  name.DataField = "Grupo";
  name.Bounds = {0, 0, 40, 5};
  // 20 rows of group A fill 210 of the 250 mm; group B needs 10 + 5 x 10 = 60 mm.
  std::vector<TRow> rows = Codes(20, "A");
  for (const TRow& row : Codes(5, "B"))
    rows.push_back(row);
  const TDisplayList split = Generate(rows);
  ASSERT_EQ(split.Pages.size(), 2u);
  // Without keeping together, the 40 mm left on page 1 take B's header and three rows; the other
  // two go to page 2.
  EXPECT_NE(FindText(split.Pages[0], "B"), nullptr);

  group.KeepTogether = true;
  const TDisplayList kept = Generate(rows);
  ASSERT_EQ(kept.Pages.size(), 2u);
  // The same rows again: 60 mm do not fit in 40, so the whole group moves and page 1 ends short.
  EXPECT_EQ(FindText(kept.Pages[0], "B"), nullptr);
  EXPECT_DOUBLE_EQ(FindText(kept.Pages[1], "B")->Box().Top, 22);
  // A group taller than a page cannot be kept together: it starts where it is.
  const TDisplayList tall = Generate(Codes(40, "A"));
  // 40 rows and the header need 410 mm against a body of 250. Moving such a group would gain
  // nothing, so it begins right under the page header.
  EXPECT_DOUBLE_EQ(FindText(tall.Pages[0], "A")->Box().Top, 22);
}

TEST_F(ReportEngine, AContinuedGroupReprintsItsHeaderOnlyWhenAsked) {
  TReportGroup& group = report.AddGroup("Grupo");
  group.Header.Height = 10;
  auto& name = group.Header.Add<TReportLabel>();
  name.Caption = "Cabeçalho do grupo";
  name.Bounds = {0, 0, 60, 5};
  // The header takes the place of one row, so page 1 holds C1 to C24 and C25 opens page 2.
  const TDisplayList once = Generate(Codes(40));
  ASSERT_EQ(once.Pages.size(), 2u);
  EXPECT_NE(FindText(once.Pages[0], "Cabeçalho do grupo"), nullptr);
  EXPECT_EQ(FindText(once.Pages[1], "Cabeçalho do grupo"), nullptr);
  EXPECT_DOUBLE_EQ(FindText(once.Pages[1], "C25")->Box().Top, 22);

  group.ReprintOnSubsequentPage = true;
  const TDisplayList again = Generate(Codes(40));
  ASSERT_EQ(again.Pages.size(), 2u);
  EXPECT_DOUBLE_EQ(FindText(again.Pages[1], "Cabeçalho do grupo")->Box().Top, 22);
  // The reprinted header takes 22 to 32 and pushes the first row down by its 10 mm.
  EXPECT_DOUBLE_EQ(FindText(again.Pages[1], "C25")->Box().Top, 32);
}

TEST_F(ReportEngine, ColumnsAreFilledDownFirst) {
  report.Columns = 2;
  const TDisplayList list = Generate(Codes(60));
  ASSERT_EQ(list.Pages.size(), 2u);
  // The page width less 12 mm at each side, halved: 93 mm, which puts the second column at 105.
  const double columnWidth = (210 - 24) / 2.0;
  struct Case {
    size_t page;
    const char* code;
    double left, top;
  } cases[] = {
      {0, "C1", 12, 22},
      {0, "C25", 12, 262},
      {0, "C26", 12 + columnWidth, 22},
      {0, "C50", 12 + columnWidth, 262},
      {1, "C51", 12, 22},
  };
  // Each column holds 25 rows, the last at 22 + 24 x 10 = 262. Row 26 goes back to the top in the
  // second column, and row 51 needs a new page.
  for (const Case& c : cases) {
    const TDrawItem* item = FindText(list.Pages[c.page], c.code);
    ASSERT_NE(item, nullptr) << c.code;
    EXPECT_DOUBLE_EQ(item->Box().Left, c.left) << c.code;
    EXPECT_DOUBLE_EQ(item->Box().Top, c.top) << c.code;
  }
}

TEST_F(ReportEngine, HandlersRunBeforeTheirBandAndMayHideIt) {
  int calls = 0;
  report.Detail.BeforePrint = [&] {
    ++calls;
    // The handler also runs for a band it hid the time before; otherwise the third row could not
    // turn it back on.
    report.Detail.Visible = pipeline->FieldValue("Qtde").Number != 2;
  };
  const TDisplayList list = Generate(Codes(3));
  EXPECT_EQ(calls, 6); // three rows, two passes
  EXPECT_EQ(PageTexts(list.Pages[0]), (std::vector<std::string>{"Página 1 de 1", "C1", "C3", "rodape"}));
  // The hidden second row takes no room, so C3 follows C1 directly.
  EXPECT_DOUBLE_EQ(FindText(list.Pages[0], "C3")->Box().Top, 32);
}

TEST_F(ReportEngine, AFieldAHandlerNamesAnewIsReadFromThenOn) {
  // The cast relies on the fixture adding the code text first.
  auto& code = static_cast<TReportDBText&>(*report.Detail.Elements().front());
  report.Detail.BeforePrint = [&] {
    // The new name counts for the row about to be printed: row 2 shows its group, Porcas, and row
    // 3 is back to its code.
    code.DataField = static_cast<int>(pipeline->FieldValue("Qtde").Number) % 2 == 1 ? "Codigo" : "Grupo";
  };
  const TDisplayList list = Generate(Codes(3, "Porcas"));
  EXPECT_EQ(PageTexts(list.Pages[0]),
            (std::vector<std::string>{"Página 1 de 1", "C1", "Porcas", "C3", "rodape"}));
}

// A number that breaks groups is also shown as its own text in the group's header: the group still
// breaks where the number changes, and only there.
TEST_F(ReportEngine, ANumberBreakFieldShownAsTextBreaksOnlyOnANewValue) {
  GroupShowingItsValue("Qtde");
  std::vector<TRow> rows = Codes(3);
  // The quantities become 1, 1, 3, so a header comes before C1 and before C3 but not before C2.
  rows[1]["Qtde"] = rows[0]["Qtde"];
  const TDisplayList list = Generate(rows);
  EXPECT_EQ(PageTexts(list.Pages[0]),
            (std::vector<std::string>{"Página 1 de 1", "1", "C1", "C2", "3", "C3", "rodape"}));
}

// The pages hold the memory of their items: a page taken out of its list, or copied, keeps them after
// the list and the other pages are gone.
TEST_F(ReportEngine, APageKeepsItsItemsAfterItsListIsGone) {
  // Both are filled inside the block and read after it, when the list and its remaining page are
  // destroyed.
  std::unique_ptr<TDisplayPage> moved, copied;
  {
    TDisplayList list = Generate(Codes(60));
    ASSERT_EQ(list.Pages.size(), 3u);
    moved = std::make_unique<TDisplayPage>(std::move(list.Pages[1]));
    copied = std::make_unique<TDisplayPage>(list.Pages[2]);
  }
  std::vector<std::string> second{"Página 2 de 3"};
  for (int i = 26; i <= 50; ++i)
    second.push_back("C" + std::to_string(i));
  second.push_back("rodape");
  EXPECT_EQ(PageTexts(*moved), second);
  // The page number, the ten rows left after 2 x 25, and the footer.
  EXPECT_EQ(PageTexts(*copied).size(), 12u);
  // The item comes from a page of its own; its text must still read correctly among the items of
  // another page. It is that page's first item, the page number.
  moved->Items.push_back(copied->Items.front());
  EXPECT_EQ(PageTexts(*moved).back(), "Página 3 de 3");
}

TEST_F(ReportEngine, EachTextIsDrawnInTheFontItsElementHadWhenDrawn) {
  auto& code = dynamic_cast<TReportDBText&>(*report.Detail.Elements().front());
  code.Font = {"Courier New", 9};
  // Sets the flag on each row, so row 3 is back to normal. If items took the element's font at the
  // end of the run, C2 would lose its bold.
  report.Detail.BeforePrint = [&] { code.Font.Bold = pipeline->FieldValue("Qtde").Number == 2; };
  const TDisplayList list = Generate(Codes(3));
  for (const auto& [text, bold] : {std::pair{"C1", false}, std::pair{"C2", true}, std::pair{"C3", false}}) {
    const TDrawItem* item = FindText(list.Pages[0], text);
    ASSERT_NE(item, nullptr) << text;
    EXPECT_EQ(ReportFontOf(item->Font()), (TReportFont{"Courier New", 9, bold})) << text;
  }
  EXPECT_EQ(ReportFontOf(FindText(list.Pages[0], "rodape")->Font()), TReportFont{});
}

TEST_F(ReportEngine, ATitleBandThatAsksForItIsFollowedByANewPageOnlyWhilePrinted) {
  report.Title.Height = 5;
  report.Title.NewPageAfter = true;
  const TDisplayList list = Generate(Codes(2));
  ASSERT_EQ(list.Pages.size(), 2u);
  // The title has no elements, so page 1 shows only the header and footer. The rows start on page
  // 2.
  EXPECT_EQ(PageTexts(list.Pages[0]), (std::vector<std::string>{"Página 1 de 2", "rodape"}));
  EXPECT_EQ(PageTexts(list.Pages[1]), (std::vector<std::string>{"Página 2 de 2", "C1", "C2", "rodape"}));
  // A hidden title takes its page break with it.
  report.Title.Visible = false;
  EXPECT_EQ(Generate(Codes(2)).Pages.size(), 1u);
}

TEST_F(ReportEngine, ValuesAreShownByKindAndFormat) {
  // Covers rounding with Brazilian separators, a tiny negative that rounds to zero and loses its
  // sign, and a zero blanked on request. Without a format a number shows the text it carries and a
  // date is written day first; serial day 46368 is 12/12/2026. Texts ignore the number format, and
  // null gives nothing.
  struct Case {
    TReportValue value;
    std::string format;
    bool blankWhenZero;
    std::string expected;
  } cases[] = {
      {TReportValue::OfNumber(1234.565), ",0.00", false, "1.234,57"},
      {TReportValue::OfNumber(-0.004), ",0.00", false, "0,00"},
      {TReportValue::OfNumber(0), ",0.000", true, ""},
      {TReportValue::OfNumber(7, "7"), "", false, "7"},
      {TReportValue::OfDate(46368), "", false, "12/12/2026"},
      {TReportValue::OfBoolean(true), "", false, "True"},
      {TReportValue::OfText("texto"), ",0.00", false, "texto"},
      {TReportValue(), ",0.00", false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatReportValue(c.value, c.format, c.blankWhenZero), c.expected) << c.expected;
}

// A number met again is shown as its row's format and blank rule give it, also when a handler changes
// them between rows.
TEST_F(ReportEngine, ANumberMetAgainIsShownAsItsRowsFormatGivesIt) {
  // 1.5, 2.25 and zero come back under another format or blank rule, so a text remembered by
  // number alone would be wrong. 1.5 has to show as 1,50 in rows 0 and 2 and as 1,500 in row 6.
  const double numbers[] = {1.5, 2.25, 1.5, 2.25, -0.0, 0.0, 1.5, 0.0, 2.25};
  std::vector<TRow> rows;
  for (double number : numbers)
    rows.push_back({{"Codigo", TReportValue::OfText("C")}, {"Qtde", TReportValue::OfNumber(number)}});
  auto& shown = report.Detail.Add<TReportDBText>();
  shown.DataField = "Qtde";
  shown.Bounds = {40, 0, 30, 5};
  // Rows 4 on in another format, rows 6 on blank when zero.
  int row = 0;
  report.Detail.BeforePrint = [&] {
    // The handler runs for all nine rows in each of the two passes, so the counter goes from 0 to
    // 17 and the remainder by 9 gives the row. Change the 9 together with the list of numbers.
    shown.DisplayFormat = row % 9 >= 3 ? "0.000" : ",0.00";
    shown.BlankWhenZero = row % 9 >= 5;
    ++row;
  };
  const TDisplayList list = Generate(rows);
  std::vector<std::string> expected{"Página 1 de 1"};
  for (size_t i = 0; i < std::size(numbers); ++i) {
    expected.push_back("C");
    // Uses the same limits as the handler, 3 for the format and 5 for the blank rule; they have to
    // change together.
    expected.push_back(
        FormatReportValue(TReportValue::OfNumber(numbers[i]), i >= 3 ? "0.000" : ",0.00", i >= 5));
  }
  expected.push_back("rodape");
  EXPECT_EQ(PageTexts(list.Pages[0]), expected);
}

TEST_F(ReportEngine, EmptyRowsGiveOnePageAndBadDefinitionsAreErrors) {
  report.Summary.Height = 5;
  auto& none = report.Summary.Add<TReportLabel>();
  none.Caption = "fim";
  none.Bounds = {0, 0, 20, 5};
  // Without rows there is no detail, but the header, summary and footer are still printed, and the
  // page count is 1.
  const TDisplayList list = Generate({});
  ASSERT_EQ(list.Pages.size(), 1u);
  EXPECT_EQ(PageTexts(list.Pages[0]), (std::vector<std::string>{"Página 1 de 1", "fim", "rodape"}));

  auto& missing = report.Detail.Add<TReportDBText>();
  missing.DataField = "NaoExiste";
  EXPECT_THROW(Generate(Codes(1)), std::invalid_argument);
  // Calls GenerateReport directly, since Generate would set a new pipeline and hide the missing
  // one.
  report.Pipeline = nullptr;
  EXPECT_THROW(GenerateReport(report), std::invalid_argument);
}

} // namespace report_engine_test
} // namespace platform
