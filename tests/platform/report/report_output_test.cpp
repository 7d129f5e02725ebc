#include "platform/data/number_format.h"
#include "platform/report/barcode_128.h"
#include "platform/report/report_engine.h"
#include "platform/report/report_preview.h"
#include "platform/report/report_render.h"
#include "tests/platform/report/report_test_support.h"
#include "tests/support/command_output.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <tuple>

namespace platform {
namespace report_output_test {

using qorvan::test::CommandOutput;
using test::FindText;
using test::TRow;
using test::TRowsPipeline;

// Pictures a person can look at after the run.
std::filesystem::path OutputFolder() {
  std::filesystem::path folder = std::filesystem::current_path() / "test-output" / "report";
  std::filesystem::create_directories(folder);
  return folder;
}

TReportFont Courier(double size = 9, bool bold = false) {
  return TReportFont{"Courier New", size, bold};
}

// The standard shape of the application's reports: rules, organisation, product and title lines and
// the date and page on the right; Courier New headings underlined with dashes; a group per material
// group with its totals and the grand total in the summary.
struct DemoReport {
  TReport report;
  std::unique_ptr<TRowsPipeline> pipeline;

  explicit DemoReport(int rowsPerGroup = 4) {
    report.DocumentName = "Relação de Materiais";
    report.PrintDate = "12/12/2026";
    report.Header.Height = 25.1;
    AddLine(report.Header, 0);
    AddLine(report.Header, 14);
    AddText(report.Header, "Tarnwell Indústria", 0, 0.5, 100);
    AddText(report.Header, "Quendor 9.0", 0, 4.5, 100);
    auto& title = AddText(report.Header, "Relação de Materiais", 0, 8.5, 120);
    title.Font.Bold = true;
    auto& date = report.Header.Add<TReportSystemVariable>();
    date.Variable = TReportSystemVariable::TVariable::PrintDate;
    date.Font = Courier(10);
    date.Bounds = {164.3, 0.5, 22, 4.5};
    auto& page = report.Header.Add<TReportSystemVariable>();
    page.Variable = TReportSystemVariable::TVariable::PageNoDesc;
    page.Font = Courier(10);
    page.Bounds = {164.3, 5, 30, 4.5};
    // Courier New 9 pt is 1.905 mm a character: the headings end where the quantities end.
    AddText(report.Header, "Codigo  Descricao                      Quantidade", 0, 15, 186);
    AddText(report.Header, "------  -------------------------      ----------", 0, 19, 186);

    TReportGroup& group = report.AddGroup("Grupo");
    group.Header.Height = 5;
    auto& name = group.Header.Add<TReportDBText>();
    name.DataField = "Grupo";
    name.Font = Courier(9, true);
    name.Bounds = {0, 0, 100, 4.5};

    report.Detail.Height = 4.5;
    AddField(report.Detail, "Codigo", 0, 12.7).Alignment = TTextAlignment::Left;
    AddField(report.Detail, "Descricao", 15.2, 60);
    auto& quantity = AddField(report.Detail, "Qtde", 68.5, 49 * 1.905 - 68.5);
    quantity.DisplayFormat = ",0.000";
    quantity.Alignment = TTextAlignment::Right;

    group.Footer.Height = 6;
    AddText(group.Footer, "Total do grupo:", 15.2, 0.5, 50);
    auto& sum = group.Footer.Add<TReportDBCalc>();
    sum.DataField = "Qtde";
    sum.ResetGroup = &group;
    sum.DisplayFormat = ",0.000";
    sum.Alignment = TTextAlignment::Right;
    sum.Font = Courier();
    sum.Bounds = {68.5, 0.5, 49 * 1.905 - 68.5, 4.5};

    report.Summary.Height = 6;
    AddText(report.Summary, "Total Geral:", 15.2, 0.5, 50);
    auto& total = report.Summary.Add<TReportDBCalc>();
    total.DataField = "Qtde";
    total.DisplayFormat = ",0.000";
    total.Alignment = TTextAlignment::Right;
    total.Font = Courier();
    total.Bounds = {68.5, 0.5, 49 * 1.905 - 68.5, 4.5};

    report.Footer.Height = 5.3;
    AddLine(report.Footer, 0);
    auto& footer = AddText(report.Footer, "Sistema de controle de estoque", 0, 0.5, 186);
    footer.Alignment = TTextAlignment::Center;

    std::vector<TRow> rows;
    int code = 1;
    for (const char* groupName : {"Parafusos", "Porcas"})
      for (int i = 0; i < rowsPerGroup; ++i, ++code)
        rows.push_back(
            {{"Grupo", TReportValue::OfText(groupName)},
             {"Codigo", TReportValue::OfText(std::to_string(100000 + code))},
             {"Descricao", TReportValue::OfText(std::string(groupName) + " " + std::to_string(code))},
             {"Qtde", TReportValue::OfNumber(code * 1250.5)}});
    pipeline = std::make_unique<TRowsPipeline>(std::move(rows));
    report.Pipeline = pipeline.get();
  }

  static TReportLabel& AddText(TReportBand& band, const std::string& text, double left, double top,
                               double width) {
    auto& label = band.Add<TReportLabel>();
    label.Caption = text;
    label.Font = Courier();
    label.Bounds = {left, top, width, 4.5};
    return label;
  }
  static TReportDBText& AddField(TReportBand& band, const std::string& field, double left, double width) {
    auto& text = band.Add<TReportDBText>();
    text.DataField = field;
    text.Font = Courier();
    text.Bounds = {left, 0, width, 4.5};
    return text;
  }
  static void AddLine(TReportBand& band, double top) {
    auto& line = band.Add<TReportLine>();
    line.Bounds = {0, top, 186, 0};
  }
};

struct Word {
  double xMin, yMin, xMax, yMax; // millimetres
};

// The words pdftotext -bbox finds on the first page, by text (the first of each).
std::map<std::string, Word> PdfWords(const std::string& pdf) {
  const std::string html = CommandOutput("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
  std::map<std::string, Word> words;
  std::istringstream lines(html);
  std::string line;
  while (std::getline(lines, line)) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const size_t start = line.find("<word ");
    if (start == std::string::npos)
      continue;
    if (std::sscanf(line.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &x0,
                    &y0, &x1, &y1) != 4)
      continue;
    const size_t open = line.find('>', start) + 1;
    const std::string text = line.substr(open, line.find("</word>") - open);
    constexpr double mm = 25.4 / 72;
    words.emplace(text, Word{x0 * mm, y0 * mm, x1 * mm, y1 * mm});
  }
  return words;
}

TEST(ReportOutput, PdfShowsTheStandardShapeWithAlignedColumnsAndTotals) {
  DemoReport demo;
  const TDisplayList list = GenerateReport(demo.report);
  ASSERT_EQ(list.Pages.size(), 1u);
  const std::string pdf = (OutputFolder() / "demo.pdf").string();
  WriteReportPdf(list, pdf);

  // pdftotext spaces columns by its own measure: the lines are compared with blanks collapsed, in order.
  std::string text = CommandOutput("pdftotext -layout '" + pdf + "' -");
  text = std::regex_replace(text, std::regex(" +"), " ");
  size_t at = 0;
  for (const std::string expected :
       {"Tarnwell Indústria 12/12/2026", "Quendor 9.0 Página 1 de 1", "Relação de Materiais",
        "Codigo Descricao Quantidade", "------ ------------------------- ----------", "Parafusos",
        "100001 Parafusos 1 1.250,500", "100004 Parafusos 4 5.002,000", "Total do grupo: 12.505,000",
        "Porcas", "100008 Porcas 8 10.004,000", "Total do grupo: 32.513,000", "Total Geral: 45.018,000",
        "Sistema de controle de estoque"}) {
    const size_t found = text.find(expected, at);
    ASSERT_NE(found, std::string::npos) << expected << "\n" << text;
    at = found + expected.size();
  }

  // Element positions: the left edge of left-aligned texts, the right edge of right-aligned numbers.
  const auto words = PdfWords(pdf);
  const TDrawItem* title = FindText(list.Pages[0], "Relação de Materiais");
  ASSERT_TRUE(words.count("Relação"));
  EXPECT_NEAR(words.at("Relação").xMin, title->Box().Left, 0.5);
  EXPECT_NEAR(words.at("Relação").yMin, title->Box().Top, 1.0);
  const TDrawItem* first = FindText(list.Pages[0], "1.250,500");
  ASSERT_TRUE(words.count("1.250,500"));
  EXPECT_NEAR(words.at("1.250,500").xMax, first->Box().Right(), 0.5);
  // The heading ends where the quantities and totals end.
  EXPECT_NEAR(words.at("Quantidade").xMax, words.at("1.250,500").xMax, 0.5);
  EXPECT_NEAR(words.at("45.018,000").xMax, words.at("1.250,500").xMax, 0.5);
  const TDrawItem* date = FindText(list.Pages[0], "12/12/2026");
  EXPECT_NEAR(words.at("12/12/2026").xMin, date->Box().Left, 0.5);
  EXPECT_NEAR(date->Box().Left, 12 + 164.3, 1e-9);

  CommandOutput("pdftoppm -r 60 -png '" + pdf + "' '" + (OutputFolder() / "demo-page").string() + "'");
  EXPECT_TRUE(std::filesystem::exists(OutputFolder() / "demo-page-1.png"));
}

TEST(ReportOutput, Code128SymbolsDecodeToTheirText) {
  // Code set B (letters), C (digit pairs), A (a control character) and switches between them.
  for (const std::string& text :
       std::vector<std::string>{"Quendor-9", "12345678901234", "AB123456cd", "A\tB"}) {
    TDisplayPage page;
    page.Width = 100;
    page.Height = 40;
    TReportBarCode code;
    code.Data = text;
    code.Bounds = {10, 10, 80, 15};
    struct NoState : TReportState {
      TReportValue FieldValue(const std::string&) const override { return {}; }
      int PageNumber() const override { return 1; }
      int PageCount() const override { return 1; }
      const std::string& PrintDate() const override { return date; }
      double TextHeight(const std::string&, const TReportFont&, double) const override { return 0; }
      std::string date;
    } state;
    code.Draw(state, 0, 0, page.Items);
    ASSERT_FALSE(page.Items.empty()) << text;
    const std::string png = (OutputFolder() / "barcode.png").string();
    ASSERT_TRUE(RenderReportPage(page, 300).save(QString::fromStdString(png)));
    std::string decoded = CommandOutput("zbarimg --quiet --raw '" + png + "'");
    if (!decoded.empty() && decoded.back() == '\n')
      decoded.pop_back();
    EXPECT_EQ(decoded, text);
  }
  EXPECT_TRUE(Code128Bars("").empty());
  EXPECT_THROW(Code128Bars("preço ☃"), EBarcodeError);
}

// The symbols zbarimg finds in the image, sorted.
std::vector<std::string> DecodedSymbols(const QImage& image, const std::string& name) {
  const std::string png = (OutputFolder() / name).string();
  EXPECT_TRUE(image.save(QString::fromStdString(png)));
  std::istringstream lines(CommandOutput("zbarimg --quiet --raw '" + png + "'"));
  std::vector<std::string> symbols;
  for (std::string line; std::getline(lines, line);)
    symbols.push_back(line);
  std::sort(symbols.begin(), symbols.end());
  return symbols;
}

struct NoState : TReportState {
  TReportValue FieldValue(const std::string&) const override { return {}; }
  int PageNumber() const override { return 1; }
  int PageCount() const override { return 1; }
  const std::string& PrintDate() const override { return date; }
  double TextHeight(const std::string&, const TReportFont&, double) const override { return 0; }
  std::string date;
};

TEST(ReportOutput, ABarCodeAtItsNarrowestBarWidthStartsAtTheLeftOfItsBoxUnstretched) {
  // Code set C: start, one character per digit pair, check and stop are 11 modules each, the stop 13.
  struct Case {
    std::string text;
    int modules;
  } cases[] = {{"000123", 68}, {"12345678", 79}, {"QUENDOR-9-ETIQUETA", 233}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TReportBarCode code;
    code.Data = c.text;
    code.Bounds = {11.4, 4.5, 27, 7.4};
    code.ModuleWidth = 0.254;
    TDisplayPage page;
    page.Width = 80;
    page.Height = 20;
    code.Draw(NoState{}, 2, 3, page.Items);
    ASSERT_FALSE(page.Items.empty());
    EXPECT_EQ(Code128Symbol(c.text).Modules, c.modules);
    double narrowest = 1e9, right = 0;
    for (const TDrawItem& bar : page.Items) {
      narrowest = std::min(narrowest, bar.Box().Width);
      right = std::max(right, bar.Box().Right());
      // Every bar is a whole number of modules wide and as tall as the box.
      const double modules = bar.Box().Width / 0.254;
      EXPECT_NEAR(modules, std::round(modules), 1e-6);
      EXPECT_DOUBLE_EQ(bar.Box().Top, 3 + 4.5);
      EXPECT_DOUBLE_EQ(bar.Box().Height, 7.4);
    }
    EXPECT_DOUBLE_EQ(page.Items.front().Box().Left, 2 + 11.4);
    EXPECT_NEAR(narrowest, 0.254, 1e-9);
    // Narrower than the box: it ends where its modules end; wider: it runs past the box whole.
    EXPECT_NEAR(right, 2 + 11.4 + c.modules * 0.254, 1e-9);
    EXPECT_EQ(DecodedSymbols(RenderReportPage(page, 300), "narrow-barcode.png"),
              std::vector<std::string>{c.text});
  }
  // Without a bar width the symbol is stretched over its box, as before.
  TReportBarCode stretched;
  stretched.Data = "000123";
  stretched.Bounds = {11.4, 4.5, 27, 7.4};
  TDrawItems bars;
  stretched.Draw(NoState{}, 0, 0, bars);
  EXPECT_NEAR(bars.back().Box().Right(), 11.4 + 27, 1e-9);
}

// A sheet of bar-code labels: five columns of thirteen 21.2 mm labels in 42 mm columns across the whole
// page, no page header or footer; each label the cost, the symbol, the number and the place. The cost
// is a caption its band's BeforePrint writes, "$ " before the number the one number formatter writes.
struct LabelSheet {
  TReport report;
  TReportLabel* cost = nullptr;
  std::unique_ptr<TRowsPipeline> pipeline;

  explicit LabelSheet(std::vector<TRow> rows) : pipeline(std::make_unique<TRowsPipeline>(std::move(rows))) {
    report.MarginLeft = report.MarginRight = 0;
    report.MarginTop = report.MarginBottom = 10;
    report.Columns = 5;
    report.ColumnWidth = 42;
    report.Header.Visible = report.Footer.Visible = false;
    report.Detail.Height = 21.2;
    cost = &report.Detail.Add<TReportLabel>();
    cost->Font = {"Arial", 7, true};
    cost->Alignment = TTextAlignment::Center;
    cost->Bounds = {0, 1.6, 42, 3};
    auto& code = report.Detail.Add<TReportBarCode>();
    code.DataField = "Codigo";
    code.Bounds = {11.4, 4.5, 27, 7.4};
    code.ModuleWidth = 0.254;
    for (auto [field, top, size] : {std::tuple{"Codigo", 11.9, 7.0}, std::tuple{"Local", 15.3, 6.0}}) {
      auto& text = report.Detail.Add<TReportDBText>();
      text.DataField = field;
      text.Font = {"Arial", size, true};
      text.Alignment = TTextAlignment::Center;
      text.Bounds = {0, top, 42, 3};
    }
    report.Detail.BeforePrint = [this] {
      const TReportValue value = pipeline->FieldValue("Custo");
      cost->Caption = value.Kind == TReportValue::TKind::Number && value.Number != 0
                          ? "$ " + FormatFloat(DecimalsFormat(2), value.Number)
                          : std::string();
    };
    report.Pipeline = pipeline.get();
  }

  static TRow Blank() {
    return {{"Codigo", TReportValue()}, {"Local", TReportValue()}, {"Custo", TReportValue()}};
  }
  static TRow Label(int number, double cost) {
    char code[8];
    std::snprintf(code, sizeof code, "%06d", number);
    return {{"Codigo", TReportValue::OfText(code)},
            {"Local", TReportValue::OfText("L" + std::to_string(number))},
            {"Custo", TReportValue::OfNumber(cost)}};
  }
};

TEST(ReportOutput, LabelSheetsFillEachColumnDownAfterTheBlankLabels) {
  // Start at line 12 of column 1: eleven blank labels, then 16 labels down column 1, all of column 2
  // and the top of column 3.
  constexpr int kBlanks = 11, kLabels = 16;
  std::vector<TRow> rows(kBlanks, LabelSheet::Blank());
  for (int number = 1; number <= kLabels; ++number)
    rows.push_back(LabelSheet::Label(number, number == 2 ? 0 : number * 1234.5 / 7));
  LabelSheet sheet(std::move(rows));
  const TDisplayList list = GenerateReport(sheet.report);
  ASSERT_EQ(list.Pages.size(), 1u);
  const TDisplayPage& page = list.Pages[0];

  std::vector<std::string> codes;
  for (int number = 1; number <= kLabels; ++number) {
    char code[8];
    std::snprintf(code, sizeof code, "%06d", number);
    codes.push_back(code);
    const int at = kBlanks + number - 1, column = at / 13, line = at % 13;
    const TDrawItem* text = FindText(page, code);
    ASSERT_NE(text, nullptr) << code;
    EXPECT_DOUBLE_EQ(text->Box().Left, column * 42.0) << code;
    EXPECT_NEAR(text->Box().Top, 10 + line * 21.2 + 11.9, 1e-9) << code;
  }
  // The blank labels draw no bars and no text but empty ones.
  for (const TDrawItem& item : page.Items) {
    if (item.Box().Left < 42 && item.Box().Top < 10 + kBlanks * 21.2) {
      EXPECT_TRUE(item.Kind() == TDrawItem::TKind::Text && item.Text().empty()) << item.Text();
    }
  }
  // The cost's caption, written per row: thousands and decimals of the one formatter, blank for zero.
  EXPECT_NE(FindText(page, "$ 176,36"), nullptr);
  EXPECT_NE(FindText(page, "$ 2.821,71"), nullptr);
  EXPECT_EQ(FindText(page, "$ 0,00"), nullptr);
  int costs = 0;
  for (const TDrawItem& item : page.Items)
    costs += item.Kind() == TDrawItem::TKind::Text && item.Text().rfind("$ ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(costs, kLabels - 1);

  // The PDF: each number in its column and line, so the labels read down the columns.
  const std::string pdf = (OutputFolder() / "labels.pdf").string();
  WriteReportPdf(list, pdf);
  const auto words = PdfWords(pdf);
  for (int number = 1; number <= kLabels; ++number) {
    const std::string& code = codes[static_cast<size_t>(number - 1)];
    ASSERT_TRUE(words.count(code)) << code;
    const Word& word = words.at(code);
    const int at = kBlanks + number - 1;
    EXPECT_EQ(static_cast<int>((word.xMin + word.xMax) / 2 / 42), at / 13) << code;
    EXPECT_NEAR(word.yMin, 10 + (at % 13) * 21.2 + 11.9, 1.0) << code;
  }
  EXPECT_TRUE(words.count("$")); // pdftotext parts "$ 176,36" into two words

  // The page as printed at 300 dpi: every symbol decodes to its label's number.
  EXPECT_EQ(DecodedSymbols(RenderReportPage(page, 300), "labels.png"), codes);
}

TEST(ReportOutput, PrinterWritesThePagesToAPdfFile) {
  DemoReport demo(40); // two pages
  const TDisplayList list = GenerateReport(demo.report);
  ASSERT_EQ(list.Pages.size(), 2u);
  qorvan::test::TempDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(dir.File("printed.pdf")));
  PrintReport(list, printer);
  const std::string text = CommandOutput("pdftotext -layout '" + dir.File("printed.pdf") + "' -");
  EXPECT_NE(text.find("Página 1 de 2"), std::string::npos);
  EXPECT_NE(text.find("Página 2 de 2"), std::string::npos);
  EXPECT_NE(text.find("Total Geral:"), std::string::npos);
  EXPECT_EQ(CommandOutput("pdfinfo '" + dir.File("printed.pdf") + "' | grep -c '^Pages: *2$'"), "1\n");
}

TEST(ReportOutput, PreviewShowsEveryPageAndEscCloses) {
  DemoReport demo(40);
  TReportPreview preview(GenerateReport(demo.report));
  EXPECT_EQ(preview.PageCount(), 2);
  EXPECT_EQ(preview.objectName(), "ReportPreview");
  EXPECT_EQ(preview.windowTitle(), "Relação de Materiais");
  preview.resize(900, 700);
  preview.SetZoom(50);
  EXPECT_EQ(preview.Zoom(), 50);
  QTimer::singleShot(0, &preview, [&] {
    preview.ShowPage(2);
    auto* scroll = preview.findChild<QScrollArea*>("Paginas");
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&preview, &escape);
  });
  EXPECT_EQ(preview.exec(), QDialog::Rejected);
}

} // namespace report_output_test
} // namespace platform
