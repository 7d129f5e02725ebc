// Start-up of the application to its shown main window on a data folder of many materials: the data
// module, the main window's creation (open the folder, the table upgrade, the visual style), its first
// showing (settings, presentation window closed at once) and first activation. Two figures: the first
// start of a day, which also makes the daily backup, and a later start, which finds today's backup.
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/startup_main_window [--materials N] [--dir FOLDER]

#include "app/core/Prog000.h"
#include "app/core/data_module.h"
#include "app/core/data_tables.h"
#include "app/core/program_end.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"
#include "engine/components/engine_instance.h"
#include "platform/ui/application.h"
#include "platform/ui/translations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void Fill(const std::string& folder, int materials) {
  quendor::TDM dm(folder);
  dm.OpenDataFolder();
  quendor::CreateMissingTables(dm);
  quendor::TTransactionGuard guard(dm.Database1());
  qorvan::TQORVANQuery& query = dm.Query1();
  quendor::FillQuery(query, {"Insert Into T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqAtual, T04_Custo, "
                             "T04_CodBarra, T04_NumGrupo, T04_Desativado)",
                             "Values (:p00, 'UN', :p01, :p02, :p03, 1, False)"});
  query.Prepare();
  for (int i = 0; i < materials; ++i) {
    quendor::Param(query, 0).SetAsString("MATERIAL " + std::to_string(i));
    quendor::Param(query, 1).SetAsFloat(i % 100);
    quendor::Param(query, 2).SetAsFloat(1.5 + i % 7);
    quendor::Param(query, 3).SetAsString(std::to_string(7890000000000LL + i));
    query.ExecSQL();
  }
  query.UnPrepare();
  guard.Commit();
}

// Milliseconds from the data module's creation to the end of the first activation.
double TimeStart(const std::string& folder) {
  // The presentation window shown at start is closed as soon as it opens, and so are the boxes.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget())
      modal->close();
  });
  closer.start(1);
  QElapsedTimer clock;
  clock.start();
  quendor::TDM dm(folder);
  quendor::TForm000 window;
  QSignalSpy done(&window, &quendor::TForm000::StartUpDone);
  window.show();
  done.wait(600000);
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  int materials = 100000;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--materials") == 0 && i + 1 < argc)
      materials = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
      dir = argv[++i];
  }
  // The start writes a desktop launcher and a lock file: a home of its own keeps the user's untouched.
  QTemporaryDir home;
  for (const char* variable : {"HOME", "XDG_RUNTIME_DIR", "XDG_DESKTOP_DIR", "XDG_CONFIG_HOME"}) {
    const QString path = home.path() + "/" + variable;
    QDir().mkpath(path);
    qputenv(variable, path.toUtf8());
  }
  QFile::setPermissions(home.path() + "/XDG_RUNTIME_DIR",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qorvan::Initialize();
  int status = 0;
  {
    platform::TApplication application(argc, argv);
    platform::InstallPortugueseTranslations(application);
    quendor::SetProgramEndAction([] {});
    QTemporaryDir temporary;
    const std::string folder = dir.empty() ? temporary.path().toStdString() : dir;
    QDir().mkpath(QString::fromStdString(folder));
    QElapsedTimer fill;
    fill.start();
    Fill(folder, materials);
    std::printf("materials: %d (filled in %.1f s)\n", materials, fill.elapsed() / 1000.0);
    const double first = TimeStart(folder);
    const double later = TimeStart(folder);
    std::printf("first start of the day (daily backup included): %.0f ms\n", first);
    std::printf("later start (today's backup found): %.0f ms %s\n", later,
                later < 1000 ? "(under 1 s)" : "(OVER 1 s)");
    status = later < 1000 ? 0 : 1;
  }
  qorvan::Finalize();
  return status;
}
