// A period report of the application over a large folder: the issues of a year by date (TForm340) over
// 500,000 issue items in 100,000 issues on 10,000 materials, loaded with prepared INSERTs outside the
// timing. Timed from the report's query (Validacao: the statement run and its rows copied into the
// report's dataset) to the last page of its display list (both passes of the band report). Prints the
// time of each phase, the rows and the pages, and checks the rows against the items loaded. With
// --dump, every draw item of every page is written to FILE after the timing, each value in full (17
// digits for a position), so the display lists of two builds can be compared byte for byte.
//
// With --mechanisms the folder is loaded once, then the report runs in child processes of this
// program: with every speed mechanism of the engine on, then with each off in turn and with all off,
// interleaved, ROUNDS times (3 by default); it prints what each mechanism buys and fails when any run
// gives other rows, totals or display-list bytes (speed_mechanism_runs.h). --report-only FOLDER is
// such a child's run: the report over a folder an earlier run loaded.
//
//   QT_QPA_PLATFORM=offscreen period_report [--movements N] [--materials N] [--dir FOLDER] [--dump FILE]
//                                           [--mechanisms [--rounds ROUNDS]]

#include "app/core/data_module.h"
#include "app/core/data_tables.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"
#include "app/reports/Prog340.h"
#include "bench/app_bench_support.h"
#include "bench/speed_mechanism_runs.h"
#include "engine/components/engine_instance.h"
#include "platform/report/display_list.h"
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
#include <fstream>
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

// Writes the display list's text (DisplayListText) to `path`.
bool Dump(const platform::TDisplayList& pages, const char* path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << platform::DisplayListText(pages);
  file.close();
  return static_cast<bool>(file);
}

// The sums of the report's quantities and totals, each in full: a run that reads other values gives
// other sums.
std::string Totals(platform::TDataSet& rows) {
  double quantity = 0, total = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    quantity += rows.FieldByName("T20_Qtd").AsFloat();
    total += rows.FieldByName("T20_Total").AsFloat();
  }
  char text[96];
  std::snprintf(text, sizeof text, "quantity=%.17g,total=%.17g", quantity, total);
  return text;
}

// A number of rounds: 1 to 1,000.
bool ReadCount(const char* text, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 1 || parsed > 1000)
    return false;
  value = static_cast<int>(parsed);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  // --dump, --mechanisms, --rounds and --report-only are this program's own; the rest are the
  // application benchmarks' arguments.
  const char* dumpPath = nullptr;
  const char* loadedFolder = nullptr;
  bool mechanisms = false;
  int rounds = 3;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
      dumpPath = argv[++i];
    } else if (std::strcmp(argv[i], "--report-only") == 0 && i + 1 < argc) {
      loadedFolder = argv[++i];
    } else if (std::strcmp(argv[i], "--mechanisms") == 0) {
      mechanisms = true;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      if (!ReadCount(argv[++i], rounds)) {
        std::fprintf(stderr, "period_report: --rounds takes 1 to 1000\n");
        return 2;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  quendor::bench::TAppBenchArgs args{10'000, 500'000, {}};
  if (!quendor::bench::ParseAppBenchArgs(static_cast<int>(rest.size()), rest.data(), "period_report", args))
    return 2;
  if (mechanisms && (dumpPath != nullptr || loadedFolder != nullptr)) {
    std::fprintf(stderr, "period_report: --mechanisms takes neither --dump nor --report-only\n");
    return 2;
  }
  const int materials = args.Materials;
  const int movements = args.Movements;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::unique_ptr<QTemporaryDir> temporary =
      loadedFolder != nullptr ? nullptr : quendor::bench::BenchFolder(args, "period_report");
  if (loadedFolder == nullptr && !temporary)
    return 1;
  const std::string dataFolder =
      loadedFolder != nullptr ? loadedFolder : temporary->path().toStdString() + "/data";
  if (loadedFolder == nullptr && !QDir().mkpath(QString::fromStdString(dataFolder))) {
    std::fprintf(stderr, "period report benchmark: cannot create %s\n", dataFolder.c_str());
    return 1;
  }

  qorvan::Initialize();
  try {
    // The load ends with the folder's tables closed when only child runs read them.
    std::unique_ptr<quendor::TDM> dm = std::make_unique<quendor::TDM>(dataFolder);
    quendor::bench::OpenWithTables(*dm);
    int items = movements / kItemsPerIssue * kItemsPerIssue;
    double loadSeconds = 0;
    if (loadedFolder == nullptr) {
      const auto loadStart = Clock::now();
      items = Load(*dm, materials, movements);
      loadSeconds = Seconds(loadStart);
    }
    if (mechanisms) {
      dm.reset();
      std::printf("folder: %d materials, %d issue items in %d issues (loaded in %.1f s)\n", materials, items,
                  items / kItemsPerIssue, loadSeconds);
      std::fflush(stdout);
      const std::vector<std::string> childArguments{"--materials",   std::to_string(materials),
                                                    "--movements",   std::to_string(movements),
                                                    "--report-only", dataFolder};
      return quendor::bench::CompareSpeedMechanisms(QCoreApplication::applicationFilePath().toStdString(),
                                                    childArguments, temporary->path().toStdString(), rounds);
    }

    quendor::TForm340 form(nullptr);
    form.findChild<platform::TDateEdit*>("frData1")->SetDate(QDate(2024, 1, 1));
    form.findChild<platform::TDateEdit*>("frData2")->SetDate(QDate(2024, 12, 31));

    // The statement's run ends when the query opens; the rows are then copied into the dataset. Each
    // phase also gives the processor time the program took, which holds better than the clock's on a
    // busy machine.
    TMark opened;
    dm->Query0().AfterOpen = [&opened](platform::TDataSet&) { opened = TMark::Now(); };
    const TMark start = TMark::Now();
    if (!form.Validacao())
      throw std::runtime_error("the report found no rows");
    const TMark queried = TMark::Now();
    dm->Query0().AfterOpen = nullptr;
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
    if (loadedFolder != nullptr) {
      quendor::bench::TReportRunResult result;
      result.Seconds = total;
      result.ProcessorSeconds = static_cast<double>(generated.Processor - start.Processor) / CLOCKS_PER_SEC;
      result.Rows = rows;
      result.Pages = pages.Pages.size();
      result.Totals = Totals(form.ClientDS1());
      std::printf("%s\n", quendor::bench::ReportRunLine(result).c_str());
    }
    if (dumpPath != nullptr && !Dump(pages, dumpPath))
      throw std::runtime_error(std::string("cannot write the display list to ") + dumpPath);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "period report benchmark: %s\n", error.what());
    return 1;
  }
  return 0;
}
