// The users' controller over a real users table: what it refuses and with which text, what it stores
// of a password (a hash only, never the typed text), what an alteration keeps, the soft delete, the
// login switch, the check of a current password, and the message and rollback of a failed write.

#include "app/core/password_hash.h"
#include "app/core/users_controller.h"
#include "tests/app/app_test_support.h"
#include "tests/app/core/held_table.h"

#include <QDate>

namespace quendor::testing {
namespace users_controller_test {

// Expected texts, written out here rather than taken from the controller, so a change of wording
// there fails a test. The \r is the line break within a message.
const QString kNameMissing = "O nome do usuario precisa ser informado.";
const QString kPasswordMissing = "A senha precisa ser informada.";
// The same text answers a refused alteration, although it speaks of an inclusion.
const QString kDuplicate = QString::fromUtf8(
    "Um usuário com este nome já foi cadastrado anteriormente.\rA inclusão não pode ser realizada.");
const QString kSaved = QString::fromUtf8("Gravação realizada com sucesso.");

class UsersControllerTest : public AppFolderTest {
protected:
  // Adds a user through the controller and returns its number.
  int Add(const QString& name, const QString& password) {
    // Follows the order of a real inclusion, Validar and then Gravar. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value; a failure is recorded and
    // the test goes on.
    TContrT01_USUA controller;
    controller.OBJ_MODEL.F01_USUARIO = name;
    controller.OBJ_MODEL.F01_SENHA = password;
    EXPECT_TRUE(controller.Validar(TContrT01_USUA::kInclusao)) << controller.MSG_MENSAGEM.toStdString();
    EXPECT_TRUE(controller.Gravar(TContrT01_USUA::kInclusao)) << controller.MSG_MENSAGEM.toStdString();
    EXPECT_EQ(controller.MSG_MENSAGEM, kSaved);
    // Gravar leaves the new user's number in the data module. The next inclusion replaces it, so
    // it is read at once.
    return dm->vConsulta1;
  }
  // The stored hash, plain password and flag of user `number`.
  std::string Stored(int number) {
    // The columns come back joined by "|", giving for example the hash followed by "||ANA|False":
    // the empty field between the bars is the plain password. Tests that compare with this text
    // depend on the column order.
    const auto rows = Rows("Select T01_SenhaHash, T01_Senha, T01_Usuario, T01_Desativado From T01_USUA "
                           "Where T01_NumUsuario = " +
                           std::to_string(number));
    return rows.empty() ? "" : rows[0];
  }
  std::string Hash(int number) {
    const auto rows =
        Rows("Select T01_SenhaHash From T01_USUA Where T01_NumUsuario = " + std::to_string(number));
    // An unknown number gives an empty text instead of reading past the end of the rows.
    return rows.empty() ? "" : rows[0];
  }
};

TEST_F(UsersControllerTest, ValidationRefusesMissingTextsAndLiveDuplicates) {
  const int ana = Add("ANA", "A1");
  const int beto = Add("BETO", "B1");
  const int carlos = Add("CARLOS", "C1");
  // Sets up the two special states directly in the table: BETO carries a deletion date and CARLOS
  // is deactivated, while ANA stays an ordinary user.
  Exec("Update T01_USUA Set T01_Exclusao = Current_Date Where T01_NumUsuario = " + std::to_string(beto));
  Exec("Update T01_USUA Set T01_Desativado = True Where T01_NumUsuario = " + std::to_string(carlos));

  struct Case {
    QString operation;
    int number;
    QString name;
    QString password;
    QString message; // empty: passes
  };
  // The cases only validate and store nothing, so they do not depend on one another: "NOVO" and
  // "BETO" pass without being taken afterwards. The number tells an alteration which row is the
  // user's own; an inclusion has none yet and uses 0.
  const Case cases[] = {
      {TContrT01_USUA::kInclusao, 0, "   ", "X", kNameMissing},
      {TContrT01_USUA::kInclusao, 0, "", "X", kNameMissing},
      {TContrT01_USUA::kInclusao, 0, "NOVO", "", kPasswordMissing},
      {TContrT01_USUA::kInclusao, 0, "NOVO", "   ", kPasswordMissing},
      {TContrT01_USUA::kInclusao, 0, "ANA", "X", kDuplicate},
      // A deactivated user still holds its name; a deleted one gives it back.
      {TContrT01_USUA::kInclusao, 0, "CARLOS", "X", kDuplicate},
      {TContrT01_USUA::kInclusao, 0, "BETO", "X", ""},
      {TContrT01_USUA::kInclusao, 0, "NOVO", "X", ""},
      // Its own name passes, another live user's is refused with the text that speaks of "inclusão".
      {TContrT01_USUA::kAlteracao, ana, "ANA", "X", ""},
      {TContrT01_USUA::kAlteracao, ana, "CARLOS", "X", kDuplicate},
      {TContrT01_USUA::kAlteracao, ana, "  ", "X", kNameMissing},
      // An empty password keeps the stored one; blanks alone are no password.
      {TContrT01_USUA::kAlteracao, ana, "ANA", "", ""},
      {TContrT01_USUA::kAlteracao, ana, "ANA", "  ", kPasswordMissing},
      // The own password's change needs no name, but a password.
      {TContrT01_USUA::kAlteraSenha, ana, "", "NOVA", ""},
      {TContrT01_USUA::kAlteraSenha, ana, "", "", kPasswordMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation.toStdString() + " [" + c.name.toStdString() + "] [" + c.password.toStdString() +
                 "]");
    TContrT01_USUA controller;
    controller.OBJ_MODEL.F01_NUMUSUARIO = c.number;
    controller.OBJ_MODEL.F01_USUARIO = c.name;
    controller.OBJ_MODEL.F01_SENHA = c.password;
    EXPECT_EQ(controller.Validar(c.operation), c.message.isEmpty());
    // Checked for accepted cases as well: a validation that passes must leave the message empty.
    EXPECT_EQ(controller.MSG_MENSAGEM, c.message);
  }
}

TEST_F(UsersControllerTest, AnInclusionStoresOnlyTheHashAndLeavesTheNewNumber) {
  const int first = Add("ANA", "SEGREDO");
  const int second = Add("BETO", "OUTRA");
  EXPECT_EQ(second, first + 1);
  // Confirms in the table itself that the number left in the data module belongs to BETO's row.
  EXPECT_EQ(Rows("Select T01_NumUsuario From T01_USUA Where T01_Usuario = 'BETO'"),
            std::vector<std::string>{std::to_string(second)});

  const auto row =
      Rows("Select T01_Senha, T01_Desativado, T01_Exclusao From T01_USUA Where T01_NumUsuario = " +
           std::to_string(first));
  // Three fields: no plain password, not deactivated, no deletion date.
  EXPECT_EQ(row, std::vector<std::string>{"|False|"});
  const std::string hash = Hash(first);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix,
  // which names the hash scheme.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find("SEGREDO"), std::string::npos);
  EXPECT_TRUE(VerifyPassword(hash, "SEGREDO"));
  EXPECT_FALSE(VerifyPassword(hash, "OUTRA"));
}

TEST_F(UsersControllerTest, AnAlterationKeepsTheStoredPasswordWhenNoneIsTyped) {
  const int ana = Add("ANA", "SEGREDO");
  const std::string before = Hash(ana);

  TContrT01_USUA rename;
  // The values follow the model's field order: number, name, password, deactivated. The empty
  // password asks for the stored one to be kept.
  rename.OBJ_MODEL = {ana, "ANA MARIA", "", true};
  ASSERT_TRUE(rename.Validar(TContrT01_USUA::kAlteracao));
  ASSERT_TRUE(rename.Gravar(TContrT01_USUA::kAlteracao));
  EXPECT_EQ(rename.MSG_MENSAGEM, kSaved);
  // The hash must be the identical text, not merely one that fits the same password, while name
  // and flag take their new values.
  EXPECT_EQ(Stored(ana), before + "||ANA MARIA|True");

  // An old folder's user with a plain password: a new password replaces it by a hash.
  Exec("Insert Into T01_USUA (T01_Usuario, T01_Senha) Values ('VELHO', 'PLANA')");
  // The row was inserted past the controller, so its automatic number has to be looked up by name.
  const int old = std::stoi(Rows("Select T01_NumUsuario From T01_USUA Where T01_Usuario = 'VELHO'")[0]);
  TContrT01_USUA change;
  change.OBJ_MODEL = {old, "VELHO", "NOVA", false};
  ASSERT_TRUE(change.Validar(TContrT01_USUA::kAlteracao));
  ASSERT_TRUE(change.Gravar(TContrT01_USUA::kAlteracao));
  EXPECT_TRUE(VerifyPassword(Hash(old), "NOVA"));
  // A new hash cannot be predicted, so it is verified on the line above and cut off here by its
  // length. What remains shows that the plain password is gone: empty field, name, flag.
  EXPECT_EQ(Stored(old).substr(Hash(old).size()), "||VELHO|False");
}

TEST_F(UsersControllerTest, TheOwnPasswordChangeTouchesOnlyThePassword) {
  const int ana = Add("ANA", "SEGREDO");
  // Gives the row a leftover plain password and a set flag. The change must clear the first and
  // leave the second. There is no Where because ANA is the only user.
  Exec("Update T01_USUA Set T01_Senha = 'ANTIGA', T01_Desativado = True");
  TContrT01_USUA controller;
  // Name and flag are not filled in for this operation. If Gravar wrote them too, the stored name
  // would be lost, which the last check would show.
  controller.OBJ_MODEL.F01_NUMUSUARIO = ana;
  controller.OBJ_MODEL.F01_SENHA = "NOVA";
  ASSERT_TRUE(controller.Gravar(TContrT01_USUA::kAlteraSenha));
  EXPECT_EQ(controller.MSG_MENSAGEM, kSaved);
  EXPECT_TRUE(VerifyPassword(Hash(ana), "NOVA"));
  EXPECT_EQ(Stored(ana).substr(Hash(ana).size()), "||ANA|True");
}

TEST_F(UsersControllerTest, TheCurrentPasswordIsCheckedAgainstTheHashOrAnOldPlainValue) {
  const int ana = Add("ANA", "SEGREDO");
  Exec("Insert Into T01_USUA (T01_Usuario, T01_Senha) Values ('VELHO', 'PLANA')");
  const int old = std::stoi(Rows("Select T01_NumUsuario From T01_USUA Where T01_Usuario = 'VELHO'")[0]);
  struct Case {
    int user;
    QString typed;
    bool matches;
  };
  // Covers a text one character too long against the hash and one too short against the plain
  // value. An empty entry matches neither kind, and a number without a user gives false.
  const Case cases[] = {{ana, "SEGREDO", true}, {ana, "SEGREDOX", false}, {ana, "", false},
                        {old, "PLANA", true},   {old, "PLAN", false},     {old, "", false},
                        {999, "SEGREDO", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.user) + " " + c.typed.toStdString());
    TContrT01_USUA controller;
    controller.OBJ_MODEL.F01_NUMUSUARIO = c.user;
    EXPECT_EQ(controller.SenhaConfere(c.typed), c.matches);
  }
}

TEST_F(UsersControllerTest, ExclusionIsSoftAndKeepsTheDeniedFunctions) {
  const int ana = Add("ANA", "SEGREDO");
  // A denied function for this user, written directly, to see whether the exclusion takes it
  // along.
  Exec("Insert Into T02_ACES (T02_NumUsuario, T02_Acao, T02_Acesso) Values (" + std::to_string(ana) +
       ", 'Exclusão de Materiais', 'N')");
  TContrT01_USUA controller;
  controller.OBJ_MODEL.F01_NUMUSUARIO = ana;
  ASSERT_TRUE(controller.Excluir());
  EXPECT_EQ(controller.MSG_MENSAGEM, QString::fromUtf8("Exclusão realizada com sucesso."));
  // The row is still there and carries today's date: the exclusion marks the user and does not
  // delete the record.
  EXPECT_EQ(Rows("Select T01_Exclusao From T01_USUA"),
            std::vector<std::string>{QDate::currentDate().toString("dd/MM/yyyy").toStdString()});
  // The denied function stays in its table. Below, Add validates the same name again and would
  // report a duplicate if the deleted user still held it.
  EXPECT_EQ(Rows("Select Count(*) From T02_ACES").front(), "1");
  // Its name is free again.
  Add("ANA", "OUTRA");
}

TEST_F(UsersControllerTest, TheLoginSwitchIsWrittenBothWays) {
  // The setting starts as False, so the sequence forces a real change in each round: on, off and
  // on again.
  for (bool on : {true, false, true}) {
    TContrT01_USUA controller;
    ASSERT_TRUE(controller.HabilitarAcesso(on));
    EXPECT_TRUE(controller.MSG_MENSAGEM.isEmpty());
    // Reads the table after each call, since the return value alone would not show which way the
    // switch was written.
    EXPECT_EQ(Rows("Select T03_PedeSenha2 From T03_CONF"), std::vector<std::string>{on ? "True" : "False"});
  }
}

TEST_F(UsersControllerTest, FailedWritesGiveTheirMessageAndChangeNothing) {
  const int ana = Add("ANA", "SEGREDO");
  const std::string before = Stored(ana);
  // Remembered so that a failed inclusion can be seen to leave the last number as it was.
  const int number = dm->vConsulta1;
  {
    // While this object lives, the controller can neither write the users' table nor look up a
    // name in it. The checks of what is stored therefore wait until both holds have ended.
    THeldTable held(*dm, "T01_USUA");
    TContrT01_USUA add;
    add.OBJ_MODEL = {0, "BETO", "B1", false};
    // Gravar is called without Validar, which would itself fail on the held table and never reach
    // the write.
    EXPECT_FALSE(add.Gravar(TContrT01_USUA::kInclusao));
    EXPECT_TRUE(add.MSG_MENSAGEM.startsWith(QString::fromUtf8(
        "Ocorreu um erro na gravação do registro no banco de dados.\rMensagem de erro original: ")))
        << add.MSG_MENSAGEM.toStdString();
    EXPECT_EQ(dm->vConsulta1, number);

    TContrT01_USUA change;
    change.OBJ_MODEL = {ana, "ANA", "NOVA", false};
    EXPECT_FALSE(change.Gravar(TContrT01_USUA::kAlteraSenha));

    TContrT01_USUA remove;
    remove.OBJ_MODEL.F01_NUMUSUARIO = ana;
    EXPECT_FALSE(remove.Excluir());
    EXPECT_TRUE(remove.MSG_MENSAGEM.startsWith(QString::fromUtf8(
        "Ocorreu um erro na exclusão do registro no banco de dados.\rMensagem de erro original: ")));

    TContrT01_USUA check;
    check.OBJ_MODEL = {0, "BETO", "B1", false};
    // The search for a duplicate name needs the table as well. Its failure must refuse the
    // inclusion with the access message, not let the name pass as free.
    EXPECT_FALSE(check.Validar(TContrT01_USUA::kInclusao));
    EXPECT_TRUE(check.MSG_MENSAGEM.startsWith(
        QString::fromUtf8("Ocorreu um erro no acesso ao banco de dados.\rMensagem original: ")));
  }
  {
    // The login switch lives in the settings table, so that is the one to hold here.
    THeldTable held(*dm, "T03_CONF");
    TContrT01_USUA controller;
    EXPECT_FALSE(controller.HabilitarAcesso(true));
    EXPECT_TRUE(controller.MSG_MENSAGEM.startsWith(QString::fromUtf8(
        "Ocorreu um erro na gravação do registro no banco de dados.\rMensagem de erro original: ")));
  }
  // With the tables free again, the user's row is unchanged, BETO was not added and the login
  // switch still has its initial value.
  EXPECT_EQ(Stored(ana), before);
  EXPECT_EQ(Rows("Select Count(*) From T01_USUA").front(), "1");
  EXPECT_EQ(Rows("Select T03_PedeSenha2 From T03_CONF"), std::vector<std::string>{"False"});
}

} // namespace users_controller_test
} // namespace quendor::testing
