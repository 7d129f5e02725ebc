// The kits controller over real table files: the header and item checks with their messages and
// focus codes, header and items written in one transaction (a new kit's number read back inside it,
// a failure at any statement leaving nothing), an alteration replacing the items, and the soft delete
// with its use test.

#include "app/registers/kit_controller.h"
#include "tests/app/movements/movement_fixture.h"

namespace quendor::testing {
namespace kit_controller_test {

const char* const kFailedSave =
    "Ocorreu um erro na gravação do registro no banco de dados.\rMensagem de erro original: ";
const QString kDuplicate = QString::fromUtf8("Um Kit com esta descrição já foi cadastrado anteriormente.\rA "
                                             "gravação dos dados não pode ser efetuada.");

class KitController : public MovementFolderTest {
protected:
  void SetUp() override {
    MovementFolderTest::SetUp();
    Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('KIT A', False)"); // 1
    Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado, T11_Exclusao) Values ('KIT B', False, "
         "'2024-01-02')");                                                             // 2
    Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('KIT C', True)"); // 3
    Exec("Insert into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values (1, 1, 2)");
    Exec("Insert into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values (3, 2, 1)");
  }

  std::vector<std::string> Kits() {
    return FreshRows(
        "Select T11_NumKit, T11_NomeKit, T11_Desativado, T11_Exclusao From T11_KIT1 Order By T11_NumKit");
  }
  std::vector<std::string> KitItems() {
    return FreshRows(
        "Select T12_SEQUENCIAL, T12_NumKit, T12_NumMaterial, T12_Qtd From T12_KIT2 Order By T12_SEQUENCIAL");
  }
};

TEST_F(KitController, ValidarRefusesEmptyAndDuplicateNamesAndChecksTheItem) {
  struct Case {
    const char* Operation;
    int Number;
    const char* Name;
    int Material;
    double Qtd;
    bool Valid;
    QString Message;
    int Focus;
  };
  const QString empty = QString::fromUtf8("O nome do kit precisa ser informado.");
  const QString noMaterial = QString::fromUtf8("O nome do material precisa ser informado.");
  const QString badQtd = QString::fromUtf8("A quantidade informada não é válida.");
  const Case cases[] = {
      {"INCLUSÃO", 0, "", 0, 0, false, empty, 1},
      {"INCLUSÃO", 0, " \t\r ", 0, 0, false, empty, 1},
      {"INCLUSÃO", 0, "KIT A", 0, 0, false, kDuplicate, 0},
      {"INCLUSÃO", 0, "KIT C", 0, 0, false, kDuplicate, 0}, // deactivated but live
      {"INCLUSÃO", 0, "KIT B", 0, 0, true, "", 0},          // deleted: its name is free
      {"INCLUSÃO", 0, "KIT NOVO", 0, 0, true, "", 0},
      {"ALTERAÇÃO", 1, "KIT A", 0, 0, true, "", 0}, // keeps its own name
      {"ALTERAÇÃO", 3, "KIT A", 0, 0, false, kDuplicate, 0},
      {"ALTERAÇÃO", 3, "", 0, 0, false, empty, 1},
      {"DETALHE", 0, "", 0, 1, false, noMaterial, 1},
      {"DETALHE", 0, "", 1, 0, false, badQtd, 2},
      {"DETALHE", 0, "", 1, -0.5, false, badQtd, 2},
      {"DETALHE", 0, "KIT A", 99, 0.001, true, "", 0}, // reads no table: neither the name nor the material
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Operation) + " '" + c.Name + "' " + std::to_string(c.Material));
    TContrT11_KITS controller;
    controller.OBJ_MODEL.T11_NUMKIT() = c.Number;
    controller.OBJ_MODEL.T11_NOMEKIT() = QString::fromUtf8(c.Name);
    controller.OBJ_MODEL.T12_NUMMATERIAL() = c.Material;
    controller.OBJ_MODEL.T12_QTD() = c.Qtd;
    EXPECT_EQ(controller.Validar(QString::fromUtf8(c.Operation)), c.Valid);
    EXPECT_EQ(controller.MSG_MENSAGEM, c.Message);
    EXPECT_EQ(controller.MSG_FOCO, c.Focus);
  }
}

TEST_F(KitController, ANewKitGetsItsNumberReadBackAndItsItemsPointToIt) {
  auto items = Items({{.NumMaterial = 2, .Qtd = 1.5}, {.NumMaterial = 1, .Qtd = 3}});
  TContrT11_KITS controller;
  controller.OBJ_MODEL.T11_NOMEKIT() = "KIT D";
  controller.OBJ_MODEL.T11_DESATIVADO() = true; // a new kit is never born deactivated
  ASSERT_TRUE(controller.Gravar(*items));
  EXPECT_EQ(controller.MSG_MENSAGEM, QString::fromUtf8("Gravação realizada com sucesso."));
  EXPECT_EQ(controller.OBJ_MODEL.T11_NUMKIT(), 4);
  EXPECT_EQ(Kits().back(), "4|KIT D|False|");
  EXPECT_EQ(KitItems(), (std::vector<std::string>{"1|1|1|2", "2|3|2|1", "3|4|2|1,5", "4|4|1|3"}));

  // A kit may be saved without items.
  auto none = Items({});
  TContrT11_KITS empty;
  empty.OBJ_MODEL.T11_NOMEKIT() = "KIT VAZIO";
  ASSERT_TRUE(empty.Gravar(*none));
  EXPECT_EQ(empty.OBJ_MODEL.T11_NUMKIT(), 5);
  EXPECT_EQ(Kits().back(), "5|KIT VAZIO|False|");
  EXPECT_EQ(KitItems().size(), 4u);
}

TEST_F(KitController, AnAlterationReplacesTheItemsAndLeavesOtherKitsAlone) {
  auto items = Items({{.NumMaterial = 3, .Qtd = 4}, {.NumMaterial = 2, .Qtd = 0.25}});
  TContrT11_KITS controller;
  controller.OBJ_MODEL.T11_NUMKIT() = 1;
  controller.OBJ_MODEL.T11_NOMEKIT() = "KIT A2";
  controller.OBJ_MODEL.T11_DESATIVADO() = true;
  ASSERT_TRUE(controller.Gravar(*items));
  EXPECT_EQ(Kits().front(), "1|KIT A2|True|");
  // The old item of kit 1 is gone; the new ones get new sequential numbers.
  EXPECT_EQ(KitItems(), (std::vector<std::string>{"2|3|2|1", "3|1|3|4", "4|1|2|0,25"}));

  // Every item removed: the kit is left with none.
  auto none = Items({});
  TContrT11_KITS emptied;
  emptied.OBJ_MODEL.T11_NUMKIT() = 1;
  emptied.OBJ_MODEL.T11_NOMEKIT() = "KIT A2";
  ASSERT_TRUE(emptied.Gravar(*none));
  EXPECT_EQ(KitItems(), (std::vector<std::string>{"2|3|2|1"}));
}

TEST_F(KitController, AFailureAtAnyStatementOfASaveLeavesNothingWritten) {
  // New kit: header insert, number read-back, two items.
  const int inclusion = FailEachStatement<TContrT11_KITS>(
      {"T11_KIT1", "T12_KIT2"}, kFailedSave,
      [this](TContrT11_KITS& c) {
        c.OBJ_MODEL.T11_NOMEKIT() = "KIT D";
        auto items = Items({{.NumMaterial = 1, .Qtd = 1}, {.NumMaterial = 2, .Qtd = 2}});
        return c.Gravar(*items);
      },
      [](const TContrT11_KITS& c) { EXPECT_EQ(c.OBJ_MODEL.F11_NUMKIT, 0); });
  EXPECT_EQ(inclusion, 4);
  EXPECT_EQ(FreshRows("Select T12_NumMaterial, T12_Qtd From T12_KIT2 Where T12_NumKit = 4"),
            (std::vector<std::string>{"1|1", "2|2"}));

  // Alteration: header update, old items removed, two items.
  const int alteration = FailEachStatement<TContrT11_KITS>(
      {"T11_KIT1", "T12_KIT2"}, kFailedSave,
      [this](TContrT11_KITS& c) {
        c.OBJ_MODEL.T11_NUMKIT() = 3;
        c.OBJ_MODEL.T11_NOMEKIT() = "KIT C2";
        auto items = Items({{.NumMaterial = 3, .Qtd = 5}, {.NumMaterial = 1, .Qtd = 6}});
        return c.Gravar(*items);
      },
      [](const TContrT11_KITS& c) { EXPECT_EQ(c.OBJ_MODEL.F11_NUMKIT, 3); });
  EXPECT_EQ(alteration, 4);
  EXPECT_EQ(FreshRows("Select T12_NumMaterial, T12_Qtd From T12_KIT2 Where T12_NumKit = 3"),
            (std::vector<std::string>{"3|5", "1|6"}));
}

TEST_F(KitController, ExcluirIsRefusedOnlyWhileALiveRequisitionOrIssueHoldsTheKit) {
  // Document 1: a live issue with a row of kit 1; document 2: a deleted requisition with a row of kit 3.
  Exec("Insert into T19_SAI1 (T19_NumCC, T19_Saida) Values (1, True)");
  Exec("Insert into T19_SAI1 (T19_NumCC, T19_Saida, T19_Exclusao) Values (-1, False, '2024-01-02')");
  Exec("Insert into T20_SAI2 (T20_NumSaida, T20_NumMaterial, T20_Qtd, T20_NumKit, T20_QtdKit) Values (1, 1, "
       "2, 1, 1)");
  Exec("Insert into T20_SAI2 (T20_NumSaida, T20_NumMaterial, T20_Qtd, T20_NumKit, T20_QtdKit) Values (2, 2, "
       "1, 3, 1)");
  // A loan of kit 4 (added below): loans are not consulted.
  Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('KIT D', False)"); // 4
  Exec("Insert into T22_EMP2 (T22_NumEmprest, T22_NumMaterial, T22_Qtd, T22_NumKit, T22_QtdKit) Values (1, "
       "1, 1, 4, 1)");

  struct Case {
    int Kit;
    bool Done;
    QString Message;
  };
  const QString refused = QString::fromUtf8(
      "Este Kit foi utilizado em uma saída de material.\rPor este motivo ele não pode ser excluído.");
  const QString done = QString::fromUtf8("Exclusão realizada com sucesso.");
  for (const Case& c : {Case{1, false, refused}, Case{3, true, done}, Case{4, true, done}}) {
    SCOPED_TRACE(c.Kit);
    TContrT11_KITS controller;
    controller.OBJ_MODEL.T11_NUMKIT() = c.Kit;
    EXPECT_EQ(controller.Excluir(), c.Done);
    EXPECT_EQ(controller.MSG_MENSAGEM, c.Message);
  }
  EXPECT_EQ(Kits(), (std::vector<std::string>{"1|KIT A|False|", "2|KIT B|False|02/01/2024",
                                              "3|KIT C|True|" + Today(), "4|KIT D|False|" + Today()}));
  // The items of a deleted kit stay.
  EXPECT_EQ(FreshRows("Select T12_SEQUENCIAL, T12_NumKit From T12_KIT2 Order By T12_SEQUENCIAL"),
            (std::vector<std::string>{"1|1", "2|3"}));
}

} // namespace kit_controller_test
} // namespace quendor::testing
