// The users' windows reached through the real main window as a user reaches them: the ribbon's action
// opens the tab or the modal window, keys are typed, buttons clicked and boxes answered; then the
// tables are read back, and the next start of the program (its login, its denied functions) shows
// what was stored.

#include "app/core/Prog060.h"
#include "app/core/Prog062.h"
#include "app/core/Prog064.h"
#include "app/core/Prog066.h"
#include "app/core/password_hash.h"
#include "app/core/users_controller.h"
#include "platform/ui/action_list.h"
#include "tests/app/core/denied_editor_support.h"
#include "tests/app/main_window_fixture.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTabWidget>

namespace quendor::testing {
namespace users_windows_test {

// Compared with the whole text of the box, so a change of wording in any of the three windows that
// save (inclusion, alteration, password change) shows here.
const QString kSaved = QString::fromUtf8("Gravação realizada com sucesso.");
const QString kRefusedLogin = QString::fromUtf8("Usuário inexistente ou senha inválida.");

// Finds the field by its object name at any depth of the form. A name that is not there is
// reported with the name itself, but the test goes on and null is returned, so callers that use
// the result at once depend on the name matching the form's.
QLineEdit* Field(QWidget* form, const char* name) {
  auto* field = form->findChild<QLineEdit*>(name);
  EXPECT_NE(field, nullptr) << name;
  return field;
}

// Empties the field before typing, for a field that may still hold text from an earlier attempt,
// as frUsuario holds blanks before "joana" is typed.
void Retype(QWidget* form, const char* name, const QString& text) {
  QLineEdit* field = Field(form, name);
  field->clear();
  TypeText(field, text);
}

QPushButton* Button(QWidget* form, const char* name) {
  auto* button = form->findChild<QPushButton*>(name);
  EXPECT_NE(button, nullptr) << name;
  return button;
}

// Clicks the button once the current step has returned, so the window it opens is the script's next.
void ClickLater(QWidget* form, const char* name) {
  QMetaObject::invokeMethod(Button(form, name), &QPushButton::click, Qt::QueuedConnection);
}

// Clicks the grid's row `row` as a user does.
void ClickRow(platform::TDBGrid* grid, int row) {
  // visualRect gives viewport coordinates, so the click goes to the viewport and not to the grid
  // itself. The row must be in view and counts from 0 in the order shown, not in the order of the
  // user numbers.
  const QRect rect = grid->visualRect(grid->model()->index(row, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

// Stop destroys only the window; the fixture's dm and folder stay, so a later Start in the same
// test meets the data that the earlier session stored.
class UsersWindowsTest : public MainWindowFixture {
protected:
  // The first start of a new folder (presentation and daily backup).
  void FirstStart() {
    // PrepareFolder already ran one start and removed its backup, which is why the start below
    // shows the backup box again. Later starts in the same test find the day's backup made and
    // need no Box step for it.
    PrepareFolder();
    TBoxLog log;
    Start({Presentation(), Box(log)});
  }

  // Adds a user through the controller while the program runs; returns its number.
  int AddUser(const QString& name, const QString& password) {
    // Takes the same saving path as a window would, so the password is stored as a hash. The
    // number is read from dm->vConsulta1, where Gravar leaves it, and so before anything else can
    // use that variable.
    TContrT01_USUA controller;
    controller.OBJ_MODEL.F01_USUARIO = name;
    controller.OBJ_MODEL.F01_SENHA = password;
    EXPECT_TRUE(controller.Gravar(TContrT01_USUA::kInclusao)) << controller.MSG_MENSAGEM.toStdString();
    return dm->vConsulta1;
  }

  std::string Hash(const std::string& name) {
    // The name is matched as stored, in upper case: a user typed as "joana" is found as "JOANA". A
    // user that does not exist gives an empty text instead of a read past the end of the rows.
    const auto rows = Rows("Select T01_SenhaHash From T01_USUA Where T01_Usuario = '" + name + "'");
    return rows.empty() ? "" : rows[0];
  }

  QStringList DisabledActions() const {
    QStringList disabled;
    for (QAction* action : window->Action1()->Actions())
      if (!action->isEnabled())
        disabled << action->objectName();
    // Sorted so that the result does not depend on the order of the ribbon's actions; the expected
    // list must be alphabetical too.
    disabled.sort();
    return disabled;
  }
};

TEST_F(UsersWindowsTest, ANewUserLogsInAtTheNextStartWithTheFunctionsDeniedInTheEditorDisabled) {
  FirstStart();
  window->Action("FER_CadastroUsuario_Inc")->trigger();
  auto* form = ActiveForm<TForm060>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions(),
            QStringList({QString::fromUtf8("Inclusão de Usuários")}));

  // The switch is written the moment it is clicked.
  auto* box = form->findChild<QCheckBox*>("CheckBox1");
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isChecked());
  TBoxLog log;
  {
    // The script has to exist before the click: the box is modal, so the click returns only after
    // a step has answered it. Nothing remaining afterwards proves that the box did open.
    TModalScript script({Box(log)});
    // The click lands near the left edge, on the check mark. A check box may be wider than its
    // text, and a click at its centre could then fall where Qt does not toggle it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    EXPECT_EQ(script.Remaining(), 0u);
  }
  EXPECT_EQ(Rows("Select T03_PedeSenha2 From T03_CONF"), std::vector<std::string>{"True"});
  EXPECT_EQ(log.Texts.back(),
            QString::fromUtf8("Você ativou o acesso ao sistema através de senha.\rNão esqueça de "
                              "criar um usuário/senha para poder \racessar o sistema quando for "
                              "acessá-lo da próxima vez."));

  // A name of blanks is refused, with no question about denied functions.
  TypeText(Field(form, "frUsuario"), "   ");
  TypeText(Field(form, "frSenha"), "abc123");
  {
    TModalScript script({Box(log)});
    Button(form, "BotaoOK")->click();
    EXPECT_EQ(script.Remaining(), 0u);
  }
  EXPECT_EQ(log.Texts.back(), "O nome do usuario precisa ser informado.");
  // The window's own focusWidget is asked, not the application's, so the answer does not depend on
  // the test window being the active one.
  EXPECT_EQ(window->focusWidget(), Field(form, "frUsuario"));
  EXPECT_TRUE(Rows("Select T01_Usuario From T01_USUA").empty());

  // Only the name is typed again: the refusal left "abc123" in frSenha, and that is the password
  // saved here.
  Retype(form, "frUsuario", "joana");
  QStringList marked;
  {
    // One click on OK leads through four modal windows in this order: the saved message, the
    // question answered with Yes, the editor, and the notice about the next start. The marks are
    // read while the editor is still open.
    TModalScript script({Box(log), Box(log, QMessageBox::Yes),
                         Window("Form066",
                                [&](QWidget* modal) {
                                  auto* editor = qobject_cast<TForm066*>(modal);
                                  ClickNode(*editor, "Exclusão de Materiais");
                                  ClickNode(*editor, "Registro de Inventário");
                                  marked = editor->MarkedTexts();
                                  ClickLater(modal, "BotaoOK");
                                }),
                         Box(log)});
    Button(form, "BotaoOK")->click();
    EXPECT_EQ(script.Remaining(), 0u);
  }
  // The log has run since the switch was clicked, so it holds five texts by now: the switch's
  // message, the refusal and these three. The editor is not a message box and adds none.
  EXPECT_EQ(
      std::vector<QString>(log.Texts.end() - 3, log.Texts.end()),
      (std::vector<QString>{
          kSaved, QString::fromUtf8("Deseja selecionar as opções que este usuário NÃO poderá acessar ?"),
          QString::fromUtf8("As alterações nas permissões estarão disponíveis na próxima vez "
                            "que você entrar no programa.")}));
  // Two clicked nodes give four marked texts, because the group above each one is marked as well.
  EXPECT_EQ(marked, QStringList({"- Cadastros Gerais", "Exclusão de Materiais", "- Relatórios do Inventário",
                                 "Registro de Inventário"}));
  EXPECT_TRUE(Field(form, "frUsuario")->text().isEmpty());
  EXPECT_TRUE(Field(form, "frSenha")->text().isEmpty());
  // The password is kept only as its hash.
  const auto user =
      Rows("Select T01_NumUsuario, T01_Senha, T01_Desativado From T01_USUA Where T01_Usuario = 'JOANA'");
  ASSERT_EQ(user.size(), 1u);
  // The row reads like "1||False". Cutting at the first bar drops the user number and leaves an
  // empty T01_Senha and the active state.
  EXPECT_EQ(user[0].substr(user[0].find('|')), "||False");
  // Typed as "abc123" but hashed in upper case, which is why the login below succeeds with small
  // letters.
  EXPECT_TRUE(VerifyPassword(Hash("JOANA"), "ABC123"));

  Stop();
  // The switch clicked in the first session makes this start ask for a login, so the Login step
  // stands where Presentation stood before.
  Start({Login("joana", "abc123")});
  EXPECT_FALSE(ProgramEndRequested());
  EXPECT_EQ(dm->vUsuario, "JOANA");
  // Of the four marks only the two functions are ribbon actions; the marked groups disable nothing
  // further.
  EXPECT_EQ(DisabledActions(), QStringList({"CAD_Material_Exc", "REL5_Inventario"}));

  // The alteration tab lists no password and opens the editor with the user's marks.
  window->Action("FER_CadastroUsuario_Alt")->trigger();
  auto* alteration = ActiveForm<TForm062>();
  ASSERT_NE(alteration, nullptr);
  TypeText(alteration->frFiltro, "jo");
  alteration->BotaoFiltrar->click();
  ASSERT_TRUE(alteration->DBGrid1->isVisible());
  // The names come from the dataset and not from the grid, so a password field that was loaded but
  // merely hidden would be found too.
  std::vector<std::string> columns;
  for (int i = 0; i < alteration->ClientDS1.Fields().Count(); ++i)
    columns.push_back(alteration->ClientDS1.Fields()[i].FieldName());
  EXPECT_EQ(columns, (std::vector<std::string>{"T01_NumUsuario", "T01_Usuario", "T01_Desativado"}));
  QStringList reopened;
  // Starts as true so that the check below fails if the editor's step never runs.
  bool inclusionChecked = true;
  {
    TModalScript script({Window("Form066", [&](QWidget* modal) {
      auto* editor = qobject_cast<TForm066*>(modal);
      reopened = editor->MarkedTexts();
      QTreeWidgetItem* inclusion = EditorNode(*editor, QString::fromUtf8("Inclusão de Materiais"));
      // A node that is not found counts as checked, so a renamed entry fails the test instead of
      // passing unnoticed.
      inclusionChecked = inclusion == nullptr || inclusion->checkState(0) == Qt::Checked;
      QTest::keyClick(modal, Qt::Key_Escape);
    })});
    Button(alteration, "BotaoAcessos")->click();
    EXPECT_EQ(script.Remaining(), 0u);
  }
  EXPECT_EQ(reopened, marked);
  EXPECT_FALSE(inclusionChecked);
}

TEST_F(UsersWindowsTest, TheAlterationTabKeepsTheStoredPasswordUnlessANewOneIsTyped) {
  FirstStart();
  AddUser("PEDRO", "P1");
  AddUser("PAULA", "P2");
  // Kept before any edit, to be compared with what is stored after a save with an empty password
  // field.
  const std::string pedrosHash = Hash("PEDRO");
  window->Action("FER_CadastroUsuario_Alt")->trigger();
  auto* form = ActiveForm<TForm062>();
  ASSERT_NE(form, nullptr);
  TypeText(form->frFiltro, "p");
  form->BotaoFiltrar->click();
  ASSERT_TRUE(form->DBGrid1->isVisible());
  ClickRow(form->DBGrid1, 1); // PAULA, PEDRO: by name
  form->BotaoAltera->click();
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(form->frNome->text(), "PEDRO");
  // The stored password cannot be shown, so the field opens empty, and leaving it empty means that
  // the password stays.
  EXPECT_TRUE(form->frSenha->text().isEmpty());
  EXPECT_FALSE(form->frDesativado->isChecked());

  Retype(form, "frNome", "pedro alves");
  form->frDesativado->setChecked(true);
  TBoxLog log;
  {
    TModalScript script({Box(log)});
    form->BotaoOK->click();
    EXPECT_EQ(script.Remaining(), 0u);
  }
  EXPECT_EQ(log.Texts.back(), kSaved);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  // After the save the list stands on the edited user under the new name, so BotaoAltera below
  // opens the same user again.
  EXPECT_EQ(form->ClientDS1.FieldByName("T01_Usuario").AsString(), "PEDRO ALVES");
  // Had the empty field been taken as a new password, the hash would be that of an empty text and
  // would differ.
  EXPECT_EQ(Hash("PEDRO ALVES"), pedrosHash);
  EXPECT_EQ(Rows("Select T01_Desativado From T01_USUA Where T01_Usuario = 'PEDRO ALVES'"),
            std::vector<std::string>{"True"});

  // Another live user's name is refused and the edit tab stays.
  form->BotaoAltera->click();
  Retype(form, "frNome", "PAULA");
  {
    TModalScript script({Box(log)});
    form->BotaoOK->click();
    EXPECT_EQ(script.Remaining(), 0u);
  }
  EXPECT_EQ(log.Texts.back(),
            QString::fromUtf8("Um usuário com este nome já foi cadastrado anteriormente.\rA "
                              "inclusão não pode ser realizada."));
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(window->focusWidget(), form->frNome);

  // A typed password replaces the stored one.
  Retype(form, "frNome", "PEDRO");
  // The refusal left the edit tab open on the same user, so this save needs no new click on
  // BotaoAltera.
  TypeText(form->frSenha, "nova1");
  form->frDesativado->setChecked(false);
  {
    TModalScript script({Box(log)});
    form->BotaoOK->click();
    EXPECT_EQ(script.Remaining(), 0u);
  }
  EXPECT_EQ(log.Texts.back(), kSaved);
  EXPECT_TRUE(VerifyPassword(Hash("PEDRO"), "NOVA1"));
  EXPECT_FALSE(VerifyPassword(Hash("PEDRO"), "P1"));

  // This test never touches the switch in the inclusion window, so the login is turned on directly
  // in the table before the next start reads it.
  Exec("Update T03_CONF Set T03_PedeSenha2 = True");
  Stop();
  // The replaced password is tried first; its refusal shows a box and the login window then takes
  // a second try.
  Start({Login("PEDRO", "P1"), Box(log), Login("PEDRO", "NOVA1")});
  EXPECT_EQ(log.Texts.back(), kRefusedLogin);
  EXPECT_EQ(dm->vUsuario, "PEDRO");
}

TEST_F(UsersWindowsTest, ThePasswordChangeChecksTheStoredPasswordAndTheNewOneLogsIn) {
  FirstStart();
  AddUser("MARIA", "SEGREDO");
  Exec("Update T03_CONF Set T03_PedeSenha2 = True");
  Stop();
  Start({Login("MARIA", "SEGREDO")});
  ASSERT_EQ(dm->vUsuario, "MARIA");
  ASSERT_TRUE(window->Action("FER_AlteraSenha")->isVisible());

  TBoxLog log;
  QString shownUser;
  // Builds the step for one try in the password window. The texts are captured by value because
  // the step runs after this call has returned.
  auto attempt = [](const QString& current, const QString& fresh) {
    return Window("Form068", [current, fresh](QWidget* modal) {
      Retype(modal, "frSenha", current);
      Retype(modal, "frNovaSenha", fresh);
      ClickLater(modal, "BotaoOK");
    });
  };
  {
    // A single trigger covers all three tries: a refusal returns to the password window, and only
    // the save ends it. The first try is written out because it also reads the title and the user
    // shown.
    TModalScript script({Window("Form068",
                                [&](QWidget* modal) {
                                  EXPECT_EQ(modal->windowTitle(), QString::fromUtf8("Mudança da Senha"));
                                  shownUser = Field(modal, "frUsuario")->text();
                                  TypeText(Field(modal, "frSenha"), "errada");
                                  TypeText(Field(modal, "frNovaSenha"), "nova");
                                  ClickLater(modal, "BotaoOK");
                                }),
                         Box(log), attempt("SEGREDO", "  "), Box(log), attempt("SEGREDO", "nova"), Box(log)});
    window->Action("FER_AlteraSenha")->trigger();
    EXPECT_EQ(script.Remaining(), 0u);
  }
  EXPECT_EQ(shownUser, "MARIA");
  EXPECT_EQ(log.Texts, (std::vector<QString>{"Senha atual incorreta.", "Informe a nova senha.", kSaved}));
  EXPECT_TRUE(VerifyPassword(Hash("MARIA"), "NOVA"));
  EXPECT_FALSE(ProgramEndRequested());

  // The stored password is what the window checks: the new one, in the same session.
  log.Texts.clear();
  // True until the third window's step sets it, so a step that never ran cannot pass for a program
  // still running.
  bool endedEarly = true;
  {
    // "SEGREDO" was right in the run before and is wrong now that "NOVA" is stored; with "X" and
    // "Y" it makes three wrong passwords.
    TModalScript script({attempt("SEGREDO", "OUTRA"), Box(log), attempt("X", "OUTRA"), Box(log),
                         Window("Form068",
                                [&](QWidget* modal) {
                                  // Read after two refusals and before the third. The "errada" of
                                  // the earlier run must not be counted, or the limit of three
                                  // would already be reached here.
                                  endedEarly = ProgramEndRequested();
                                  Retype(modal, "frSenha", "Y");
                                  ClickLater(modal, "BotaoOK");
                                }),
                         Box(log),
                         Window("Form068", [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); })});
    window->Action("FER_AlteraSenha")->trigger();
    EXPECT_EQ(script.Remaining(), 0u);
  }
  EXPECT_FALSE(endedEarly);
  EXPECT_TRUE(ProgramEndRequested()) << "the third wrong current password ends the program";
  EXPECT_EQ(log.Texts, std::vector<QString>(3, "Senha atual incorreta."));
  EXPECT_TRUE(VerifyPassword(Hash("MARIA"), "NOVA"));

  SetProgramEndAction([] {});
  Stop();
  log.Texts.clear();
  // The old password fails in a new session as well, so the change was stored and not just held by
  // the running program.
  Start({Login("MARIA", "SEGREDO"), Box(log), Login("MARIA", "NOVA")});
  EXPECT_EQ(log.Texts, std::vector<QString>{kRefusedLogin});
  EXPECT_EQ(dm->vUsuario, "MARIA");
}

TEST_F(UsersWindowsTest, AnOldFoldersPlainPasswordLogsInOnceAndIsThenStoredHashed) {
  PrepareFolder();
  Exec("Update T03_CONF Set T03_PedeSenha2 = True");
  // Written by SQL because the controller would store a hash; this row has only the plain text, as
  // an old folder has.
  Exec("Insert Into T01_USUA (T01_Usuario, T01_Senha) Values ('VELHO', 'PLANA')");
  TBoxLog log;
  // The box is the daily backup's: PrepareFolder removed the backup, so it is made again after the
  // login. The second start below finds it done and lists the login alone.
  Start({Login("VELHO", "PLANA"), Box(log)});
  ASSERT_EQ(dm->vUsuario, "VELHO");
  EXPECT_EQ(Rows("Select T01_Senha From T01_USUA"), std::vector<std::string>{""});
  EXPECT_TRUE(VerifyPassword(Hash("VELHO"), "PLANA"));

  Stop();
  // T01_Senha is empty by now, so this login can succeed only through the hash.
  Start({Login("VELHO", "PLANA")});
  EXPECT_EQ(dm->vUsuario, "VELHO");
}

TEST_F(UsersWindowsTest, TheExclusionTabNeverDeletesTheFirstUserAndDeletesOthersSoftly) {
  FirstStart();
  const int admin = AddUser("ADMIN", "A1");
  // The exclusion is refused by the number 1 and not by the name, so this user has to be added
  // before the other.
  ASSERT_EQ(admin, 1);
  const int zeca = AddUser("ZECA", "Z1");
  // A denied function for the user about to be deleted, to show at the end that the exclusion
  // leaves such rows alone.
  Exec("Insert Into T02_ACES (T02_NumUsuario, T02_Acao, T02_Acesso) Values (" + std::to_string(zeca) +
       ", 'Nota de Saída', 'N')");
  window->Action("FER_CadastroUsuario_Exc")->trigger();
  auto* form = ActiveForm<TForm064>();
  ASSERT_NE(form, nullptr);
  form->BotaoFiltrar->click();
  ASSERT_TRUE(form->DBGrid1->isVisible());
  ASSERT_EQ(form->ClientDS1.RecordCount(), 2);
  // A descending sort by a title click survives the refilter: ZECA, ADMIN.
  QHeaderView* titles = form->DBGrid1->horizontalHeader();
  for (int click = 0; click < 2; ++click)
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionPosition(0) + 5, titles->height() / 2));
  form->BotaoFiltrar->click();
  // Moves to the top row, whose name tells the order: ZECA if the descending sort was kept, ADMIN
  // if the list had gone back to ascending names.
  form->ClientDS1.First();
  EXPECT_EQ(form->ClientDS1.FieldByName("T01_Usuario").AsString(), "ZECA");

  TBoxLog log;
  // In the descending order row 1 is ADMIN and row 0 is ZECA.
  ClickRow(form->DBGrid1, 1);
  {
    // The only step is the refusal, so user 1 is turned down without being asked for confirmation.
    TModalScript script({Box(log)});
    form->BotaoExclui->click();
    EXPECT_EQ(script.Remaining(), 0u);
  }
  EXPECT_EQ(log.Texts, std::vector<QString>{QString::fromUtf8("O usuário 001 não pode ser excluído.")});
  EXPECT_EQ(window->focusWidget(), form->frFiltro);

  ClickRow(form->DBGrid1, 0);
  {
    TModalScript script({Box(log, QMessageBox::No)});
    form->BotaoExclui->click();
    EXPECT_EQ(script.Remaining(), 0u);
  }
  // Answering No returns to the grid with ZECA still current, so the Delete key below acts on the
  // same user.
  EXPECT_EQ(window->focusWidget(), form->DBGrid1);
  {
    TModalScript script({Box(log, QMessageBox::Yes), Box(log)});
    // The key leads to the same question as BotaoExclui.
    QTest::keyClick(form->DBGrid1, Qt::Key_Delete);
    EXPECT_EQ(script.Remaining(), 0u);
  }
  // Skips the refusal of user 1. The question stands twice, once for the No and once for the Yes,
  // and only the Yes is followed by a success message.
  EXPECT_EQ(std::vector<QString>(log.Texts.begin() + 1, log.Texts.end()),
            (std::vector<QString>{"Confirma a exclusão ?", "Confirma a exclusão ?",
                                  QString::fromUtf8("Exclusão realizada com sucesso.")}));
  EXPECT_EQ(form->ClientDS1.RecordCount(), 1);
  // The row is still in the table with T01_Exclusao filled; it has only left the list, which went
  // from two users to one.
  EXPECT_EQ(Rows("Select T01_Usuario From T01_USUA Where T01_Exclusao is not null"),
            std::vector<std::string>{"ZECA"});
  EXPECT_EQ(Rows("Select T02_Acao From T02_ACES"), std::vector<std::string>{"Nota de Saída"});
}

} // namespace users_windows_test
} // namespace quendor::testing
