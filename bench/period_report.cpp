// A period report of the application over a large folder: the issues of a year by date (TForm340) over
// 500,000 issue items in 100,000 issues on 10,000 materials, loaded with prepared INSERTs outside the
// timing. Timed from the report's query (Validacao: the statement run and its rows copied into the
// report's dataset) to the last page of its display list (both passes of the band report). Prints the
// time of each phase, the rows and the pages, and checks the rows against the items loaded. With
// --dump, every draw item of every page is written to FILE after the timing, each value in full (17
// digits for a position), so the display lists of two builds can be compared byte for byte.
//
//   QT_QPA_PLATFORM=offscreen period_report [--movements N] [--materials N] [--dir FOLDER] [--dump FILE]

#include "app/core/data_module.h"
#include "app/core/data_tables.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"
#include "app/reports/Prog340.h"
#include "bench/app_bench_support.h"
#include "engine/components/engine_instance.h"
#include "platform/report/display_list.h"
#include "platform/report/report_fonts.h"
#include "platform/ui/date_convert.h"
#include "platform/ui/date_edit.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quendor::bench::Clock;
using quendor::bench::Seconds;
constexpr int kItemsPerIssue = 5;

// A moment of the run: the clock and the processor time the program has taken.
struct TMark {
  Clock::time_point Wall{};
  std::clock_t Processor = 0;
  static TMark Now() { return {Clock::now(), std::clock()}; }
  double SecondsSince(const TMark& from) const {
    return std::chrono::duration<double>(Wall - from.Wall).count();
  }
};

// "1.23 s (processor 1.20 s)" from `from` to `to`.
std::string Phase(const TMark& from, const TMark& to) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f s (processor %.2f s)", to.SecondsSince(from),
                static_cast<double>(to.Processor - from.Processor) / CLOCKS_PER_SEC);
  return text;
}

// Materials and issues of 2024, one issue date per issue spread over the year; every item a quantity
// and a unit value. Returns the number of items written.
int Load(quendor::TDM& dm, int materials, int movements) {
  quendor::TTransactionGuard guard(dm.Database1());
  quendor::bench::LoadMaterials(dm, materials);

  const auto prepared = [&dm](const char* sql) { return quendor::bench::BenchStatement(dm, sql); };
  auto header = prepared("Insert Into T19_SAI1 (T19_NumCC, T19_NumFunc, T19_Data, T19_NF, T19_Saida) Values "
                         "(1, 1, :p00, :p01, True)");
  auto item = prepared("Insert Into T20_SAI2 (T20_NumSaida, T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, "
                       "T20_NumKit, T20_QtdKit) Values (:p00, :p01, :p02, :p03, :p04, 0, 0)");
  const qorvan::TDateTime first = platform::ToDateTime(QDate(2024, 1, 1));
  const int issues = movements / kItemsPerIssue;
  int material = 0;
  for (int issue = 0; issue < issues; ++issue) {
    quendor::Param(*header, 0).SetAsDate(first + issue % 366);
    quendor::Param(*header, 1).SetAsString("NF" + std::to_string(issue + 1));
    if (!header->Prepared())
      header->Prepare();
    header->ExecSQL();
    for (int i = 0; i < kItemsPerIssue; ++i) {
      const double qtd = 1 + (issue + i) % 7;
      quendor::Param(*item, 0).SetAsInteger(issue + 1);
      quendor::Param(*item, 1).SetAsInteger(1 + material++ % materials);
      quendor::Param(*item, 2).SetAsFloat(qtd);
      quendor::Param(*item, 3).SetAsFloat(0.25 * (1 + i));
      quendor::Param(*item, 4).SetAsFloat(qtd * 0.25 * (1 + i));
      if (!item->Prepared())
        item->Prepare();
      item->ExecSQL();
    }
  }
  header->UnPrepare();
  item->UnPrepare();
  guard.Commit();
  return issues * kItemsPerIssue;
}

// Every page's size and every item's values, one line per item.
bool Dump(const platform::TDisplayList& pages, const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr)
    return false;
  std::fprintf(file, "%s\n", pages.DocumentName.c_str());
  for (size_t number = 0; number < pages.Pages.size(); ++number) {
    const platform::TDisplayPage& page = pages.Pages[number];
    std::fprintf(file, "page %zu %.17g %.17g %zu\n", number + 1, page.Width, page.Height, page.Items.size());
    for (const platform::TDrawItem& item : page.Items) {
      const platform::TReportFont& font = platform::ReportFontOf(item.Font());
      const platform::TReportRect box = item.Box();
      const std::string_view text = item.Text();
      std::fprintf(file, "%d %d %d %d %s/%.17g/%d%d%d %.17g %.17g %.17g %.17g %.17g %zu:",
                   static_cast<int>(item.Kind()), static_cast<int>(item.Alignment()), item.WordWrap(),
                   item.Checked(), font.Name.c_str(), font.Size, font.Bold, font.Italic, font.Underline,
                   box.Left, box.Top, box.Width, box.Height, item.PenWidth(), text.size());
      std::fwrite(text.data(), 1, text.size(), file);
      std::fputc('\n', file);
    }
  }
  return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
  // --dump FILE is this program's own; the rest are the application benchmarks' arguments.
  const char* dumpPath = nullptr;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
      dumpPath = argv[++i];
    else
      rest.push_back(argv[i]);
  }
  quendor::bench::TAppBenchArgs args{10'000, 500'000, {}};
  if (!quendor::bench::ParseAppBenchArgs(static_cast<int>(rest.size()), rest.data(), "period_report", args))
    return 2;
  const int materials = args.Materials;
  const int movements = args.Movements;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::unique_ptr<QTemporaryDir> temporary = quendor::bench::BenchFolder(args, "period_report");
  if (!temporary)
    return 1;

  qorvan::Initialize();
  try {
    quendor::TDM dm(temporary->path().toStdString());
    quendor::bench::OpenWithTables(dm);
    const auto loadStart = Clock::now();
    const int items = Load(dm, materials, movements);
    const double loadSeconds = Seconds(loadStart);

    quendor::TForm340 form(nullptr);
    form.findChild<platform::TDateEdit*>("frData1")->SetDate(QDate(2024, 1, 1));
    form.findChild<platform::TDateEdit*>("frData2")->SetDate(QDate(2024, 12, 31));

    // The statement's run ends when the query opens; the rows are then copied into the dataset. Each
    // phase also gives the processor time the program took, which holds better than the clock's on a
    // busy machine.
    TMark opened;
    dm.Query0().AfterOpen = [&opened](platform::TDataSet&) { opened = TMark::Now(); };
    const TMark start = TMark::Now();
    if (!form.Validacao())
      throw std::runtime_error("the report found no rows");
    const TMark queried = TMark::Now();
    dm.Query0().AfterOpen = nullptr;
    if (opened.Wall == Clock::time_point{})
      throw std::runtime_error("the report's query never opened");
    const int rows = form.ClientDS1().RecordCount();
    const platform::TDisplayList pages = form.GenerateReport();
    const TMark generated = TMark::Now();
    if (rows != items)
      throw std::runtime_error("the report has " + std::to_string(rows) + " rows, expected " +
                               std::to_string(items));

    std::printf("folder: %d materials, %d issue items in %d issues (loaded in %.1f s)\n", materials, items,
                items / kItemsPerIssue, loadSeconds);
    std::printf("query and rows into the report's dataset: %s\n", Phase(start, queried).c_str());
    std::printf("  statement run: %s\n", Phase(start, opened).c_str());
    std::printf("  rows copied into the dataset: %s\n", Phase(opened, queried).c_str());
    std::printf("display list, both passes: %s, %zu pages\n", Phase(queried, generated).c_str(),
                pages.Pages.size());
    const double total = generated.SecondsSince(start);
    std::printf("query to last page: %s (%s 2 s)\n", Phase(start, generated).c_str(),
                total < 2.0 ? "under" : "NOT under");
    if (dumpPath != nullptr && !Dump(pages, dumpPath))
      throw std::runtime_error(std::string("cannot write the display list to ") + dumpPath);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "period report benchmark: %s\n", error.what());
    return 1;
  }
  return 0;
}
