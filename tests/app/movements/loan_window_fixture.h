#pragma once

// The loans that the loan alteration, deletion, kit and return tabs meet, posted through the loan
// controller before the main window starts, and the steps a user takes on those tabs: the loan search
// by number or employee, a loan opened from the list. Materials 1 PARAFUSO (10), 2 PORCA (5) and
// 3 ARRUELA (8); employees 1 ANA SILVA, 2 BETO SOUZA (deactivated) and 3 CAIO; kit 7 "KIT OBRA" (2
// PARAFUSO, 1 PORCA) and kit 9 "KIT FINO" (1 PARAFUSO, 2 ARRUELA), which share PARAFUSO.

#include "app/core/list_form_template.h"
#include "app/movements/item_list.h"
#include "app/movements/loan_controller.h"
#include "tests/app/movements/list_tab_steps.h"

#include <QDate>
#include <string>
#include <vector>

namespace quendor::testing {

inline const QString kLoanSaved = QString::fromUtf8("Gravação realizada com sucesso.");
inline const QString kLoanStale =
    QString::fromUtf8("O documento foi alterado por outro usuário. Verifique e tente novamente.");

class LoanWindowFixture : public ListTabFixture {
protected:
  void SetUp() override {
    ListTabFixture::SetUp();
    PrepareFolder();
    Exec(MaterialInsert({.Name = "PARAFUSO", .EstqAtual = 10, .Unidade = "'PC'"}));
    Exec(MaterialInsert({.Name = "PORCA", .EstqAtual = 5}));
    Exec(MaterialInsert({.Name = "ARRUELA", .EstqMinimo = 7, .EstqAtual = 8}));
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('ANA SILVA', False)");
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('BETO SOUZA', True)");
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('CAIO', False)");
    for (int kit = 1; kit <= 9; ++kit)
      Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('KIT " + std::to_string(kit) +
           "', False)");
    Exec("Update T11_KIT1 Set T11_NomeKit = 'KIT OBRA' Where T11_NumKit = 7");
    Exec("Update T11_KIT1 Set T11_NomeKit = 'KIT FINO' Where T11_NumKit = 9");
    Exec("Update T11_KIT1 Set T11_Desativado = True Where T11_NumKit = 8");
    for (const char* values : {"(7, 1, 2)", "(7, 2, 1)", "(9, 1, 1)", "(9, 3, 2)"})
      Exec(std::string("Insert into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values ") + values);
  }

  // Starts the main window on the folder, with the watch for unanswered boxes.
  void StartLoans() {
    StartActive();
    WatchForUnansweredBoxes();
  }

  // Lends `items` to employee `employee` through the controller, as an entry tab saves a loan; gives
  // its number.
  int Lend(int employee, std::vector<TItemRow> items, const QString& obs1 = {},
           QDate date = QDate(2024, 5, 10)) {
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMFUNC = employee;
    controller.OBJ_MODEL.T21_DATA = date;
    controller.OBJ_MODEL.T21_OBS1 = obs1;
    platform::TMemTable list;
    CreateItemList(list);
    for (const TItemRow& row : items)
      AppendItem(list, row);
    EXPECT_TRUE(controller.Gravar(list)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T21_NUMEMPREST;
  }
  static TItemRow Single(int material, double qtd) { return {.NumMaterial = material, .Qtd = qtd}; }
  static TItemRow OfKit(int material, double qtd, int kit, int kits) {
    return {.NumMaterial = material, .Qtd = qtd, .NumKit = kit, .QtdKit = kits};
  }

  // Returns the stored rows `sequencials` of loan `loan` through the controller, as another
  // workstation's return tab does; `expect` is what the controller must answer.
  void ReturnRows(int loan, std::vector<int> sequencials, bool expect = true) {
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMEMPREST = loan;
    // A return stores the observations too: the stored ones are kept.
    const std::vector<std::string> obs =
        Rows("Select T21_Obs1 From T21_EMP1 Where T21_NumEmprest = " + std::to_string(loan));
    if (!obs.empty())
      controller.OBJ_MODEL.T21_OBS1 = QString::fromStdString(obs.front());
    platform::TMemTable list;
    CreateItemList(list);
    for (int sequencial : sequencials)
      AppendItem(list, {.Devolucao = platform::ToDateTime(QDate(2024, 6, 1)), .Sequencial = sequencial});
    EXPECT_EQ(controller.Devolver(list), expect) << controller.MSG_MENSAGEM.toStdString();
  }

  // The search of a loan tab by key (0 number, 1 employee) and filter; the loan numbers listed (none
  // while the grid is hidden).
  QStringList Search(TListFormTemplate* form, int key, const QString& filter, TSteps steps = {}) {
    SearchBy(form, key, filter, std::move(steps));
    return form->DBGrid1->isHidden() ? QStringList() : Column(form->DBGrid1, 0);
  }
  // Makes the listed loan `loan` the grid's current row.
  static void Pick(TListFormTemplate* form, int loan) {
    ChooseRow(form->DBGrid1, QString::number(loan));
    ASSERT_EQ(form->ClientDS1.FieldByName("T21_NumEmprest").AsInteger(), loan);
  }
  // Makes row `row` of `grid` current with a click.
  static void ClickRow(platform::TDBGrid* grid, int row) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(row, 1)).center());
  }

  // Double-clicks row `row` of `grid` (the view acts on a double click only on the row pressed).
  static void DoubleClickRow(platform::TDBGrid* grid, int row) {
    const QPoint at = grid->visualRect(grid->model()->index(row, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }

  std::vector<std::string> Balances() {
    return Rows("Select T04_NumMaterial, T04_EstqAtual From T04_MATE Order By T04_NumMaterial");
  }
  std::vector<std::string> Loans() {
    return Rows("Select T21_NumEmprest, T21_NumFunc, T21_Data, T21_Obs1, T21_Obs2, T21_Exclusao From "
                "T21_EMP1 Order By T21_NumEmprest");
  }
  // Material, quantity, kit, kits and return date of every item row of `loan`, by key.
  std::vector<std::string> LoanItems(int loan) {
    // The engine orders only by a column selected: the key leads each row and is cut off.
    std::vector<std::string> rows =
        Rows("Select T22_SEQUENCIAL, T22_NumMaterial, T22_Qtd, T22_NumKit, T22_QtdKit, T22_Devolucao From "
             "T22_EMP2 Where T22_NumEmprest = " +
             std::to_string(loan) + " Order By T22_SEQUENCIAL");
    for (std::string& row : rows)
      row.erase(0, row.find('|') + 1);
    return rows;
  }
  // The keys of the item rows of `loan` that hold `material`, in key order.
  std::vector<int> Sequencials(int loan, int material) {
    std::vector<int> keys;
    for (const std::string& key :
         Rows("Select T22_SEQUENCIAL From T22_EMP2 Where T22_NumEmprest = " + std::to_string(loan) +
              " and T22_NumMaterial = " + std::to_string(material) + " Order By T22_SEQUENCIAL"))
      keys.push_back(std::stoi(key));
    return keys;
  }

  static std::string Today() { return QDate::currentDate().toString("dd/MM/yyyy").toStdString(); }
};

} // namespace quendor::testing
