// The materials register's controller over real table files: the refusals of its validation with their
// focus codes, the duplicate-name question, saving and soft deletion with the movements that block it,
// and the three look-ups of the movement documents.

#include "app/registers/material_controller.h"
#include "tests/app/registers/material_fixture.h"

#include <QDate>
#include <functional>

namespace quendor::testing {
namespace material_controller_test {

// Validar returns false for this question just as it does for a refusal, so the caller can tell
// them apart only by the focus code, which is 4 here.
const QString kQuestion =
    "Um material com esta descrição já foi cadastrado anteriormente.\rDeseja proseguir com o cadastramento ?";
// Goes with focus code 5. Unlike the repeated name, a repeated bar code is a refusal that the user
// cannot confirm away.
const QString kBarCodeTaken =
    "Este código de barras já foi cadastrado em outro material.\rNão é possível cadastrar "
    "dois itens com o mesmo código de barras.";
// Goes with focus code 6, that of the last of the duplicate checks, so its text replaces whatever
// an earlier duplicate check left.
const QString kOriginalTaken =
    "Este número original do fabricante já foi cadastrado em outro material.\rNão é "
    "possível cadastrar dois itens com o mesmo número original.";

// Formats the current date the way Rows returns a date column, day first: a stored '2020-05-06'
// reads back as 06/05/2020.
std::string Today() {
  return QDate::currentDate().toString("dd/MM/yyyy").toStdString();
}

// Gives each test three materials in the three states the register tells apart: 1 live, 2
// deactivated, 3 deleted. The tests use these numbers literally and count on the next material
// inserted being 4, so adding or reordering rows here shifts their expectations.
class MaterialController : public MaterialFolderTest {
protected:
  void SetUp() override {
    MaterialFolderTest::SetUp();
    // The codes carry their own SQL quotes, while the name is given bare. The stored value has no
    // quotes, which is why the tests search for 789100.
    AddMaterial({.Name = "PARAFUSO", .CodBarra = "'789100'", .NumOriginal = "'P-10'"});                  // 1
    AddMaterial({.Name = "PORCA", .CodBarra = "'789200'", .NumOriginal = "'R-20'", .Desativado = true}); // 2
    AddMaterial({.Name = "ARRUELA",
                 .CodBarra = "'789300'",
                 .NumOriginal = "'A-30'",
                 .Exclusao = "'2024-01-02'"}); // 3
  }
};

// Runs Validar over one valid material altered in a single respect per case, and checks result,
// message and focus together. The plain checks (codes 1 to 3) stop at the first failure. The
// duplicate checks (4 to 6) go on after a failure, and the later one wins.
TEST_F(MaterialController, ValidationRefusesAndAsksWithTheFocusOfTheInput) {
  struct Case {
    const char* what;
    // Applied on top of the valid base model, so a case states just what differs from it.
    std::function<void(TModelT04_MATE&)> change;
    QString operation;
    bool valid;
    QString message;
    int focus;
  };
  const QString inclusion = TContrT04_MATE::kInclusao;
  const QString change = TContrT04_MATE::kAlteracao;
  const Case cases[] = {
      {"a name of blanks", [](auto& m) { m.T04_NOMEMATERIAL = " \t "; }, inclusion, false,
       "O nome do material precisa ser informado.", 1},
      {"no group", [](auto& m) { m.T04_NUMGRUPO = 0; }, inclusion, false, "O grupo precisa ser informado.",
       2},
      {"the first failure ends the plain checks",
       [](auto& m) {
         // Two faults at once: no group, and an ideal stock of 1 below the minimum of 5. The group
         // is checked first, so code 2 is expected and not 3.
         m.T04_NUMGRUPO = 0;
         m.T04_ESTQIDEAL = 1;
       },
       inclusion, false, "O grupo precisa ser informado.", 2},
      {"ideal below the minimum", [](auto& m) { m.T04_ESTQIDEAL = 4; }, inclusion, false,
       "O estoque ideal não pode ser inferior ao estoque mínimo.", 3},
      {"ideal equal to the minimum", [](auto& m) { m.T04_ESTQIDEAL = 5; }, inclusion, true, "", 0},
      {"a new, free material", [](auto&) {}, inclusion, true, "", 0},
      {"the name of a live material", [](auto& m) { m.T04_NOMEMATERIAL = "PARAFUSO"; }, inclusion, false,
       kQuestion, 4},
      {"the name of a deactivated one", [](auto& m) { m.T04_NOMEMATERIAL = "PORCA"; }, inclusion, false,
       kQuestion, 4},
      {"the name of a deleted one", [](auto& m) { m.T04_NOMEMATERIAL = "ARRUELA"; }, inclusion, true, "", 0},
      {"name and bar code taken: the refusal wins",
       [](auto& m) {
         // Both values belong to material 1. The name alone would give the question with code 4,
         // but the bar code check then overrides it with 5, so a Yes to the question cannot let a
         // taken bar code through.
         m.T04_NOMEMATERIAL = "PARAFUSO";
         m.T04_CODBARRA = "789100";
       },
       inclusion, false, kBarCodeTaken, 5},
      {"bar code of a deactivated one", [](auto& m) { m.T04_CODBARRA = "789200"; }, inclusion, false,
       kBarCodeTaken, 5},
      {"bar code of a deleted one", [](auto& m) { m.T04_CODBARRA = "789300"; }, inclusion, true, "", 0},
      {"original number taken after a taken bar code",
       [](auto& m) {
         // The two values belong to different materials, 1 and the deactivated 2. The bar code's
         // code 5 is replaced by 6, so the user sees the original number's message first.
         m.T04_CODBARRA = "789100";
         m.T04_NUMORIGINAL = "R-20";
       },
       inclusion, false, kOriginalTaken, 6},
      {"original number of a deleted one", [](auto& m) { m.T04_NUMORIGINAL = "A-30"; }, inclusion, true, "",
       0},
      {"a change keeping its own name, bar code and number",
       [](auto& m) {
         // In an alteration the material's own row is left out of the duplicate searches. Without
         // that, no material could be saved again with its name unchanged.
         m.T04_NUMMATERIAL = 1;
         m.T04_NOMEMATERIAL = "PARAFUSO";
         m.T04_CODBARRA = "789100";
         m.T04_NUMORIGINAL = "P-10";
       },
       change, true, "", 0},
      {"a change to another's name",
       [](auto& m) {
         // PORCA belongs to material 2, which is deactivated. Leaving out row 1 does not hide it,
         // and a deactivated material still holds its name.
         m.T04_NUMMATERIAL = 1;
         m.T04_NOMEMATERIAL = "PORCA";
       },
       change, false, kQuestion, 4},
      {"a change to another's bar code",
       [](auto& m) {
         m.T04_NUMMATERIAL = 1;
         m.T04_CODBARRA = "789200";
       },
       change, false, kBarCodeTaken, 5},
      {"an inclusion does not exclude number 1",
       [](auto& m) {
         // The number is filled in, yet the operation is an inclusion, so row 1 is not left out
         // and its own P-10 counts as taken. The operation decides this, not the number in the
         // model.
         m.T04_NUMMATERIAL = 1;
         m.T04_NUMORIGINAL = "P-10";
       },
       inclusion, false, kOriginalTaken, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new controller per case keeps the message and focus of one case from reaching the next;
    // the valid cases expect an empty message and code 0.
    TContrT04_MATE controller;
    TModelT04_MATE& model = controller.OBJ_MODEL;
    // The base passes on its own, as the case with an empty change shows: ALICATE is not in the
    // table, and the ideal of 10 is above the minimum of 5.
    model.T04_NOMEMATERIAL = "ALICATE";
    model.T04_NUMGRUPO = 1;
    model.T04_ESTQMINIMO = 5;
    model.T04_ESTQIDEAL = 10;
    // Must follow the base assignments, which would otherwise overwrite the case's values.
    c.change(model);
    EXPECT_EQ(controller.Validar(c.operation), c.valid);
    EXPECT_EQ(controller.MSG_MENSAGEM, c.message);
    EXPECT_EQ(controller.MSG_FOCO, c.focus);
  }
}

// A check that fails with a database error after the duplicate-name question must not leave the
// question's code: the form would ask the error as a question and save on Yes.
TEST_F(MaterialController, ADatabaseErrorAfterTheNameQuestionIsNoQuestion) {
  // With the column gone, the bar code search fails with a database error, while the name search
  // before it still works. The index on the column is dropped first.
  Exec("Drop Index T04_MATE.I04_CODBARRA");
  Exec("Alter Table T04_MATE Drop T04_CodBarra");
  TContrT04_MATE controller;
  // PARAFUSO belongs to material 1, so the name check raises the question before the bar code
  // search fails. No material holds the bar code 111, so the refusal cannot come from a real
  // duplicate.
  controller.OBJ_MODEL.T04_NOMEMATERIAL = "PARAFUSO";
  controller.OBJ_MODEL.T04_NUMGRUPO = 1;
  controller.OBJ_MODEL.T04_CODBARRA = "111";
  EXPECT_FALSE(controller.Validar(TContrT04_MATE::kInclusao));
  // Just the fixed start is compared, since the rest is the database's own error text.
  EXPECT_TRUE(
      controller.MSG_MENSAGEM.startsWith("Ocorreu um erro no acesso ao banco de dados.\rMensagem original: "))
      << controller.MSG_MENSAGEM.toStdString();
  EXPECT_NE(controller.MSG_FOCO, TContrT04_MATE::kFocoNomeDuplicado);

  // The original number's check still runs and its refusal replaces the error.
  TContrT04_MATE second;
  // Copying the model repeats the same question and the same error; the one addition is P-10,
  // which material 1 holds.
  second.OBJ_MODEL = controller.OBJ_MODEL;
  second.OBJ_MODEL.T04_NUMORIGINAL = "P-10";
  EXPECT_FALSE(second.Validar(TContrT04_MATE::kInclusao));
  EXPECT_EQ(second.MSG_MENSAGEM, kOriginalTaken);
  EXPECT_EQ(second.MSG_FOCO, 6);
}

// Fills the model with values an insert must not take over as well as those it must store.
// Deactivated is set to true and the balance to 99, but the row has to come out active with a
// balance of 0.
TEST_F(MaterialController, InsertWritesEveryInputAsANewActiveMaterialWithoutBalance) {
  TContrT04_MATE controller;
  TModelT04_MATE& m = controller.OBJ_MODEL;
  // `m` refers to the controller's own model, so this assignment is what Gravar sees. The number
  // is left out and stays 0, which makes Gravar insert; the update test sets it to 1. Designated
  // initializers must follow the order in which the members are declared.
  m = {.T04_NOMEMATERIAL = "ALICATE",
       .T04_NUMGRUPO = 7,
       .T04_DESATIVADO = true,
       .T04_ESTQMINIMO = 2.5,
       .T04_ESTQIDEAL = 4,
       .T04_ESTQATUAL = 99,
       .T04_CUSTO = 12.75,
       .T04_UNIDADE = "PC",
       .T04_CODBARRA = "555",
       .T04_NUMORIGINAL = "X-1",
       .T04_LOCAL = "A1",
       .T04_PESO = 0.125,
       .T04_NCM = "8203",
       .T04_FOTO = "alicate.jpg",
       .T04_OBS = "Cabo isolado"};
  ASSERT_TRUE(controller.Gravar()) << controller.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(controller.MSG_MENSAGEM, "Gravação realizada com sucesso.");
  EXPECT_EQ(m.T04_NUMMATERIAL, 0) << "the new number is not read back";
  // Rows joins the columns with a bar, writes decimals with a comma and shows a null as nothing.
  // So 2.5 reads 2,5, and the closing bar with nothing after it is the empty deletion date. Number
  // 4 follows the three materials of the fixture.
  EXPECT_EQ(
      Rows("Select T04_NumMaterial, T04_NomeMaterial, T04_NumGrupo, T04_Desativado, T04_EstqMinimo, "
           "T04_EstqIdeal, T04_EstqAtual, T04_Custo, T04_Unidade, T04_CodBarra, T04_NumOriginal, T04_Local, "
           "T04_Peso, T04_NCM, T04_Foto, T04_Obs, T04_DATACADASTRO, T04_Exclusao From T04_MATE "
           "Where T04_NomeMaterial = 'ALICATE'"),
      std::vector<std::string>({"4|ALICATE|7|False|2,5|4|0|12,75|PC|555|X-1|A1|0,125|8203|alicate.jpg|"
                                "Cabo isolado|" +
                                Today() + "|"}));
}

TEST_F(MaterialController, UpdateChangesTheEditedColumnsAndKeepsBalanceCostsAndDate) {
  // Plants values in columns the form does not edit, so that a save resetting any of them would
  // show.
  Exec("Update T04_MATE Set T04_EstqAtual = 30, T04_CustoMedio = 1.5, T04_Venda = 3, "
       "T04_DATACADASTRO = '2020-05-06' Where T04_NumMaterial = 1");
  TContrT04_MATE controller;
  // The balance of 77 differs on purpose from the stored 30, which must survive. The empty bar
  // code must clear the stored 789100, so an empty input is written and not skipped.
  controller.OBJ_MODEL = {.T04_NUMMATERIAL = 1,
                          .T04_NOMEMATERIAL = "PARAFUSO 3MM",
                          .T04_NUMGRUPO = 2,
                          .T04_DESATIVADO = true,
                          .T04_ESTQMINIMO = 1,
                          .T04_ESTQIDEAL = 2,
                          .T04_ESTQATUAL = 77,
                          .T04_CUSTO = 0.5,
                          .T04_UNIDADE = "CX",
                          .T04_CODBARRA = "",
                          .T04_NUMORIGINAL = "P-11",
                          .T04_LOCAL = "B2",
                          .T04_PESO = 1,
                          .T04_NCM = "7318",
                          .T04_FOTO = "p.jpg",
                          .T04_OBS = "Zincado"};
  ASSERT_TRUE(controller.Gravar()) << controller.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(Rows("Select T04_NomeMaterial, T04_NumGrupo, T04_Desativado, T04_EstqMinimo, T04_EstqIdeal, "
                 "T04_EstqAtual, T04_Custo, T04_CustoMedio, T04_Venda, T04_Unidade, T04_CodBarra, "
                 "T04_NumOriginal, T04_Local, T04_Peso, T04_NCM, T04_Foto, T04_Obs, T04_DATACADASTRO "
                 "From T04_MATE Where T04_NumMaterial = 1"),
            std::vector<std::string>(
                {"PARAFUSO 3MM|2|True|1|2|30|0,5|1,5|3|CX||P-11|B2|1|7318|p.jpg|Zincado|06/05/2020"}));
  // Shows that the update stayed within its own row.
  EXPECT_EQ(Rows("Select T04_NomeMaterial From T04_MATE Where T04_NumMaterial = 2"),
            std::vector<std::string>({"PORCA"}));
}

// Gravar itself refuses a picture name that contains a folder or drive part or is just the parent
// folder, without Validar having been called.
TEST_F(MaterialController, APictureNameThatIsNotAPlainFileNameIsRefusedAndNothingWritten) {
  // The cases cover the parent folder alone, both kinds of slash, a drive letter, and the parent
  // folder with blanks around it, which must not hide it.
  for (const char* name : {"..", "../T01_USUA.dat", "fotos/a.jpg", "c:\\a.jpg", " .. "}) {
    SCOPED_TRACE(name);
    TContrT04_MATE controller;
    // The name OUTRO differs from the stored PARAFUSO, so a save that went ahead despite the
    // message would be seen in the final query.
    controller.OBJ_MODEL = {
        .T04_NUMMATERIAL = 1, .T04_NOMEMATERIAL = "OUTRO", .T04_NUMGRUPO = 1, .T04_FOTO = name};
    EXPECT_FALSE(controller.Gravar());
    EXPECT_EQ(controller.MSG_MENSAGEM,
              "O nome do arquivo da foto é inválido.\rInforme somente o nome do arquivo, sem pastas.");
  }
  EXPECT_EQ(Rows("Select T04_NomeMaterial, T04_Foto From T04_MATE Where T04_NumMaterial = 1"),
            std::vector<std::string>({"PARAFUSO|"}));
}

TEST_F(MaterialController, AFailedWriteIsReportedAndRolledBack) {
  // The insert names this column, so it fails in the database, while the table can still be read
  // for the count below.
  Exec("Alter Table T04_MATE Drop T04_Obs");
  TContrT04_MATE controller;
  controller.OBJ_MODEL = {.T04_NOMEMATERIAL = "ALICATE", .T04_NUMGRUPO = 1};
  EXPECT_FALSE(controller.Gravar());
  EXPECT_TRUE(controller.MSG_MENSAGEM.startsWith(
      "Ocorreu um erro na gravação do registro no banco de dados.\rMensagem de erro original: "))
      << controller.MSG_MENSAGEM.toStdString();
  // Counts the three fixture rows, the deactivated and the deleted one included, since the query
  // has no filter.
  EXPECT_EQ(Rows("Select Count(*) From T04_MATE"), std::vector<std::string>({"3"}));
  // The count cannot tell whether the transaction was closed; this checks that the failure path
  // ended it.
  EXPECT_FALSE(dm->Database1().InTransaction());
}

TEST_F(MaterialController, DeletionIsRefusedWhileALiveOrderReceiptRequisitionOrIssueUsesTheMaterial) {
  // Material 1 in a live receipt and a live issue; 2 in a deleted receipt and a loan; 4 in a live
  // requisition only; 5 unused.
  AddMaterial({.Name = "BROCA"}); // 4
  AddMaterial({.Name = "SERRA"}); // 5
  // The headers are numbered in order of insertion, and the item rows below refer to them by those
  // numbers: receipt 1 is live, receipt 2 deleted.
  Exec("Insert into T17_ENT1 (T17_NumFornec, T17_Entrada, T17_Exclusao) Values (1, True, Null)");
  Exec("Insert into T17_ENT1 (T17_NumFornec, T17_Entrada, T17_Exclusao) Values (1, True, '2024-02-02')");
  Exec("Insert into T18_ENT2 (T18_NumEntrada, T18_NumMaterial, T18_Qtd) Values (1, 1, 1)");
  Exec("Insert into T18_ENT2 (T18_NumEntrada, T18_NumMaterial, T18_Qtd) Values (2, 2, 1)");
  // T19_Saida tells the two kinds of document apart: document 1 is an issue (True), document 2 a
  // requisition (False). Either one blocks the deletion.
  Exec("Insert into T19_SAI1 (T19_NumCC, T19_NumFunc, T19_Saida) Values (1, 1, True)");
  Exec("Insert into T19_SAI1 (T19_NumCC, T19_NumFunc, T19_Saida) Values (-1, 1, False)");
  Exec("Insert into T20_SAI2 (T20_NumSaida, T20_NumMaterial, T20_Qtd, T20_NumKit) Values (1, 1, 1, 0)");
  Exec("Insert into T20_SAI2 (T20_NumSaida, T20_NumMaterial, T20_Qtd, T20_NumKit) Values (2, 4, 1, 0)");
  // The loan holds material 2, whose other use is a deleted receipt. Its deletion must succeed, so
  // neither of these counts as a use.
  Exec("Insert into T21_EMP1 (T21_NumFunc) Values (1)");
  Exec("Insert into T22_EMP2 (T22_NumEmprest, T22_NumMaterial, T22_Qtd) Values (1, 2, 1)");

  const QString receipts =
      "Este material foi utilizado no cadastro de entradas.\rPor este motivo ele não pode ser excluído.";
  const QString issues =
      "Este material foi utilizado no cadastro de saídas.\rPor este motivo ele não pode ser excluído.";
  struct Case {
    int number;
    bool deleted;
    QString message;
  };
  // Material 1 is in both a receipt and an issue, and the receipts message is the one expected.
  // Material 4 is in a requisition alone and gets the issues message, which serves for both kinds
  // of document.
  for (const Case& c : {Case{1, false, receipts}, Case{2, true, "Exclusão realizada com sucesso."},
                        Case{4, false, issues}, Case{5, true, "Exclusão realizada com sucesso."}}) {
    SCOPED_TRACE(c.number);
    TContrT04_MATE controller;
    controller.OBJ_MODEL.T04_NUMMATERIAL = c.number;
    EXPECT_EQ(controller.Excluir(), c.deleted);
    EXPECT_EQ(controller.MSG_MENSAGEM, c.message);
    // The row is still there after a deletion and just carries today's date. After a refusal the
    // date must still be empty.
    EXPECT_EQ(Rows("Select T04_Exclusao From T04_MATE Where T04_NumMaterial = " + std::to_string(c.number)),
              std::vector<std::string>({c.deleted ? Today() : ""}));
  }
}

TEST_F(MaterialController, LookUpsFindOnlyLiveActiveMaterials) {
  // Gives material 1 values distinct from an empty model's, so the checks below can tell a copied
  // field from an untouched one.
  Exec("Update T04_MATE Set T04_Custo = 2.5, T04_EstqAtual = 40, T04_EstqMinimo = 8, T04_Unidade = 'CX' "
       "Where T04_NumMaterial = 1");
  struct Case {
    const char* what;
    // Wraps the three look-ups, whose arguments differ in type, in one signature so that a single
    // loop can run them.
    std::function<bool(TContrT04_MATE&)> lookUp;
    bool found;
    QString message;
  };
  const QString noBarCode = "Código de barras do material inexistente ou desativado.";
  const QString noOriginal = "Número original do material inexistente ou desativado.";
  const QString noNumber = "Número do material inexistente ou desativado.";
  const Case cases[] = {
      {"bar code", [](auto& c) { return c.PesquisarCodBarras("789100"); }, true, ""},
      {"bar code with blanks around", [](auto& c) { return c.PesquisarCodBarras("  789100 "); }, true, ""},
      {"bar code of a deactivated one", [](auto& c) { return c.PesquisarCodBarras("789200"); }, false,
       noBarCode},
      {"bar code of a deleted one", [](auto& c) { return c.PesquisarCodBarras("789300"); }, false, noBarCode},
      {"a part of a bar code", [](auto& c) { return c.PesquisarCodBarras("7891"); }, false, noBarCode},
      {"original number", [](auto& c) { return c.PesquisarNumOriginal("P-10"); }, true, ""},
      {"original number with a blank before", [](auto& c) { return c.PesquisarNumOriginal(" P-10"); }, false,
       noOriginal},
      {"original number of a deactivated one", [](auto& c) { return c.PesquisarNumOriginal("R-20"); }, false,
       noOriginal},
      {"original number of a deleted one", [](auto& c) { return c.PesquisarNumOriginal("A-30"); }, false,
       noOriginal},
      {"number", [](auto& c) { return c.PesquisarNumMaterial(1); }, true, ""},
      {"number of a deactivated one", [](auto& c) { return c.PesquisarNumMaterial(2); }, false, noNumber},
      {"number of a deleted one", [](auto& c) { return c.PesquisarNumMaterial(3); }, false, noNumber},
      {"a number never given", [](auto& c) { return c.PesquisarNumMaterial(99); }, false, noNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TContrT04_MATE controller;
    // A value planted beforehand: the look-ups must leave the focus code as they found it, whether
    // or not they find the material.
    controller.MSG_FOCO = 3;
    EXPECT_EQ(c.lookUp(controller), c.found);
    EXPECT_EQ(controller.MSG_MENSAGEM, c.message);
    EXPECT_EQ(controller.MSG_FOCO, 3);
    const TModelT04_MATE& m = controller.OBJ_MODEL;
    if (c.found) {
      EXPECT_EQ(m.T04_NOMEMATERIAL, "PARAFUSO");
      EXPECT_EQ(m.T04_CUSTO, 2.5);
      EXPECT_EQ(m.T04_ESTQATUAL, 40);
      EXPECT_EQ(m.T04_UNIDADE, "CX");
    } else {
      // A miss must not put a deactivated or deleted material's data into the model.
      EXPECT_TRUE(m.T04_NOMEMATERIAL.isEmpty());
    }
  }
  // What each copies beyond the common fields: the number by codes, the minimum stock by number.
  TContrT04_MATE byCode;
  ASSERT_TRUE(byCode.PesquisarNumOriginal("P-10"));
  EXPECT_EQ(byCode.OBJ_MODEL.T04_NUMMATERIAL, 1);
  // The table holds a minimum of 8 for this material, so 0 means that the look-up by original
  // number does not copy it.
  EXPECT_EQ(byCode.OBJ_MODEL.T04_ESTQMINIMO, 0);
  TContrT04_MATE byNumber;
  ASSERT_TRUE(byNumber.PesquisarNumMaterial(1));
  EXPECT_EQ(byNumber.OBJ_MODEL.T04_ESTQMINIMO, 8);
}

// Separates a failed query from a search that finds nothing. Each look-up has its own error text,
// different from its "inexistente ou desativado" message.
TEST_F(MaterialController, ALookUpThatFailsGivesItsOwnMessage) {
  // The look-ups read this column, so each query fails even though the material searched for is
  // live and active.
  Exec("Alter Table T04_MATE Drop T04_Unidade");
  struct Case {
    std::function<bool(TContrT04_MATE&)> lookUp;
    QString prefix;
  };
  const Case cases[] = {
      {[](auto& c) { return c.PesquisarCodBarras("789100"); },
       "Ocorreu um erro na consulta ao código de barras do material.\rMensagem de erro original: "},
      {[](auto& c) { return c.PesquisarNumOriginal("P-10"); },
       "Ocorreu um erro na consulta ao número original do material.\rMensagem de erro original: "},
      {[](auto& c) { return c.PesquisarNumMaterial(1); },
       "Ocorreu um erro na consulta ao número do material.\rMensagem de erro original: "},
  };
  for (const Case& c : cases) {
    TContrT04_MATE controller;
    EXPECT_FALSE(c.lookUp(controller));
    EXPECT_TRUE(controller.MSG_MENSAGEM.startsWith(c.prefix)) << controller.MSG_MENSAGEM.toStdString();
    // The prefix alone is not enough: the database's own text must follow it.
    EXPECT_GT(controller.MSG_MENSAGEM.size(), c.prefix.size());
  }
}

} // namespace material_controller_test
} // namespace quendor::testing
