#include "tests/platform/ui/demo_window.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace platform::testing {
namespace {

// The entry form driven as a user would: typing into each edit and Enter moving on in tab order.
TEST(DemoWindowOffscreen, TypingAndEnterWalkTheFormInTabOrder) {
  TDemoWindow window;
  ASSERT_TRUE(ShowActive(window));
  window.include->trigger();
  TDemoForm* form = window.OpenForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(window.tabs->Captions(), QStringList({"Inclusão de Entradas - Por Número"}));
  form->frNF->setFocus();
  struct Step {
    QWidget* focus;
    const char* keys;
  } steps[] = {
      {form->frNF, "nf 123"},    {form->frData->Edit(), "15012023"},        {form->frObs, "urgente"},
      {form->frMargem, "25"},    {form->frDestino1->Edit(), "/tmp/backup"}, {form->frQtd, "2,5"},
      {form->frValor, "1234,5"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.focus->objectName().toStdString());
    ASSERT_EQ(QApplication::focusWidget(), step.focus);
    if (auto* edit = qobject_cast<QLineEdit*>(step.focus))
      edit->selectAll();
    if (auto* spin = qobject_cast<QSpinBox*>(step.focus))
      spin->selectAll();
    QTest::keyClicks(step.focus, step.keys);
    QTest::keyClick(step.focus, Qt::Key_Return);
  }
  EXPECT_EQ(form->frNF->text(), "NF 123");
  EXPECT_EQ(form->frData->Date(), QDate(2023, 1, 15));
  EXPECT_EQ(form->frObs->text(), "URGENTE");
  EXPECT_EQ(form->frMargem->value(), 25);
  EXPECT_EQ(form->frDestino1->Text(), "/tmp/backup");
  EXPECT_DOUBLE_EQ(form->frQtd->Value(), 2.5);
  EXPECT_EQ(form->frQtd->text(), "2,50");
  EXPECT_DOUBLE_EQ(form->frValor->Value(), 1234.5);
  EXPECT_EQ(form->frValor->text(), "1.234,50");
}

// Runs under xvfb-run (ctest platform_ui_demo_screenshot): the demo window with its form open, saved
// as a PNG for a person to look at.
TEST(DemoWindow, ScreenshotUnderVirtualX) {
  if (QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "needs an X server (run through xvfb-run)";
  const QString folder =
      qEnvironmentVariable("QUENDOR_SCREENSHOT_DIR", QDir::currentPath() + "/platform_ui_output");
  ASSERT_TRUE(QDir().mkpath(folder));
  TDemoWindow window;
  window.move(0, 0);
  ASSERT_TRUE(ShowActive(window));
  TDemoForm* form = window.OpenForm();
  form->frNF->setText("NF 4711");
  form->frData->SetDate(QDate(2023, 1, 25));
  form->frObs->setText("ENTREGA PARCIAL");
  window.remove->setEnabled(false);
  QTest::qWait(300);
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  ASSERT_FALSE(shot.isNull());
  EXPECT_GE(shot.width(), 1000);
  const QString file = folder + "/demo_window.png";
  QFile::remove(file);
  ASSERT_TRUE(shot.save(file, "PNG"));
  EXPECT_GT(QFileInfo(file).size(), 10000);
  // the picture is not blank: it holds more than a handful of colours
  const QImage image = shot.toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 8);
}

} // namespace
} // namespace platform::testing
