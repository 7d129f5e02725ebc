/*
 * Carries the process from engine start to exit status: it reads the data folder from the command
 * line, creates it, opens the data module on it and runs the main loop. The order of declarations
 * is the shutdown order in reverse, so the window goes before the data module, and the engine goes
 * last.
 */
#include "app/core/start_up.h"

#include "app/core/Prog000.h"
#include "app/core/data_module.h"
#include "engine/components/engine_instance.h"
#include "platform/ui/application.h"
#include "platform/ui/translations.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <exception>
#include <memory>

namespace quendor {

namespace {

QString DefaultDataFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  // An unset and an empty variable are treated alike: with home /home/ana both give
  // /home/ana/.local/share/Quendor.
  if (base.isEmpty())
    base = QDir::homePath() + "/.local/share";
  return base + "/Quendor";
}

// The engine lives from here to the end of main: sessions and tables of the data module go first.
struct TEngineScope {
  TEngineScope() { qorvan::Initialize(); }
  ~TEngineScope() { qorvan::Finalize(); }
};

} // namespace

int RunQuendor(int argc, char** argv) {
  TEngineScope engine;
  platform::TApplication application(argc, argv);
  QApplication::setApplicationName("Quendor 9");
  platform::InstallPortugueseTranslations(application);
  QApplication::setApplicationDisplayName("Quendor 9");

  QCommandLineParser parser;
  parser.setApplicationDescription("Quendor: controle de estoque");
  parser.addHelpOption();
  QCommandLineOption dataOption("data", "Pasta dos dados (padrão: " + DefaultDataFolder() + ").", "pasta",
                                DefaultDataFolder());
  parser.addOption(dataOption);
  // Help and unknown options end the process inside this call.
  parser.process(application);
  const QString folder = QDir(parser.value(dataOption)).absolutePath();
  // A folder that already exists counts as success.
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "quendor: cannot create the data folder %s\n", folder.toLocal8Bit().constData());
    return 1;
  }

  try {
    TDM dm(folder.toStdString());
    int status = 0;
    {
      TForm000 mainWindow;
      // A window that reports itself not created ends the program normally, without entering the
      // main loop.
      if (!mainWindow.Created())
        return 0;
      mainWindow.show();
      status = QApplication::exec();
    }
    return status;
  } catch (const std::exception& error) {
    platform::TApplication::ShowException(error);
    return 1;
  }
}

} // namespace quendor
