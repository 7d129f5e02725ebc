// A 500-page band report over 20,000 rows of an in-memory table, generated in its two passes and
// written to PDF; prints the time of each step and the time per page. Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/release/bench/report_pages [--rows N] [--pdf FILE]

#include "platform/data/data_source.h"
#include "platform/data/mem_table.h"
#include "platform/report/report_dataset_pipeline.h"
#include "platform/report/report_engine.h"
#include "platform/report/report_render.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

platform::TReportFont Courier() {
  return platform::TReportFont{"Courier New", 9};
}

// Adds a database text to the band at its top edge, 4.5 high. The reference returned is to the
// band's own item, so a caller can go on setting it, as the Qtde column does with its format and
// alignment.
platform::TReportDBText& Field(platform::TReportBand& band, const char* name, double left, double width) {
  auto& text = band.Add<platform::TReportDBText>();
  text.DataField = name;
  text.Font = Courier();
  text.Bounds = {left, 0, width, 4.5};
  return text;
}

} // namespace

int main(int argc, char** argv) {
  int rows = 20000;
  std::string pdf = (std::filesystem::temp_directory_path() / "report_pages.pdf").string();
  // Arguments are taken in pairs of option and value: a last option without a value is ignored,
  // and so is a pair with an unknown name.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0)
      rows = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--pdf") == 0)
      pdf = argv[i + 1];
  }
  // Qt picks its platform plugin when the application object is constructed, so the variable has
  // to be set before that. A value the user has already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);

  platform::TMemTable table;
  for (const auto& [name, type, size] :
       {std::tuple{"Grupo", platform::ftString, 20}, std::tuple{"Codigo", platform::ftInteger, 0},
        std::tuple{"Nome", platform::ftString, 40}, std::tuple{"Qtde", platform::ftFloat, 0}}) {
    platform::TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    table.FieldDefs().AddDef(def);
  }
  table.CreateDataSet();
  // The clock starts after the table is created, so the load figure covers just the appends and
  // posts.
  Clock::time_point start = Clock::now();
  for (int i = 0; i < rows; ++i) {
    table.Append();
    // Integer division gives each run of 400 consecutive rows one group value: rows 0 to 399 are
    // "Grupo 0", row 400 starts "Grupo 1", and 20,000 rows make 50 groups.
    table.FieldByName("Grupo").SetAsString("Grupo " + std::to_string(i / 400));
    table.FieldByName("Codigo").SetAsInteger(i + 1);
    table.FieldByName("Nome").SetAsString("Material de estoque número " + std::to_string(i + 1));
    // Quantities run from 0 to 996 * 1.25 = 1245 and then repeat. They are multiples of 0.25,
    // which a double holds exactly, so the group sums gather no rounding error.
    table.FieldByName("Qtde").SetAsFloat((i % 997) * 1.25);
    table.Post();
  }
  std::printf("load %d rows: %.3f s\n", rows, Seconds(start));

  platform::TDataSource source;
  source.SetDataSet(&table);
  platform::TReport report;
  report.DocumentName = "Relação de materiais";
  report.Header.Height = 20;
  auto& title = report.Header.Add<platform::TReportLabel>();
  title.Caption = report.DocumentName;
  title.Font = Courier();
  title.Bounds = {0, 0, 120, 4.5};
  auto& page = report.Header.Add<platform::TReportSystemVariable>();
  page.Variable = platform::TReportSystemVariable::TVariable::PageNoDesc;
  page.Font = Courier();
  page.Bounds = {150, 0, 36, 4.5};
  platform::TReportGroup& group = report.AddGroup("Grupo");
  group.Header.Height = 5;
  Field(group.Header, "Grupo", 0, 60);
  // The row height governs how many rows fit on a page and so the page count: 500 pages for 20,000
  // rows means 40 rows a page.
  report.Detail.Height = 6.1;
  Field(report.Detail, "Codigo", 0, 20);
  Field(report.Detail, "Nome", 22, 90);
  auto& quantity = Field(report.Detail, "Qtde", 120, 30);
  quantity.DisplayFormat = ",0.000";
  quantity.Alignment = platform::TTextAlignment::Right;
  group.Footer.Height = 6;
  auto& sum = group.Footer.Add<platform::TReportDBCalc>();
  sum.DataField = "Qtde";
  // Ties the sum to this group, whose footer prints it, by pointer; the group must outlive the
  // generation.
  sum.ResetGroup = &group;
  sum.DisplayFormat = ",0.000";
  sum.Alignment = platform::TTextAlignment::Right;
  sum.Font = Courier();
  sum.Bounds = {120, 0, 30, 4.5};
  report.Footer.Height = 5;

  // The pipeline reads the table through the data source, and the report holds a pointer to the
  // pipeline, so all three must live until GenerateReport returns.
  platform::TDataSetPipeline pipeline(source);
  report.Pipeline = &pipeline;
  start = Clock::now();
  const platform::TDisplayList list = platform::GenerateReport(report);
  const double layout = Seconds(start);
  // The PDF is written from the finished display list alone, which lets layout and writing be
  // timed apart.
  start = Clock::now();
  platform::WriteReportPdf(list, pdf);
  const double written = Seconds(start);
  // Held as a double for the divisions below: a layout of 2 s over 500 pages prints as 1000 * 2 /
  // 500 = 4 ms a page.
  const double pages = static_cast<double>(list.Pages.size());
  std::printf("pages: %zu\nlayout (two passes): %.3f s, %.2f ms a page\nPDF: %.3f s, %.2f ms a page\n"
              "total: %.2f ms a page (%s, %.1f MB)\n",
              list.Pages.size(), layout, 1000 * layout / pages, written, 1000 * written / pages,
              1000 * (layout + written) / pages, pdf.c_str(),
              static_cast<double>(std::filesystem::file_size(pdf)) / 1e6);
  return 0;
}
