// The keyboard and the messages of two windows reached through the real main window: in the material
// forms Enter after "Observações" reaches OK (the photo's "?" buttons are no tab stops), and a new
// folder's settings window proposes its picture without a message when no such file exists.

#include "app/core/Prog010.h"
#include "app/registers/Prog120.h"
#include "app/registers/Prog122.h"
#include "platform/ui/path_edit.h"
#include "tests/app/main_window_fixture.h"

#include <QLabel>
#include <QMessageBox>

namespace quendor::testing {
namespace window_mends_test {

class WindowMends : public MainWindowFixture {};

TEST_F(WindowMends, EnterAfterObservacoesReachesOkInTheMaterialForms) {
  MakeFolderRunThisWeek();
  Exec("Insert into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('FERRAGENS', False)");
  Exec("Insert into T04_MATE (T04_NomeMaterial, T04_NumGrupo) Values ('CABO', 1)");
  StartActive();
  struct Case {
    const char* Action;
    const char* Form;
  };
  for (const Case& c : {Case{"CAD_Material_Inc", "Form120"}, Case{"CAD_Material_Alt", "Form122"}}) {
    SCOPED_TRACE(c.Action);
    TMaterialFields* fields = nullptr;
    QPushButton* ok = nullptr;
    if (std::string(c.Action) == "CAD_Material_Inc") {
      auto* form = OpenTab<TForm120>(c.Action, c.Form);
      ASSERT_NE(form, nullptr);
      fields = &form->Fields;
      ok = form->BotaoOK;
    } else {
      auto* form = OpenTab<TForm122>(c.Action, c.Form);
      ASSERT_NE(form, nullptr);
      QTest::mouseClick(form->BotaoFiltrar, Qt::LeftButton);
      ASSERT_TRUE(form->BotaoAltera->isVisible());
      QTest::mouseClick(form->BotaoAltera, Qt::LeftButton);
      fields = &form->Fields;
      ok = form->BotaoOK;
    }
    for (QPushButton* info : {fields->BotaoInformacaoFoto, fields->BotaoInformacaoFoto1}) {
      ASSERT_NE(info, nullptr);
      EXPECT_FALSE(info->focusPolicy() & Qt::TabFocus) << info->objectName().toStdString();
    }
    fields->frOBS->setFocus();
    QTest::keyClick(fields->frOBS, Qt::Key_Return);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, ok) << (focused != nullptr ? focused->objectName().toStdString() : "none");
    window->AdvOfficeMDITabSet1()->CloseAll();
  }
}

TEST_F(WindowMends, ANewFoldersSettingsWindowProposesItsPictureWithoutAMessage) {
  StartActive();
  QString proposed;
  bool pictureShown = true;
  QString boxText;
  Through({Window("Form010",
                  [&](QWidget* modal) {
                    // After the window's own queued picture step: a message would stand over it by now.
                    QMetaObject::invokeMethod(
                        modal,
                        [&, modal] {
                          if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                            boxText = box->text();
                            box->close();
                          }
                          proposed = modal->findChild<platform::TFileEdit*>("frArquivo")->Text();
                          pictureShown = modal->findChild<QLabel*>("Image1")->isVisible();
                          static_cast<QDialog*>(modal)->reject();
                        },
                        Qt::QueuedConnection);
                  })},
          [this] { window->Action("SIS_Configura")->trigger(); });
  EXPECT_EQ(proposed, "foto1.jpg");
  EXPECT_FALSE(pictureShown);
  EXPECT_EQ(boxText, QString());
}

} // namespace window_mends_test
} // namespace quendor::testing
