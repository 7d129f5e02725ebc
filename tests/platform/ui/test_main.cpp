// The widget suite's main: one application object for every test, offscreen unless the environment
// names another platform (the screenshot test runs under a virtual X server), in Brazilian Portuguese.

#include "platform/ui/application.h"
#include "platform/ui/translations.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  platform::TApplication application(argc, argv);
  if (!platform::InstallPortugueseTranslations(application)) {
    fprintf(stderr, "the Qt Portuguese translations are missing (qt6-translations-l10n)\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
