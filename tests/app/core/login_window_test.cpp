// The login window driven as a user would over a real users table: who gets in, what is stored of the
// password afterwards, the message of a refusal, and when the program is told to end.

#include "app/core/Prog070.h"
#include "app/core/password_hash.h"
#include "app/core/program_end.h"
#include "tests/app/app_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quendor::testing {
namespace login_window_test {

const QString kRefused = QString::fromUtf8("Usuário inexistente ou senha inválida.");

class LoginWindowTest : public AppFolderTest {
protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    SetProgramEndAction([] {});
    ResetLoginFailures();
    dm->vCabecalho = "Quendor 9.4";
    dm->vDataVersao = "Jan/2023";
  }
  void TearDown() override {
    ResetProgramEnd();
    AppFolderTest::TearDown();
  }

  // A user with an old plain password, or with a hash when `hash` is given.
  void AddUser(const std::string& name, const std::string& plain, const std::string& hash = "",
               bool deactivated = false, bool excluded = false) {
    qorvan::TQORVANQuery query;
    query.SetSessionName(dm->Session1().SessionName());
    query.SetDatabaseName("Database1");
    query.SQL().Add("Insert Into T01_USUA (T01_Usuario, T01_Senha, T01_SenhaHash, T01_Desativado)");
    query.SQL().Add("Values (:P0, :P1, :P2, :P3)");
    query.Params().Items(0).SetAsString(name);
    query.Params().Items(1).SetAsString(plain);
    query.Params().Items(2).SetAsString(hash);
    query.Params().Items(3).SetAsBoolean(deactivated);
    query.ExecSQL();
    if (excluded) {
      query.SQL().Clear();
      query.SQL().Add("Update T01_USUA Set T01_Exclusao = :P0 Where T01_Usuario = :P1");
      query.Params().Items(0).SetAsDate(45000); // 2023-03-15
      query.Params().Items(1).SetAsString(name);
      query.ExecSQL();
    }
  }

  // Opens a login window with the focus on its name field.
  std::unique_ptr<TForm070> Open() {
    auto form = std::make_unique<TForm070>(nullptr);
    EXPECT_TRUE(ShowActive(*form));
    EXPECT_EQ(QApplication::focusWidget(), Field(*form, "frNome"));
    return form;
  }

  static QLineEdit* Field(TForm070& form, const char* name) { return form.findChild<QLineEdit*>(name); }

  // Types name and password into the fields (replacing what they hold) and presses OK; a refusal that
  // does not end the program is answered and recorded in `log`.
  void Attempt(TForm070& form, const QString& name, const QString& password, bool expectBox) {
    Field(form, "frNome")->clear();
    Field(form, "frSenha")->clear();
    QTest::keyClicks(Field(form, "frNome"), name);
    Field(form, "frSenha")->setFocus();
    QTest::keyClicks(Field(form, "frSenha"), password);
    if (expectBox)
      AnswerNextBox(log, QMessageBox::Ok);
    form.findChild<QPushButton*>("BotaoOK")->click();
  }

  TBoxLog log;
};

TEST_F(LoginWindowTest, TypedInLowerCaseByEnterAsTabLogsInAndShowsTheTitle) {
  AddUser("OUTRO", "X");
  AddUser("ANA", "SEGREDO", HashPassword("SEGREDO"));
  auto form = Open();
  EXPECT_EQ(form->findChild<QLabel*>("frTitulo")->text(), "Quendor 9.4 - Jan/2023");
  // Enter moves from the name to the password and on to OK, which Enter presses.
  QTest::keyClicks(QApplication::focusWidget(), "ana");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Field(*form, "frSenha"));
  QTest::keyClicks(QApplication::focusWidget(), "segredo");
  EXPECT_EQ(Field(*form, "frNome")->text(), "ANA");
  EXPECT_EQ(Field(*form, "frSenha")->text(), "SEGREDO");
  EXPECT_EQ(Field(*form, "frSenha")->displayText(), "#######");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), form->findChild<QPushButton*>("BotaoOK"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  EXPECT_TRUE(form->LoggedIn());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(dm->vNumUsuario, 2);
  EXPECT_EQ(dm->vUsuario, "ANA");
  EXPECT_FALSE(ProgramEndRequested());
  EXPECT_FALSE(dm->Query0().Active());
  EXPECT_TRUE(log.Texts.empty());
}

TEST_F(LoginWindowTest, RefusesWithTheSameMessageAndFocusesTheName) {
  AddUser("ANA", "SEGREDO", HashPassword("SEGREDO"));
  AddUser("BIA", "", HashPassword("BIA1"), /*deactivated=*/true);
  AddUser("CAIO", "", HashPassword("CAIO1"), false, /*excluded=*/true);
  AddUser("DANI", "VELHA", "", /*deactivated=*/true);
  struct Case {
    const char* Name;
    const char* Password;
  };
  const Case cases[] = {
      {"ANA", "ERRADA"},   // wrong password against a hash
      {"ANA", ""},         // no password
      {"ZECA", "SEGREDO"}, // no such user
      {"BIA", "BIA1"},     // deactivated, right password
      {"CAIO", "CAIO1"},   // excluded, right password
      {"DANI", "VELHA"},   // deactivated with an old plain password
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetLoginFailures();
    log.Texts.clear();
    auto form = Open();
    Attempt(*form, c.Name, c.Password, true);
    EXPECT_EQ(log.Texts, std::vector<QString>{kRefused});
    EXPECT_FALSE(form->LoggedIn());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->focusWidget(), Field(*form, "frNome"));
    EXPECT_FALSE(ProgramEndRequested());
  }
  EXPECT_EQ(dm->vNumUsuario, 0);
  // The deactivated user's plain password was not turned into a hash by the refused attempt.
  EXPECT_EQ(Rows("Select T01_Senha, T01_SenhaHash From T01_USUA Where T01_Usuario = 'DANI'"),
            std::vector<std::string>{"VELHA|"});
}

TEST_F(LoginWindowTest, TwoWrongAttemptsThenTheRightOneLogIn) {
  AddUser("ANA", "SEGREDO", HashPassword("SEGREDO"));
  auto form = Open();
  Attempt(*form, "ANA", "UM", true);
  Attempt(*form, "ANA", "DOIS", true);
  Attempt(*form, "ana", "segredo", false);
  EXPECT_EQ(log.Texts, (std::vector<QString>{kRefused, kRefused}));
  EXPECT_TRUE(form->LoggedIn());
  EXPECT_FALSE(ProgramEndRequested());
}

TEST_F(LoginWindowTest, TheThirdFailureOfTheRunEndsTheProgramWithoutAMessage) {
  AddUser("ANA", "SEGREDO", HashPassword("SEGREDO"));
  {
    auto first = Open();
    Attempt(*first, "ANA", "UM", true);
    // A window closed by logging in leaves the count as it was: it belongs to the program's run.
    Attempt(*first, "ANA", "SEGREDO", false);
    ASSERT_TRUE(first->LoggedIn());
  }
  auto form = Open();
  Attempt(*form, "ANA", "DOIS", true);
  Attempt(*form, "NINGUEM", "TRES", false);
  EXPECT_EQ(log.Texts, (std::vector<QString>{kRefused, kRefused}));
  EXPECT_TRUE(ProgramEndRequested());
  EXPECT_FALSE(form->LoggedIn());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(dm->Query0().Active());
}

TEST_F(LoginWindowTest, AnOldPlainPasswordLogsInOnceAndIsThenKeptOnlyAsItsHash) {
  AddUser("ANA", "SEGREDO");
  {
    auto form = Open();
    Attempt(*form, "ANA", "SEGREDO", false);
    ASSERT_TRUE(form->LoggedIn());
  }
  const std::vector<std::string> rows = Rows("Select T01_Senha, T01_SenhaHash From T01_USUA");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].rfind("|$argon2", 0), 0u) << rows[0]; // T01_Senha empty (null), then the hash
  EXPECT_EQ(Rows("Select Count(*) From T01_USUA Where T01_Senha is Null"), std::vector<std::string>{"1"});

  // The hash is what logs in now: the old text still does, a wrong one does not.
  auto form = Open();
  Attempt(*form, "ANA", "SEGREDX", true);
  EXPECT_EQ(log.Texts, std::vector<QString>{kRefused});
  Attempt(*form, "ANA", "SEGREDO", false);
  EXPECT_TRUE(form->LoggedIn());
}

TEST_F(LoginWindowTest, EscDoesNothing) {
  auto form = Open();
  QTest::keyClick(Field(*form, "frNome"), Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(ProgramEndRequested());
}

TEST_F(LoginWindowTest, QuittingOrClosingTheWindowEndsTheProgram) {
  for (bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "BotaoFim" : "close box");
    ResetProgramEnd();
    auto form = Open();
    if (byButton)
      form->findChild<QPushButton*>("BotaoFim")->click();
    else
      form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(ProgramEndRequested());
    EXPECT_FALSE(form->LoggedIn());
  }
}

} // namespace login_window_test
} // namespace quendor::testing
