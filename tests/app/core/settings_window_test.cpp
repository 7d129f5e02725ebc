// The settings window over a real settings row: what it shows, what OK writes and mirrors, the picture
// taken in from another folder, a save that fails, and the limits of its number fields.

#include "app/core/Prog010.h"
#include "platform/ui/path_edit.h"
#include "tests/app/app_test_support.h"
#include "tests/app/core/held_table.h"
#include "tests/support/test_scale.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace quendor::testing {
namespace settings_window_test {

// Tests the settings dialog against the T03_CONF row and the data module fields that mirror it.
// The fixture stores a known row and picture, Open builds and shows the form, and the helpers find
// its fields by object name and fill them by key events. The tests then compare the widgets, the
// row read back from the table and the mirrors in dm. Boxes are answered into a shared log, so an
// answer has to be armed before the step that raises the box.
const QString kNoPicture = QString::fromUtf8(
    "Não foi possível exibir a foto selecionada. É possível que o arquivo não exista.\rou não esteja no "
    "formato válido(JPG). Verifique e tente novamente. ");

// Returns void because ASSERT_TRUE needs it. A failed save ends only this helper: the test is
// marked failed, but its caller runs on.
void WritePicture(const QString& path) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_TRUE(image.save(path, "JPG"));
}

class SettingsWindowTest : public AppFolderTest {
protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    // Later tests rely on these exact values. For example, 25, 3 and 1 are what
    // NumberFieldsKeepTheirLimits expects to find after a refused entry.
    Exec(
        "Update T03_CONF Set T03_Rodape = 'Rodapé de teste', T03_MarSup = 25, T03_CasasDecV = 3, "
        "T03_CasasDecQ = 1, T03_CriarIcone = False, T03_AvisoEstMin = True, T03_PastaBackup = '/srv/copias', "
        "T03_Relatorio = False, T03_ArqFoto = 'paisagem.jpg'");
    // The Update goes straight to the table, so the data module's copy of the picture name is set
    // by hand to agree with it.
    dm->vArqFoto = "paisagem.jpg";
    WritePicture(QString::fromStdString(Folder()) + "paisagem.jpg");
  }

  // Shows the window; the picture message, when one is expected, is answered into `log`.
  std::unique_ptr<TForm010> Open(bool expectPictureBox = false) {
    // Armed before the form is shown, since the box can already come up while the events below are
    // processed.
    if (expectPictureBox)
      AnswerNextBox(log, QMessageBox::Ok);
    auto form = std::make_unique<TForm010>(nullptr);
    form->show();
    QCoreApplication::processEvents(); // the picture is shown once the window is up
    // The wait ends as soon as the log holds any text, so the log must be empty when a box is
    // expected.
    if (expectPictureBox)
      EXPECT_TRUE(QTest::qWaitFor([this] { return !log.Texts.empty(); }, qorvan::test::HangGuardMs()));
    EXPECT_TRUE(ShowActive(*form));
    return form;
  }

  // Matches on class as well as object name. A miss is reported under the name looked for, and
  // null is returned.
  template <class T> static T* Child(TForm010& form, const char* name) {
    T* child = form.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  static QLineEdit* Text(TForm010& form, const char* name) { return Child<QLineEdit>(form, name); }
  static QSpinBox* Spin(TForm010& form, const char* name) { return Child<QSpinBox>(form, name); }
  static QCheckBox* Check(TForm010& form, const char* name) { return Child<QCheckBox>(form, name); }

  // Goes through key events instead of setting the value, so a spin box validates each character
  // as it would for a user. The old text is selected and deleted first, or the new text would be
  // added to it.
  static void Retype(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    TypeText(field, text);
  }

  // Gives one string per row, with the columns joined by '|' in the order of the Select. Expected
  // strings must follow that order.
  std::vector<std::string> Row() {
    return Rows("Select T03_Rodape, T03_MarSup, T03_CriarIcone, T03_CasasDecV, T03_CasasDecQ, T03_ArqFoto, "
                "T03_PastaBackup, T03_Relatorio, T03_AvisoEstMin From T03_CONF");
  }

  TBoxLog log;
};

TEST_F(SettingsWindowTest, ShowsTheStoredRowAndThePicture) {
  auto form = Open();
  EXPECT_TRUE(log.Texts.empty());
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Configuração do Sistema"));
  EXPECT_EQ(Text(*form, "frRodape")->text(), QString::fromUtf8("Rodapé de teste"));
  EXPECT_EQ(Spin(*form, "frMargem")->value(), 25);
  EXPECT_EQ(Spin(*form, "frDecimaisVal")->value(), 3);
  EXPECT_EQ(Spin(*form, "frDecimaisQtd")->value(), 1);
  EXPECT_FALSE(Check(*form, "frIcone")->isChecked());
  EXPECT_TRUE(Check(*form, "frAvisoEstq")->isChecked());
  EXPECT_FALSE(Check(*form, "frCheckRelat")->isChecked());
  EXPECT_EQ(Child<platform::TFileEdit>(*form, "frArquivo")->Text(), "paisagem.jpg");
  EXPECT_EQ(Child<platform::TFolderEdit>(*form, "frDestino3")->Text(), "/srv/copias");
  EXPECT_TRUE(Child<QLabel>(*form, "Image1")->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), Text(*form, "frRodape"));
}

// The picture message is for a picture that cannot be shown; the one the window proposes itself when
// none is configured (a new folder has no such file) shows nothing and says nothing.
TEST_F(SettingsWindowTest, APictureThatCannotBeShownSaysSoButAMissingProposedOneIsQuiet) {
  struct Case {
    const char* Configured;
    const char* File;     // the file written into the folder, or none
    const char* Contents; // "jpg": a picture; else these bytes
    const char* Shown;    // the name frArquivo shows
    bool Box;
  };
  // A name of two blanks counts as none configured, and the window then proposes foto1.jpg. The
  // second and third cases differ only in the file's bytes: text that is no picture raises the
  // box, a real JPEG does not.
  const Case cases[] = {
      {"  ", nullptr, nullptr, "foto1.jpg", false},
      {"  ", "foto1.jpg", "no picture", "foto1.jpg", true},
      {"  ", "foto1.jpg", "jpg", "foto1.jpg", false},
      {"sumiu.jpg", nullptr, nullptr, "sumiu.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Configured) + " " + (c.File != nullptr ? c.File : "-"));
    // Clears what an earlier case wrote, so that a case without a file really finds none.
    QFile::remove(QString::fromStdString(Folder()) + "foto1.jpg");
    if (c.File != nullptr) {
      const QString path = QString::fromStdString(Folder()) + c.File;
      if (std::string(c.Contents) == "jpg")
        WritePicture(path);
      else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Contents);
      }
    }
    Exec("Update T03_CONF Set T03_ArqFoto = '" + std::string(c.Configured) + "'");
    dm->vArqFoto = QString::fromUtf8(c.Configured);
    log.Texts.clear();
    std::unique_ptr<TForm010> form;
    {
      // The script holds one answer, so Remaining() falls from 1 to 0 when a box appears and stays
      // at 1 when none does. Open is called without its flag, as it would otherwise arm a second
      // answer.
      TModalScript script({Box(log)});
      form = Open();
      // The picture is shown once the window is up: a box would have been answered by now.
      if (c.Box)
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.Remaining() == 0; }, 10000));
      else
        EXPECT_EQ(script.Remaining(), 1u);
    }
    EXPECT_EQ(log.Texts, c.Box ? std::vector<QString>{kNoPicture} : std::vector<QString>{});
    EXPECT_EQ(Child<platform::TFileEdit>(*form, "frArquivo")->Text(), c.Shown);
    // Only the third case has a real picture to show. A null Contents is turned into an empty
    // string first, because std::string cannot be built from null.
    EXPECT_EQ(Child<QLabel>(*form, "Image1")->isVisible(),
              std::string(c.Contents ? c.Contents : "") == "jpg");
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(SettingsWindowTest, OkWritesTheRowAndThenTheMirrors) {
  auto form = Open();
  Retype(Text(*form, "frRodape"), QString::fromUtf8("Almoxarifado Central"));
  Retype(Spin(*form, "frMargem"), "40");
  Retype(Spin(*form, "frDecimaisVal"), "4");
  Retype(Spin(*form, "frDecimaisQtd"), "0");
  // Each click inverts the stored value: the icon goes from False to True, the stock warning from
  // True to False, the report check from False to True.
  Check(*form, "frIcone")->click();
  Check(*form, "frAvisoEstq")->click();
  Check(*form, "frCheckRelat")->click();
  // The folder field is a composite widget, so the keys go to its inner edit.
  Retype(Child<platform::TFolderEdit>(*form, "frDestino3")->Edit(), "/mnt/outra");
  Child<QPushButton>(*form, "BotaoOK")->click();

  EXPECT_TRUE(log.Texts.empty());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(Row(),
            std::vector<std::string>{"Almoxarifado Central|40|True|4|0|paisagem.jpg|/mnt/outra|True|False"});
  EXPECT_EQ(dm->vRodape, "Almoxarifado Central");
  EXPECT_EQ(dm->vMargemSuperior, 40);
  EXPECT_EQ(dm->vCasasDecVal, 4);
  EXPECT_EQ(dm->vCasasDecQtd, 0);
  EXPECT_EQ(dm->vPastaAlternat, "/mnt/outra");
  EXPECT_TRUE(dm->vCheckRelat);
  EXPECT_FALSE(dm->vAvisoEstMin);
  // Query0 belongs to the data module and outlives the form, so it must not be left open after the
  // save.
  EXPECT_FALSE(dm->Query0().Active());
}

TEST_F(SettingsWindowTest, APictureFromAnotherFolderIsCopiedInAndOnlyItsNameStored) {
  qorvan::test::TempDir elsewhere;
  const QString source = QString::fromStdString(elsewhere.Path().string()) + "/serra.jpg";
  WritePicture(source);
  auto form = Open();
  auto* picture = Child<platform::TFileEdit>(*form, "frArquivo");
  // Stands in for the file dialog: the browse click gets this path back at once.
  picture->SetChooser([&](QWidget*, const QString&, const QString&) { return source; });
  picture->BrowseButton()->click();
  EXPECT_TRUE(log.Texts.empty());
  EXPECT_EQ(picture->Text(), "serra.jpg");
  // The copy is made when the picture is chosen, before OK is pressed; OK then stores the bare
  // name. The source must still exist, as it is copied and not moved.
  EXPECT_TRUE(QFileInfo(QString::fromStdString(Folder()) + "serra.jpg").isFile());
  EXPECT_TRUE(QFileInfo(source).isFile());
  EXPECT_TRUE(Child<QLabel>(*form, "Image1")->isVisible());

  Child<QPushButton>(*form, "BotaoOK")->click();
  EXPECT_EQ(Rows("Select T03_ArqFoto From T03_CONF"), std::vector<std::string>{"serra.jpg"});
}

TEST_F(SettingsWindowTest, AFailedSaveIsReportedKeepsTheWindowAndTheMirrors) {
  // This footer differs from the stored one, so the checks below would notice if opening the form
  // or the failed save overwrote the mirror.
  dm->vRodape = "antes";
  dm->vMargemSuperior = 25;
  auto form = Open();
  Retype(Text(*form, "frRodape"), "depois");
  Retype(Spin(*form, "frMargem"), "50");
  {
    // The save fails while the table is held. The block ends before the row is read back, so the
    // hold is gone by then.
    THeldTable held(*dm, "T03_CONF");
    AnswerNextBox(log, QMessageBox::Ok);
    Child<QPushButton>(*form, "BotaoOK")->click();
  }
  ASSERT_EQ(log.Texts.size(), 1u);
  // Only the fixed beginning is compared, because the database's own message follows it.
  EXPECT_TRUE(log.Texts[0].startsWith("Ocorreu um erro no acesso ao banco de dados.\rMensagem original: "))
      << log.Texts[0].toStdString();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(dm->vRodape, "antes");
  EXPECT_EQ(dm->vMargemSuperior, 25);
  EXPECT_EQ(Rows("Select T03_Rodape, T03_MarSup From T03_CONF"),
            std::vector<std::string>{"Rodapé de teste|25"});
}

TEST_F(SettingsWindowTest, NumberFieldsKeepTheirLimits) {
  struct Case {
    const char* Field;
    const char* Typed;
    int Expected;
  };
  // The margin accepts 10 and 90 but not 5 or 95. A refused entry falls back to the value loaded
  // from the fixture's row: 25, 3 or 1.
  const Case cases[] = {
      {"frMargem", "95", 25},    {"frMargem", "5", 25},     {"frMargem", "90", 90},
      {"frMargem", "10", 10},    {"frDecimaisVal", "7", 3}, {"frDecimaisVal", "5", 5},
      {"frDecimaisQtd", "9", 1}, {"frDecimaisQtd", "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " " + c.Typed);
    // A new form for each case starts again from the stored row, since no case presses OK.
    auto form = Open();
    QSpinBox* spin = Spin(*form, c.Field);
    Retype(spin, c.Typed);                 // a key that would leave the range is refused, the value stays
    QTest::keyClick(spin, Qt::Key_Return); // on to the next field
    EXPECT_NE(QApplication::focusWidget(), spin);
    EXPECT_EQ(spin->value(), c.Expected);
  }
}

TEST_F(SettingsWindowTest, KeysMoveBetweenFieldsAndEscClosesWithoutSaving) {
  auto form = Open();
  QWidget* footer = Text(*form, "frRodape");
  QTest::keyClick(footer, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), Spin(*form, "frMargem"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Spin(*form, "frDecimaisVal"));
  // Up moves the focus here, though a spin box would normally step its value: first back to
  // frMargem, then to the footer. The focus widget is asked for again because the first key has
  // changed it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), footer);
  Retype(footer, "nunca gravado");
  QTest::keyClick(footer, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  // The typed footer was still in the field when Escape closed the window, so the old text in the
  // row shows that closing does not save.
  EXPECT_EQ(Rows("Select T03_Rodape From T03_CONF"), std::vector<std::string>{"Rodapé de teste"});
}

} // namespace settings_window_test
} // namespace quendor::testing
