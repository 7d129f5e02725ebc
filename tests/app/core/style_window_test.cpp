// The visual-style window: the position it stores in the settings, what it leaves alone, and its
// message for a stored position outside the list.

#include "app/core/Prog090.h"
#include "platform/ui/visual_styles.h"
#include "tests/app/app_test_support.h"
#include "tests/app/core/held_table.h"

#include <QComboBox>
#include <QPushButton>

namespace quendor::testing {
namespace style_window_test {

class StyleWindowTest : public AppFolderTest {
protected:
  // Reads the column straight from the table, past the form and the data module's copy in vSkin.
  // Comparing the whole vector also checks that the settings still have a single row.
  std::vector<std::string> StoredSkin() { return Rows("Select T03_Skin From T03_CONF"); }
};

TEST_F(StyleWindowTest, OkStoresTheChosenPosition) {
  // The form picks up vSkin while it is constructed, so the value has to be set first.
  dm->vSkin = 3;
  TForm090 form(nullptr);
  auto* combo = form.findChild<QComboBox*>("ComboBox1");
  ASSERT_EQ(combo->count(), platform::VisualStyleNames().size());
  EXPECT_EQ(combo->currentIndex(), 3);
  ASSERT_TRUE(ShowActive(form));
  // Different from the initial position 3, so the 5 found in the table can only come from this
  // choice.
  combo->setCurrentIndex(5);
  form.findChild<QPushButton*>("BotaoOK")->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(StoredSkin(), std::vector<std::string>{"5"});
  EXPECT_EQ(platform::CurrentVisualStyle(), 0); // applied only at the next start
}

TEST_F(StyleWindowTest, EscAndCloseStoreNothing) {
  for (const char* how : {"Esc", "BotaoFechar"}) {
    SCOPED_TRACE(how);
    dm->vSkin = 2;
    TForm090 form(nullptr);
    ASSERT_TRUE(ShowActive(form));
    auto* combo = form.findChild<QComboBox*>("ComboBox1");
    // Three different values are in play: 0 in the table, 2 in vSkin and 7 in the list. Finding 0
    // afterwards shows that neither of the others was written.
    combo->setCurrentIndex(7);
    if (std::string(how) == "Esc")
      QTest::keyClick(combo, Qt::Key_Escape);
    else
      form.findChild<QPushButton*>("BotaoFechar")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(StoredSkin(), std::vector<std::string>{"0"});
  }
}

TEST_F(StyleWindowTest, AFailedStoreIsReportedAndTheWindowStaysOpen) {
  TForm090 form(nullptr);
  ASSERT_TRUE(ShowActive(form));
  form.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(4);
  TBoxLog log;
  {
    // The hold lasts until the end of this block. It must be gone before StoredSkin reads the
    // table and before OK is pressed again.
    THeldTable held(*dm, "T03_CONF");
    AnswerNextBox(log, QMessageBox::Ok);
    form.findChild<QPushButton*>("BotaoOK")->click();
  }
  ASSERT_EQ(log.Texts.size(), 1u);
  // Only the beginning is compared, as the engine's own error text follows it.
  EXPECT_TRUE(log.Texts[0].startsWith("Ocorreu um erro no acesso ao banco de dados.\rMensagem original: "))
      << log.Texts[0].toStdString();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(StoredSkin(), std::vector<std::string>{"0"});
  // Once the table is free again, OK stores.
  form.findChild<QPushButton*>("BotaoOK")->click();
  EXPECT_EQ(StoredSkin(), std::vector<std::string>{"4"});
}

TEST_F(StyleWindowTest, AStoredPositionOutsideTheListIsReportedAndTheWindowCloses) {
  for (int bad : {-1, 9, 99}) {
    SCOPED_TRACE(bad);
    dm->vSkin = bad;
    TBoxLog log;
    // The message comes from the constructor, so its answer must be ready before the form exists.
    AnswerNextBox(log, QMessageBox::Ok);
    TForm090 form(nullptr);
    EXPECT_EQ(log.Texts,
              std::vector<QString>{QString::fromUtf8(
                  "Ocorreu um erro na abertura do arquivo. Reordene os arquivos e tente novamente.")});
    // With no usable stored position, the form falls back to the style now in effect.
    EXPECT_EQ(form.SelectedStyle(), platform::CurrentVisualStyle());
    form.show();
    // The window closes itself only after it was shown and the event loop has run, hence this call
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.isVisible());
  }
}

} // namespace style_window_test
} // namespace quendor::testing
