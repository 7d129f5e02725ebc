// The suppliers register's controller over real table files: the refusals of its validation with their
// focus codes, the duplicate-name question and the CNPJ refusal that overrides it, the CNPJ kept in its
// formatted form, what saving writes, and the soft delete with the receipts that block it.

#include "app/registers/supplier_controller.h"
#include "tests/app/app_test_support.h"

#include <functional>

namespace quendor::testing {
namespace supplier_controller_test {

// Runs the supplier controller against a real T08_FORN table. Each test fills OBJ_MODEL, calls
// Validar, Gravar or Excluir, and then checks the returned bool, MSG_MENSAGEM and, where it
// matters, MSG_FOCO and the rows read back by SQL. The fixture seeds three suppliers first, and
// the tests refer to them by the numbers 1 to 3, so the seeding order matters. Messages are
// compared character by character, with their \r line breaks, unless the database's own text
// follows them.
const QString kQuestion =
    "Um fornecedor com este nome já foi cadastrado anteriormente.\rDeseja prosseguir com o cadastramento ?";
const QString kInvalid = "O CNPJ informado não é válido.";
// The holder's name is part of the expected text, so a case that uses it also proves which row the
// CNPJ search found.
QString CnpjTaken(const QString& holder) {
  return "O CNPJ informado já foi cadastrado para o fornecedor \r" + holder +
         "\rA gravação dos dados não pode ser efetuada.";
}
// Only the beginning of the message: the database's own text follows it, so it is compared with
// startsWith.
const QString kAccess = "Ocorreu um erro no acesso ao banco de dados.\rMensagem original: ";

// Seeds one supplier for each state the duplicate checks tell apart: live, deactivated and
// soft-deleted. A deactivated supplier still blocks its name and CNPJ, while a deleted one frees
// both.
class SupplierController : public AppFolderTest {
protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    // The insert names no T08_NumFornec, so the table numbers the rows in the order of these
    // calls. The next supplier saved gets 4, which the insertion test relies on.
    Add("ACME", "11.222.333/0001-81", false, false);      // 1
    Add("DESATIVADA", "60.701.190/0001-04", true, false); // 2
    Add("APAGADA", "33.000.167/0001-01", false, true);    // 3
  }
  // Deactivation and deletion are separate columns: a flag, and a date that is Null while the
  // supplier exists. The fixed date lies in the past, so a seeded deletion is never mistaken for
  // one made today.
  void Add(const std::string& name, const std::string& cnpj, bool deactivated, bool deleted) {
    Exec("Insert into T08_FORN (T08_Fornecedor, T08_CNPJ2, T08_Desativado, T08_Exclusao) Values ('" + name +
         "', '" + cnpj + "', " + (deactivated ? "True" : "False") + ", " +
         (deleted ? "'2024-01-02'" : "Null") + ")");
  }
};

// Validar both judges the model and rewrites its CNPJ, so each case checks four results: the
// return value, the message, the focus code and the CNPJ left behind.
TEST_F(SupplierController, ValidationRefusesAsksAndFormatsTheCnpj) {
  struct Case {
    const char* what;
    // Applied to a model that already has an unused name, so a case sets just what it is about.
    std::function<void(TModelT08_FORN&)> change;
    QString operation;
    bool valid;
    QString message;
    // In these cases 1 goes with the name and also with a pass, 2 with a refused CNPJ and 4 with
    // the duplicate-name question. Both a refusal and the question return false, so the code is
    // what tells them apart.
    int focus;
    QString cnpj; // the model's CNPJ afterwards
  };
  // The operation decides whether the model's own number is left out of the duplicate search: a
  // change skips that row, an inclusion skips none.
  const QString inclusion = TContrT08_FORN::kInclusao;
  const QString change = TContrT08_FORN::kAlteracao;
  // The CNPJ is reduced to its digits before it is formatted and checked: "60 701 190 0001 04"
  // becomes 60701190000104 and then 60.701.190/0001-04, while "isento" has no digits and becomes
  // empty, which is allowed.
  const Case cases[] = {
      {"a name of blanks", [](auto& m) { m.T08_FORNECEDOR = " \t "; }, inclusion, false,
       "O nome do fornecedor precisa ser informado.", 1, ""},
      {"a new supplier without CNPJ", [](auto&) {}, inclusion, true, "", 1, ""},
      {"14 bare digits are formatted", [](auto& m) { m.T08_CNPJ = "11444777000161"; }, inclusion, true, "", 1,
       "11.444.777/0001-61"},
      {"a wrong check digit", [](auto& m) { m.T08_CNPJ = "11.444.777/0001-62"; }, inclusion, false, kInvalid,
       2, "11.444.777/0001-62"},
      {"11 digits are formatted and refused", [](auto& m) { m.T08_CNPJ = "52998224725"; }, inclusion, false,
       kInvalid, 2, "529.982.247-25"},
      {"text without digits becomes empty and passes", [](auto& m) { m.T08_CNPJ = "isento"; }, inclusion,
       true, "", 1, ""},
      {"the name check comes first",
       [](auto& m) {
         // With both fields bad, the name's message appears and "123" comes back as typed, so
         // validation stops before it touches the CNPJ.
         m.T08_FORNECEDOR = "";
         m.T08_CNPJ = "123";
       },
       inclusion, false, "O nome do fornecedor precisa ser informado.", 1, "123"},
      {"the name of a live supplier", [](auto& m) { m.T08_FORNECEDOR = "ACME"; }, inclusion, false, kQuestion,
       4, ""},
      {"the name of a deactivated one", [](auto& m) { m.T08_FORNECEDOR = "DESATIVADA"; }, inclusion, false,
       kQuestion, 4, ""},
      {"the name of a deleted one", [](auto& m) { m.T08_FORNECEDOR = "APAGADA"; }, inclusion, true, "", 1,
       ""},
      {"a live supplier's CNPJ typed bare", [](auto& m) { m.T08_CNPJ = "11222333000181"; }, inclusion, false,
       CnpjTaken("ACME"), 2, "11.222.333/0001-81"},
      {"a deactivated one's CNPJ", [](auto& m) { m.T08_CNPJ = "60 701 190 0001 04"; }, inclusion, false,
       CnpjTaken("DESATIVADA"), 2, "60.701.190/0001-04"},
      {"a deleted one's CNPJ", [](auto& m) { m.T08_CNPJ = "33000167000101"; }, inclusion, true, "", 1,
       "33.000.167/0001-01"},
      {"name and CNPJ taken: the refusal wins, no question",
       [](auto& m) {
         // The name belongs to supplier 1 and the CNPJ to supplier 2. The name alone would give
         // code 4, yet 2 is expected with DESATIVADA as holder, so the CNPJ check must still run
         // after the question has been raised.
         m.T08_FORNECEDOR = "ACME";
         m.T08_CNPJ = "60701190000104";
       },
       inclusion, false, CnpjTaken("DESATIVADA"), 2, "60.701.190/0001-04"},
      {"a change keeping its own name and CNPJ",
       [](auto& m) {
         // Both values match row 1, which is the row being changed, so neither counts as a
         // duplicate.
         m.T08_NUMFORNEC = 1;
         m.T08_FORNECEDOR = "ACME";
         m.T08_CNPJ = "11222333000181";
       },
       change, true, "", 1, "11.222.333/0001-81"},
      {"a change to another's name",
       [](auto& m) {
         // Skipping the own row must not hide others: number 1 is left out, but the name is found
         // on supplier 2.
         m.T08_NUMFORNEC = 1;
         m.T08_FORNECEDOR = "DESATIVADA";
       },
       change, false, kQuestion, 4, ""},
      {"a change to another's CNPJ",
       [](auto& m) {
         // The name stays "NOVA LTDA", which nobody has, so the CNPJ alone decides this case.
         m.T08_NUMFORNEC = 1;
         m.T08_CNPJ = "60701190000104";
       },
       change, false, CnpjTaken("DESATIVADA"), 2, "60.701.190/0001-04"},
      {"an inclusion does not exclude number 1",
       [](auto& m) {
         // A number left in the model must not hide supplier 1 from an inclusion's search.
         m.T08_NUMFORNEC = 1;
         m.T08_FORNECEDOR = "ACME";
       },
       inclusion, false, kQuestion, 4, ""},
  };
  for (const Case& c : cases) {
    // All cases share the checks below, so the trace is what names the failing one.
    SCOPED_TRACE(c.what);
    // A new controller for each case keeps the message and focus code of one from passing into the
    // next.
    TContrT08_FORN controller;
    controller.OBJ_MODEL.T08_FORNECEDOR = "NOVA LTDA";
    c.change(controller.OBJ_MODEL);
    EXPECT_EQ(controller.Validar(c.operation), c.valid);
    EXPECT_EQ(controller.MSG_MENSAGEM, c.message);
    EXPECT_EQ(controller.MSG_FOCO, c.focus);
    EXPECT_EQ(controller.OBJ_MODEL.T08_CNPJ, c.cnpj);
  }
}

// A CNPJ check that fails with a database error after the duplicate-name question must not leave the
// question's code: the form would ask the error as a question and save on Yes.
TEST_F(SupplierController, ADatabaseErrorAfterTheNameQuestionIsNoQuestion) {
  // Without this column the CNPJ search fails, while the name search, which needs T08_Fornecedor,
  // still works.
  Exec("Alter Table T08_FORN Drop T08_CNPJ2");
  TContrT08_FORN controller;
  controller.OBJ_MODEL.T08_FORNECEDOR = "ACME";
  // The check digits must be right, or the CNPJ would be refused before the search that is meant
  // to fail.
  controller.OBJ_MODEL.T08_CNPJ = "11444777000161";
  EXPECT_FALSE(controller.Validar(TContrT08_FORN::kInclusao));
  EXPECT_TRUE(controller.MSG_MENSAGEM.startsWith(kAccess)) << controller.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(controller.MSG_FOCO, TContrT08_FORN::kFocoNome);
}

// Gravar is called without Validar, so the formatting seen in the row is done by the save itself.
TEST_F(SupplierController, InsertWritesEveryInputFormattedAndActive) {
  TContrT08_FORN controller;
  // Number 0 makes Gravar insert. The text values all differ, so two swapped columns would show in
  // the row. T08_DESATIVADO is set to true on purpose: a new supplier must be stored as active all
  // the same.
  controller.OBJ_MODEL = {.T08_NUMFORNEC = 0,
                          .T08_FORNECEDOR = "NOVA LTDA",
                          .T08_RAZAOSOCIAL = "Nova Comercio Ltda",
                          .T08_CONTATO = "Ana",
                          .T08_CNPJ = "11444777000161",
                          .T08_INSCRICAO = "123.456",
                          .T08_TELEFONE1 = "(11) 1111-1111",
                          .T08_TELEFONE2 = "(11) 2222-2222",
                          .T08_FAX = "(11) 3333-3333",
                          .T08_ENDERECO = "Rua A, 1",
                          .T08_BAIRRO = "Centro",
                          .T08_CIDADE = "Santos",
                          .T08_ESTADO = "SP",
                          .T08_CEP = "11000-000",
                          .T08_PONTOREFER = "Praça",
                          .T08_INTERNET = "ana@nova.com",
                          .T08_SITE = "nova.com",
                          .T08_OBS1 = "obs um",
                          .T08_OBS2 = "obs dois",
                          .T08_DESATIVADO = true};
  EXPECT_TRUE(controller.Gravar());
  EXPECT_EQ(controller.MSG_MENSAGEM, "Gravação realizada com sucesso.");
  // The empty text after the last bar is the Null T08_Exclusao.
  EXPECT_EQ(
      Rows("Select T08_NumFornec, T08_Fornecedor, T08_RazaoSocial, T08_CONTATO, T08_CNPJ2, "
           "T08_INSCRICAO, T08_TELEFONE1, T08_TELEFONE2, T08_FAX, T08_ENDERECO, T08_BAIRRO, T08_Cidade, "
           "T08_Estado, T08_CEP, T08_PONTOREFER, T08_INTERNET, T08_SITE, T08_OBS1, T08_OBS2, "
           "T08_Desativado, T08_Exclusao From T08_FORN Where T08_NumFornec = 4"),
      std::vector<std::string>({"4|NOVA LTDA|Nova Comercio Ltda|Ana|11.444.777/0001-61|123.456|(11) "
                                "1111-1111|(11) 2222-2222|(11) 3333-3333|Rua A, 1|Centro|Santos|SP|"
                                "11000-000|Praça|ana@nova.com|nova.com|obs um|obs dois|False|"}));
}

// A number other than 0 makes Gravar update that row. Unlike an insertion, it takes the
// deactivated flag from the model: supplier 2 goes from True to False.
TEST_F(SupplierController, UpdateRewritesEveryColumnOfThatSupplierOnly) {
  TContrT08_FORN controller;
  controller.OBJ_MODEL = {.T08_NUMFORNEC = 2,
                          .T08_FORNECEDOR = "OUTRA",
                          .T08_RAZAOSOCIAL = "R",
                          .T08_CONTATO = "C",
                          .T08_CNPJ = "11.444.777.0001.61",
                          .T08_INSCRICAO = "I",
                          .T08_TELEFONE1 = "T1",
                          .T08_TELEFONE2 = "T2",
                          .T08_FAX = "F",
                          .T08_ENDERECO = "E",
                          .T08_BAIRRO = "B",
                          .T08_CIDADE = "CI",
                          .T08_ESTADO = "",
                          .T08_CEP = "CEP",
                          .T08_PONTOREFER = "P",
                          .T08_INTERNET = "i",
                          .T08_SITE = "S",
                          .T08_OBS1 = "O1",
                          .T08_OBS2 = "O2",
                          .T08_DESATIVADO = false};
  EXPECT_TRUE(controller.Gravar());
  // Reads the whole table without a filter, so a change to supplier 1 or 3 would show as well.
  EXPECT_EQ(
      Rows("Select T08_NumFornec, T08_Fornecedor, T08_RazaoSocial, T08_CONTATO, T08_CNPJ2, "
           "T08_INSCRICAO, T08_TELEFONE1, T08_TELEFONE2, T08_FAX, T08_ENDERECO, T08_BAIRRO, T08_Cidade, "
           "T08_Estado, T08_CEP, T08_PONTOREFER, T08_INTERNET, T08_SITE, T08_OBS1, T08_OBS2, "
           "T08_Desativado From T08_FORN Order By T08_NumFornec"),
      std::vector<std::string>({"1|ACME|||11.222.333/0001-81|||||||||||||||False",
                                "2|OUTRA|R|C|11.444.777/0001-61|I|T1|T2|F|E|B|CI||CEP|P|i|S|O1|O2|False",
                                "3|APAGADA|||33.000.167/0001-01|||||||||||||||False"}));
}

TEST_F(SupplierController, AFailedWriteIsReportedAndRolledBack) {
  // The save writes this column, so dropping it makes the statement fail inside Gravar.
  Exec("Alter Table T08_FORN Drop T08_OBS2");
  TContrT08_FORN controller;
  controller.OBJ_MODEL.T08_FORNECEDOR = "NOVA";
  EXPECT_FALSE(controller.Gravar());
  EXPECT_TRUE(controller.MSG_MENSAGEM.startsWith(
      "Ocorreu um erro na gravação do registro no banco de dados.\rMensagem de erro original: "))
      << controller.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(Rows("Select Count(*) From T08_FORN"), std::vector<std::string>({"3"}));
  // The failure must also end the transaction, not just leave the three seeded rows as they were.
  EXPECT_FALSE(dm->Database1().InTransaction());
}

TEST_F(SupplierController, DeletionIsRefusedWhileALiveOrderOrReceiptNamesTheSupplier) {
  // Supplier 1 in a live order; 2 in a deleted receipt only.
  Exec("Insert into T17_ENT1 (T17_NumFornec, T17_Entrada, T17_Exclusao) Values (1, False, Null)");
  // What frees supplier 2 is the exclusion date, not T17_Entrada: row 1 blocks although its
  // T17_Entrada is False.
  Exec("Insert into T17_ENT1 (T17_NumFornec, T17_Entrada, T17_Exclusao) Values (2, True, '2024-02-02')");
  struct Case {
    int number;
    bool deleted;
    QString message;
  };
  const Case cases[] = {
      {1, false,
       "Este fornecedor foi utilizado no cadastro de entradas.\rPor este motivo ele não pode ser excluído."},
      {2, true, "Exclusão realizada com sucesso."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    TContrT08_FORN controller;
    // The number is all Excluir needs; the other fields stay at their defaults.
    controller.OBJ_MODEL.T08_NUMFORNEC = c.number;
    EXPECT_EQ(controller.Excluir(), c.deleted);
    EXPECT_EQ(controller.MSG_MENSAGEM, c.message);
  }
  // The row stays with today's exclusion date; the other is untouched.
  EXPECT_EQ(Rows("Select T08_NumFornec From T08_FORN Where T08_Exclusao = CURRENT_DATE"),
            std::vector<std::string>({"2"}));
  // Supplier 3 was deleted by the fixture and 2 just now, so 1 alone has no date.
  EXPECT_EQ(Rows("Select T08_NumFornec From T08_FORN Where T08_Exclusao is Null"),
            std::vector<std::string>({"1"}));
  // Still three rows: deletion sets a date and removes nothing.
  EXPECT_EQ(Rows("Select Count(*) From T08_FORN"), std::vector<std::string>({"3"}));
}

} // namespace supplier_controller_test
} // namespace quendor::testing
