// The application suite's main: a home and XDG folders of its own (nothing of the user's is read or
// written), one application object offscreen in Brazilian Portuguese, and the engine initialised once
// with short lock waits, so no test waits the engine's default time-outs.

#include "engine/components/engine_instance.h"
#include "engine/components/session.h"
#include "platform/ui/application.h"
#include "platform/ui/translations.h"

#include <QDir>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string MakeHome() {
  char pattern[] = "/tmp/quendor-app-tests-XXXXXX";
  const char* home = mkdtemp(pattern);
  if (home == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  const std::string root = home;
  for (const char* sub : {"/data", "/config", "/cache", "/runtime", "/Desktop"})
    QDir().mkpath(QString::fromStdString(root + sub));
  // The runtime folder is private, as the session's own is.
  chmod((root + "/runtime").c_str(), 0700);
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  setenv("XDG_DESKTOP_DIR", (root + "/Desktop").c_str(), 1);
  return root;
}

} // namespace

// The offscreen screens: one of 1280 x 1024 unless QUENDOR_TEST_SCREEN gives "WIDTHxHEIGHT" (the
// narrow-screen run) or several of them separated by commas (the screen-size run), side by side from
// left to right, the first one primary; written as the offscreen platform's configuration file.
void ConfigureOffscreenScreen(const std::string& home) {
  const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen");
  if (platform != "offscreen")
    return;
  const QStringList sizes = qEnvironmentVariable("QUENDOR_TEST_SCREEN", "1280x1024").split(',');
  QStringList screens;
  int left = 0;
  for (const QString& size : sizes) {
    const QStringList parts = size.split('x');
    const int width = parts.size() == 2 ? parts[0].toInt() : 1280;
    const int height = parts.size() == 2 ? parts[1].toInt() : 1024;
    screens << QString("{\"name\": \"tela%1\", \"x\": %2, \"y\": 0, \"width\": %3, \"height\": %4, "
                       "\"logicalDpi\": 96}")
                   .arg(screens.size())
                   .arg(left)
                   .arg(width)
                   .arg(height);
    left += width;
  }
  const std::string path = home + "/screen.json";
  if (FILE* file = std::fopen(path.c_str(), "w")) {
    std::fprintf(file, "{\"screens\": [%s]}\n", screens.join(", ").toUtf8().constData());
    std::fclose(file);
  }
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(path));
}

int main(int argc, char** argv) {
  const std::string home = MakeHome();
  ConfigureOffscreenScreen(home);
  testing::InitGoogleTest(&argc, argv);
  platform::TApplication application(argc, argv);
  if (!platform::InstallPortugueseTranslations(application)) {
    std::fprintf(stderr, "the Qt Portuguese translations are missing (qt6-translations-l10n)\n");
    return 1;
  }
  qorvan::Initialize();
  qorvan::TQORVANEngineInstance& engine = qorvan::EngineInstance();
  for (auto setting :
       {qorvan::TQORVANEngineInstance::lsReadRetries, qorvan::TQORVANEngineInstance::lsWriteRetries,
        qorvan::TQORVANEngineInstance::lsTransRetries})
    engine.SetLockSetting(setting, 2);
  for (auto setting : {qorvan::TQORVANEngineInstance::lsReadWait, qorvan::TQORVANEngineInstance::lsWriteWait,
                       qorvan::TQORVANEngineInstance::lsTransWait})
    engine.SetLockSetting(setting, 1);
  const int result = RUN_ALL_TESTS();
  qorvan::Finalize();
  QDir(QString::fromStdString(home)).removeRecursively();
  return result;
}
