#pragma once

// What the application's benchmarks share: the command line [--materials N] [--movements N]
// [--dir FOLDER], the timing, and a fresh data folder (under FOLDER or the system's temporary folder,
// removed at the end) with the application's tables.

#include "app/core/data_module.h"
#include "app/core/data_tables.h"
#include "app/core/scratch_query.h"

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace quendor::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct TAppBenchArgs {
  int Materials;
  int Movements;
  std::string Dir;
};

// Reads the command line over the defaults in `args`; false, after printing the usage of `program`,
// on anything else or a count outside 1 to 100,000,000.
inline bool ParseAppBenchArgs(int argc, char** argv, const char* program, TAppBenchArgs& args) {
  const auto count = [](const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > 100'000'000)
      return false;
    value = static_cast<int>(parsed);
    return true;
  };
  bool ok = true;
  for (int i = 1; ok && i < argc; ++i) {
    if (std::strcmp(argv[i], "--materials") == 0 && i + 1 < argc)
      ok = count(argv[++i], args.Materials);
    else if (std::strcmp(argv[i], "--movements") == 0 && i + 1 < argc)
      ok = count(argv[++i], args.Movements);
    else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
      args.Dir = argv[++i];
    else
      ok = false;
  }
  if (!ok)
    std::fprintf(stderr, "usage: %s [--materials N] [--movements N] [--dir FOLDER]\n", program);
  return ok;
}

// A new temporary folder named after `program` under args.Dir (or the system's); null, after saying
// so, when it cannot be made.
inline std::unique_ptr<QTemporaryDir> BenchFolder(const TAppBenchArgs& args, const char* program) {
  const QString base = args.Dir.empty() ? QDir::tempPath() : QString::fromStdString(args.Dir);
  auto folder = std::make_unique<QTemporaryDir>(base + "/" + program + "_XXXXXX");
  if (folder->isValid())
    return folder;
  std::fprintf(stderr, "cannot create a folder under %s\n",
               args.Dir.empty() ? "the temporary folder" : args.Dir.c_str());
  return nullptr;
}

// The data module opened on `folder` with every table of the application created.
inline void OpenWithTables(TDM& dm) {
  dm.OpenDataFolder();
  CreateMissingTables(dm);
}

// `count` materials named "MATERIAL 1" on, in group 1, costing 1 and with no stock.
inline void LoadMaterials(TDM& dm, int count) {
  qorvan::TQORVANQuery& query = dm.Query1();
  FillQuery(query, {"Insert Into T04_MATE (T04_NomeMaterial, T04_Unidade, T04_NumGrupo, T04_Custo, "
                    "T04_EstqAtual, T04_CustoMedio) Values (:p00, 'UN', 1, 1, 0, 0)"});
  query.Prepare();
  for (int i = 0; i < count; ++i) {
    Param(query, 0).SetAsString("MATERIAL " + std::to_string(i + 1));
    query.ExecSQL();
  }
  query.UnPrepare();
}

// A statement of its own on the data module's database, bound by position; the caller prepares it at
// its first run, once its parameters have their types.
inline std::unique_ptr<qorvan::TQORVANQuery> BenchStatement(TDM& dm, const char* sql) {
  auto statement = std::make_unique<qorvan::TQORVANQuery>();
  statement->SetSessionName(dm.Session1().SessionName());
  statement->SetDatabaseName("Database1");
  statement->SQL().Add(sql);
  return statement;
}

} // namespace quendor::bench
