// The presentation window: its texts, and the two ways a user closes it.

#include "app/core/Prog080.h"
#include "tests/app/app_test_support.h"

#include <QLabel>
#include <QPushButton>

namespace quendor::testing {
namespace presentation_window_test {

// Drives a real TForm080 twice, once closed by Escape and once by its button, with a new window
// for each pass. The header and version date go into the data module before the window is built,
// because the window joins the two into its title, "Quendor 9.4 - Jan/2023".
class PresentationWindowTest : public AppFolderTest {};

TEST_F(PresentationWindowTest, ShowsTheTitleAndClosesByEscOrItsButton) {
  dm->vCabecalho = "Quendor 9.4";
  dm->vDataVersao = "Jan/2023";
  for (bool byEsc : {true, false}) {
    SCOPED_TRACE(byEsc ? "Esc" : "BKclose");
    TForm080 form(nullptr);
    ASSERT_TRUE(ShowActive(form));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.findChild<QLabel*>("frTitulo")->text(), "Quendor 9.4 - Jan/2023");
    QStringList texts;
    for (QLabel* label : form.findChildren<QLabel*>())
      texts << label->text();
    for (const char* expected :
         {"Requer resolução mínima de 1024x768", "Compatível com Windows 7, Windows 8 e Windows 10",
          "Desenvolvido por:", "Nosso Site:", "Nosso e-mail de suporte"})
      EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    auto* close = form.findChild<QPushButton*>("BKclose");
    // Focus has to be on the button already, so that Escape is tested from where a user's key
    // press would land.
    ASSERT_EQ(QApplication::focusWidget(), close);
    if (byEsc)
      QTest::keyClick(close, Qt::Key_Escape);
    else
      close->click();
    EXPECT_FALSE(form.isVisible());
  }
}

} // namespace presentation_window_test
} // namespace quendor::testing
