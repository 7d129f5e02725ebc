#pragma once

// The main window over a folder with kits, for the tests of the kit documents' tabs (issues and
// requisitions by kit, new and changed), with the steps a user takes on the kit block: a kit typed and
// added with its count, a kit removed. Materials, kits, employees and cost centres are written with the
// test's own SQL:
//
//   materials 1 PARAFUSO (10, cost 2), 2 PORCA (5, cost 0.5), 3 ARRUELA (20, cost 1), 4 TINTA (4, cost
//             30, sale value 45), 5 PINCEL (1, cost 3, deleted)
//   kits      1 KIT FIXACAO: PARAFUSO 2, PORCA 1, ARRUELA 3;  2 KIT PINTURA: TINTA 1, PINCEL 2;
//             3 KIT VAZIO: no items;  4 KIT ANTIGO (deactivated): PORCA 1;  5 KIT BAIXADO (deleted)
//   cost centres 1 OBRAS;  employees 1 JOAO, 2 MARIA

#include "app/movements/issue_controller.h"
#include "app/movements/item_list.h"
#include "app/movements/kit_block.h"
#include "tests/app/movements/list_tab_steps.h"
#include "tests/app/movements/note_capture.h"
#include "tests/app/registers/material_fixture.h"

#include <string>
#include <vector>

namespace quendor::testing {

inline const QString kKitSaved = QString::fromUtf8("Gravação realizada com sucesso.");
inline const QString kKitNotFound = QString::fromUtf8("Número do kit inexistente ou desativado.");
inline const QString kKitMissing = QString::fromUtf8("O Número do Kit precisa ser informado.");
inline const QString kKitRemoveQuestion = QString::fromUtf8("Confirma a exclusão do kit ?");

class KitWindowFixture : public ListTabFixture {
protected:
  void SetUp() override {
    ListTabFixture::SetUp();
    PrepareFolder();
    Exec(MaterialInsert({.Name = "PARAFUSO", .EstqAtual = 10, .Custo = 2}));
    Exec(MaterialInsert({.Name = "PORCA", .EstqAtual = 5, .Custo = 0.5, .Unidade = "'PC'"}));
    Exec(MaterialInsert({.Name = "ARRUELA", .EstqAtual = 20, .Custo = 1}));
    Exec(MaterialInsert({.Name = "TINTA", .EstqAtual = 4, .Custo = 30, .Unidade = "'GL'"}));
    Exec(MaterialInsert({.Name = "PINCEL", .Exclusao = "'2024-01-02'", .EstqAtual = 1, .Custo = 3}));
    Exec("Update T04_MATE Set T04_Venda = 45 Where T04_NumMaterial = 4");
    for (const char* kit :
         {"'KIT FIXACAO', False, Null", "'KIT PINTURA', False, Null", "'KIT VAZIO', False, Null",
          "'KIT ANTIGO', True, Null", "'KIT BAIXADO', False, '2024-01-02'"})
      Exec(std::string("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado, T11_Exclusao) Values (") + kit +
           ")");
    for (const char* item : {"1, 1, 2", "1, 2, 1", "1, 3, 3", "2, 4, 1", "2, 5, 2", "4, 2, 1", "5, 1, 1"})
      Exec(std::string("Insert into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values (") + item + ")");
    Exec("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('OBRAS', False)");
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('JOAO', False)");
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('MARIA', False)");
  }

  // Types `kit` into the block's number, leaves it, types `count` (empty: as it stands) and presses
  // "Adicionar Kit"; `steps` answer the boxes of the whole step.
  void AddKit(TKitBlock* block, const QString& kit, const QString& count, TSteps steps = {}) {
    Through(std::move(steps), [&] {
      Type(block->frNumKit, kit);
      QTest::keyClick(block->frNumKit, Qt::Key_Tab);
      if (!count.isEmpty())
        Type(block->frQtdKit, count);
      QTest::mouseClick(block->BotaoAdicionaKit, Qt::LeftButton);
    });
  }
  // The kit list as number|name|count, top to bottom.
  static std::vector<std::string> KitRows(TKitBlock* block) {
    std::vector<std::string> rows;
    const QStringList numbers = Column(block->DBGrid2, 0);
    const QStringList names = Column(block->DBGrid2, 1);
    const QStringList counts = Column(block->DBGrid2, 2);
    for (int i = 0; i < numbers.size(); ++i)
      rows.push_back((numbers[i] + "|" + names[i] + "|" + counts[i]).toStdString());
    return rows;
  }
  // Every document header of T19_SAI1 and every item of T20_SAI2 in the order written.
  std::vector<std::string> Headers() {
    return Rows("Select T19_NumSaida, T19_NumCC, T19_NumFunc, T19_Data, T19_DataRequis, T19_NF, T19_Obs1, "
                "T19_Saida From T19_SAI1 Order By T19_NumSaida");
  }
  std::vector<std::string> Items() {
    std::vector<std::string> rows;
    for (const std::string& row : Rows("Select T20_SEQUENCIAL, T20_NumSaida, T20_NumMaterial, T20_Qtd, "
                                       "T20_Valor, T20_Total, T20_NumKit, "
                                       "T20_QtdKit From T20_SAI2 Order By T20_SEQUENCIAL"))
      rows.push_back(row.substr(row.find('|') + 1));
    return rows;
  }
  // Stores a document through the controller, as the entry tabs do: an issue (cost centre 1) or a
  // requisition, of `employee`, with `items` (totals computed); its number.
  static int PostDocument(bool issue, int employee, const std::vector<TItemRow>& items) {
    TContrT19_SAID controller;
    controller.OBJ_MODEL.T19_SAIDA = issue;
    controller.OBJ_MODEL.T19_NUMCC = issue ? 1 : -1;
    controller.OBJ_MODEL.T19_NUMFUNC = employee;
    controller.OBJ_MODEL.T19_DATA = QDate(2024, 5, 10);
    controller.OBJ_MODEL.T19_DATAREQUIS = issue ? QString() : QString("02/05/2024");
    platform::TMemTable list;
    CreateItemList(list);
    for (TItemRow item : items) {
      item.Total = item.Qtd * item.Valor;
      AppendItem(list, item);
    }
    EXPECT_TRUE(controller.Gravar(list)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T19_NUMSAIDA;
  }
  // The rows kit `kit` (1 or 2 of the folder) explodes into with `count` kits, at the folder's costs.
  static std::vector<TItemRow> KitItems(int kit, int count) {
    std::vector<TItemRow> rows;
    const std::vector<std::pair<int, double>> items =
        kit == 1 ? std::vector<std::pair<int, double>>{{1, 2}, {2, 1}, {3, 3}}
                 : std::vector<std::pair<int, double>>{{4, 1}, {5, 2}};
    const double costs[] = {0, 2, 0.5, 1, 30, 3};
    for (const auto& [material, qtd] : items)
      rows.push_back({.NumMaterial = material,
                      .Qtd = qtd * count,
                      .Valor = costs[material],
                      .NumKit = kit,
                      .QtdKit = count});
    return rows;
  }

  // The balances of materials 1 to 5.
  std::vector<std::string> Balances() {
    std::vector<std::string> balances;
    for (const std::string& row :
         Rows("Select T04_NumMaterial, T04_EstqAtual From T04_MATE Order By T04_NumMaterial"))
      balances.push_back(row.substr(row.find('|') + 1));
    return balances;
  }
  const std::vector<std::string> kStock{"10", "5", "20", "4", "1"};
};

} // namespace quendor::testing
