/*
 * Fills a test folder with a small stock history for the report tests. Groups, suppliers,
 * employees, cost centres, materials and kits are inserted by plain SQL, while receipts, issues
 * and loans go through the application's controllers, so that they are posted as the program posts
 * them. The helpers check each controller's result and those that create a movement return its
 * number, which later steps use to convert, undo, delete or return it. Records are referred to by
 * the number their insertion order gives them, so the order of the statements matters. Most
 * movements fall in March 2024, with a few just outside it.
 */
#include "tests/app/reports/stock_movements_fixture.h"

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/movements/issue_controller.h"
#include "app/movements/item_list.h"
#include "app/movements/loan_controller.h"
#include "app/movements/receipt_controller.h"
#include "platform/ui/date_convert.h"
#include "tests/app/registers/material_fixture.h"

#include <gtest/gtest.h>

namespace quendor::testing {
namespace stock_movements_fixture {

// One item of a movement. Qtd is the full quantity, also for a kit's item: two of kit 1, which
// holds 2 of material 3, make {3, 4, 3, 1, 2}. Kit 0 marks a loose item, and loans leave Valor at
// 0.
struct TLine {
  int Material;
  double Qtd;
  double Valor = 0;
  int Kit = 0;
  int Kits = 0;
};

// Works through the data module's shared Query1, so a caller must not be reading from that query
// at the time.
void Run(const std::string& sql) {
  qorvan::TQORVANQuery& query = DM().Query1();
  FillQuery(query, {sql});
  query.ExecSQL();
}

// Builds the in-memory item list the controllers take. The caller owns it and has to keep it until
// the controller's call has returned.
std::unique_ptr<platform::TMemTable> List(std::initializer_list<TLine> lines) {
  auto list = std::make_unique<platform::TMemTable>();
  CreateItemList(*list);
  for (const TLine& line : lines) {
    TItemRow row;
    row.NumMaterial = line.Material;
    row.Qtd = line.Qtd;
    row.Valor = line.Valor;
    // The total is worked out here from quantity and price: 20 at 2.5 gives 50.
    row.Total = line.Qtd * line.Valor;
    row.NumKit = line.Kit;
    row.QtdKit = line.Kits;
    AppendItem(*list, row);
  }
  return list;
}

// A receipt (with `date`) or an order (with `orderDate` instead).
int Entry(int supplier, const QDate& date, const QString& orderDate, const QString& nf, const QString& obs1,
          const QString& obs2, std::initializer_list<TLine> lines) {
  TContrT17_ENTR controller;
  // An empty order date is what makes the entry a receipt. Orders pass an empty QDate as `date`
  // and their own date as text.
  controller.OBJ_MODEL.T17_ENTRADA = orderDate.isEmpty();
  controller.OBJ_MODEL.T17_NUMFORNEC = supplier;
  controller.OBJ_MODEL.T17_DATA = date;
  controller.OBJ_MODEL.T17_DATAPEDIDO = orderDate;
  controller.OBJ_MODEL.T17_NF = nf;
  controller.OBJ_MODEL.T17_OBS1 = obs1;
  controller.OBJ_MODEL.T17_OBS2 = obs2;
  auto list = List(lines);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // After a failure the posting goes on with whatever number the model holds.
  EXPECT_TRUE(controller.Gravar(*list, false)) << controller.MSG_MENSAGEM.toStdString();
  return controller.OBJ_MODEL.T17_NUMENTRADA;
}

// Turns an order into a receipt under the same number. Only the number, the receipt date and the
// invoice are given; the items are those saved with the order.
void ConvertOrder(int number, const QDate& date, const QString& nf) {
  TContrT17_ENTR controller;
  controller.OBJ_MODEL.T17_NUMENTRADA = number;
  controller.OBJ_MODEL.T17_DATA = date;
  controller.OBJ_MODEL.T17_NF = nf;
  EXPECT_TRUE(controller.Converte(false)) << controller.MSG_MENSAGEM.toStdString();
}

// An issue (with `date`, cost centre and note) or a requisition (with `requisitionDate` instead).
int Exit(int employee, int costCentre, const QDate& date, const QString& requisitionDate, const QString& nf,
         const QString& obs1, std::initializer_list<TLine> lines) {
  TContrT19_SAID controller;
  controller.OBJ_MODEL.T19_SAIDA = requisitionDate.isEmpty();
  controller.OBJ_MODEL.T19_NUMFUNC = employee;
  // A requisition is saved with -1 for the cost centre and the argument is ignored, so the
  // callers' 0 has no effect. The centre is given at conversion.
  controller.OBJ_MODEL.T19_NUMCC = requisitionDate.isEmpty() ? costCentre : -1;
  controller.OBJ_MODEL.T19_DATA = date;
  controller.OBJ_MODEL.T19_DATAREQUIS = requisitionDate;
  controller.OBJ_MODEL.T19_NF = nf;
  controller.OBJ_MODEL.T19_OBS1 = obs1;
  auto list = List(lines);
  EXPECT_TRUE(controller.Gravar(*list)) << controller.MSG_MENSAGEM.toStdString();
  return controller.OBJ_MODEL.T19_NUMSAIDA;
}

void ConvertRequisition(int number, const QDate& date, const QString& nf) {
  TContrT19_SAID controller;
  controller.OBJ_MODEL.T19_NUMSAIDA = number;
  controller.OBJ_MODEL.T19_DATA = date;
  // Every converted requisition is charged to cost centre 1, OBRAS.
  controller.OBJ_MODEL.T19_NUMCC = 1;
  controller.OBJ_MODEL.T19_NF = nf;
  EXPECT_TRUE(controller.Converte()) << controller.MSG_MENSAGEM.toStdString();
}

// Lends the items to an employee. The lines carry no price, so their totals are 0.
int Loan(int employee, const QDate& date, const QString& obs1, std::initializer_list<TLine> lines) {
  TContrT21_EMPR controller;
  controller.OBJ_MODEL.T21_NUMFUNC = employee;
  controller.OBJ_MODEL.T21_DATA = date;
  controller.OBJ_MODEL.T21_OBS1 = obs1;
  auto list = List(lines);
  EXPECT_TRUE(controller.Gravar(*list)) << controller.MSG_MENSAGEM.toStdString();
  return controller.OBJ_MODEL.T21_NUMEMPREST;
}

// Returns on `date` the rows of loan `number` whose material is `material` (0: every row still out).
void ReturnLoan(int number, int material, const QDate& date, const QString& obs1) {
  qorvan::TQORVANQuery& query = DM().Query2();
  // Rows that already have a return date are left out, so a loan returned in part can be returned
  // again for the rest.
  FillQuery(query, {"Select * From T22_EMP2 Where T22_NumEmprest = :p0 and T22_Devolucao is Null",
                    "Order By T22_SEQUENCIAL"});
  Param(query, 0).SetAsInteger(number);
  query.Open();
  platform::TMemTable list;
  CreateItemList(list);
  for (query.First(); !query.Eof(); query.Next()) {
    if (material != 0 && query.FieldByName("T22_NumMaterial").AsInteger() != material)
      continue;
    TItemRow row;
    row.NumMaterial = query.FieldByName("T22_NumMaterial").AsInteger();
    row.Qtd = query.FieldByName("T22_Qtd").AsFloat();
    row.NumKit = query.FieldByName("T22_NumKit").AsInteger();
    row.QtdKit = query.FieldByName("T22_QtdKit").AsInteger();
    row.Devolucao = platform::ToDateTime(date);
    // The sequence number ties the list item to its loan row, which the material alone could not
    // do if a loan held it both loose and in a kit.
    row.Sequencial = query.FieldByName("T22_SEQUENCIAL").AsInteger();
    AppendItem(list, row);
  }
  // The rows are now copied into the list, so the query can be closed before the controller starts
  // its own work.
  query.Close();
  TContrT21_EMPR controller;
  controller.OBJ_MODEL.T21_NUMEMPREST = number;
  controller.OBJ_MODEL.T21_OBS1 = obs1;
  EXPECT_TRUE(controller.Devolver(list)) << controller.MSG_MENSAGEM.toStdString();
}

} // namespace stock_movements_fixture

// The numbers used below follow from the insertion order: group 1 is FERRAGENS, supplier 1 ABC
// PARAFUSOS, employee 1 JOAO DA SILVA, cost centre 1 OBRAS. A record inserted in between would
// shift those after it.
void PostStockMovements() {
  using namespace stock_movements_fixture;
  for (const char* group : {"FERRAGENS", "ELETRICOS"})
    Run(std::string("Insert into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('") + group + "', False)");
  for (const char* supplier : {"ABC PARAFUSOS", "ZETA COMERCIO"})
    Run(std::string("Insert into T08_FORN (T08_Fornecedor, T08_Desativado) Values ('") + supplier +
        "', False)");
  for (const char* employee : {"JOAO DA SILVA", "MARIA SOUZA"})
    Run(std::string("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('") + employee +
        "', False)");
  for (const char* centre : {"OBRAS", "MANUTENCAO"})
    Run(std::string("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('") + centre + "', False)");
  // Each material starts with 1000 in stock, far more than all the issues and loans below take
  // out.
  Run(MaterialInsert({.Name = "PARAFUSO",
                      .CodBarra = "'7891000000011'",
                      .NumOriginal = "'PF-10'",
                      .EstqAtual = 1000,
                      .Custo = 2}));
  Run(MaterialInsert(
      {.Name = "PORCA", .NumOriginal = "'PC-20'", .EstqAtual = 1000, .Custo = 0.5, .Unidade = "'PC'"}));
  Run(MaterialInsert({.Name = "CABO", .EstqAtual = 1000, .Custo = 3, .Unidade = "'M'"}));
  Run(MaterialInsert({.Name = "TOMADA", .EstqAtual = 1000, .Custo = 4}));
  Run(MaterialInsert({.Name = "FITA", .Desativado = true, .EstqAtual = 1000, .Custo = 1, .Unidade = "'RL'"}));
  // Moves CABO, TOMADA and FITA to ELETRICOS; PARAFUSO and PORCA stay in the first group.
  Run("Update T04_MATE Set T04_NumGrupo = 2 Where T04_NumMaterial >= 3");
  for (const char* kit : {"KIT ELETRICO", "KIT FIXACAO"})
    Run(std::string("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('") + kit + "', False)");
  // Kit 1 is 2 CABO and 1 TOMADA, kit 2 is 4 PARAFUSO and 4 PORCA. The kit lines of the issues and
  // loans below are multiples of these.
  Run("Insert into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values (1, 3, 2)");
  Run("Insert into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values (1, 4, 1)");
  Run("Insert into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values (2, 1, 4)");
  Run("Insert into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values (2, 2, 4)");

  Entry(1, {2024, 3, 1}, "", "NF100", "ENTREGA PARCIAL", "CONFERIDO", {{1, 100, 2}, {2, 50, 0.5}});
  Entry(2, {2024, 3, 10}, "", "NF200", "", "", {{3, 30, 3}, {4, 10, 4}});
  // The inner call saves the order and hands its number to the conversion. The order date and the
  // receipt date lie in different months, so a report shows which of them it goes by.
  ConvertOrder(Entry(1, {}, "05/02/2024", "", "", "", {{1, 20, 2.5}}), {2024, 3, 15}, "NF300");
  // Stays an order; its quantity of 99 would stand out if it were counted as received.
  Entry(2, {}, "08/03/2024", "", "", "", {{3, 99, 3}});
  {
    TContrT17_ENTR deletion;
    // Saved and then deleted through a new controller, whose model starts without the entry's data
    // and so needs the number and the kind set.
    deletion.OBJ_MODEL.T17_NUMENTRADA = Entry(1, {2024, 3, 12}, "", "NF500", "", "", {{2, 7, 0.5}});
    deletion.OBJ_MODEL.T17_ENTRADA = true;
    EXPECT_TRUE(deletion.Excluir()) << deletion.MSG_MENSAGEM.toStdString();
  }
  // FITA is deactivated, yet its receipt must still be accepted. It falls on the last day of
  // March.
  Entry(2, {2024, 3, 31}, "", "", "", "", {{5, 5, 1}});
  {
    // Converted and then undone under one number, so it must end as an open order again.
    const int order = Entry(1, {}, "06/03/2024", "", "", "", {{4, 3, 4}});
    ConvertOrder(order, {2024, 3, 16}, "");
    TContrT17_ENTR undo;
    undo.OBJ_MODEL.T17_NUMENTRADA = order;
    EXPECT_TRUE(undo.DesfazConversao()) << undo.MSG_MENSAGEM.toStdString();
  }
  // This receipt and the next fall on the days either side of March, 2024 being a leap year, so a
  // report from 1 to 31 March must leave out both.
  Entry(1, {2024, 4, 1}, "", "NF800", "", "", {{1, 1, 2}});
  Entry(2, {2024, 2, 29}, "", "NF900", "", "", {{2, 2, 0.5}});

  Exit(1, 1, {2024, 3, 2}, "", "S100", "PARA A OBRA", {{1, 10, 2}, {2, 5, 0.5}});
  // CABO appears twice in one issue: 4 loose and 4 from two of kit 1 (2 x 2). TOMADA's 2 come from
  // the same two kits.
  Exit(2, 2, {2024, 3, 10}, "", "", "", {{3, 4, 3}, {3, 4, 3, 1, 2}, {4, 2, 4, 1, 2}});
  ConvertRequisition(Exit(1, 0, {}, "03/03/2024", "", "", {{2, 3, 0.5}}), {2024, 3, 12}, "S300");
  {
    // A requisition converted and then undone, the counterpart of the undone order above.
    const int requisition = Exit(1, 0, {}, "04/03/2024", "", "", {{4, 1, 4}});
    ConvertRequisition(requisition, {2024, 3, 14}, "S400");
    TContrT19_SAID undo;
    undo.OBJ_MODEL.T19_NUMSAIDA = requisition;
    EXPECT_TRUE(undo.DesfazConversao()) << undo.MSG_MENSAGEM.toStdString();
  }
  {
    TContrT19_SAID deletion;
    deletion.OBJ_MODEL.T19_NUMSAIDA = Exit(1, 1, {2024, 3, 20}, "", "", "", {{1, 6, 2}});
    deletion.OBJ_MODEL.T19_SAIDA = true;
    EXPECT_TRUE(deletion.Excluir()) << deletion.MSG_MENSAGEM.toStdString();
  }
  // One of each kit in a single issue on the last day of March: 4 and 4 from kit 2, 2 and 1 from
  // kit 1.
  Exit(2, 1, {2024, 3, 31}, "", "", "",
       {{1, 4, 2, 2, 1}, {2, 4, 0.5, 2, 1}, {3, 2, 3, 1, 1}, {4, 1, 4, 1, 1}});
  Exit(2, 0, {}, "05/03/2024", "", "", {{2, 9, 0.5}});
  Exit(1, 1, {2024, 4, 1}, "", "", "", {{1, 1, 2}});

  // Only the 3 CABO come back; the 2 PARAFUSO stay out, which leaves a loan returned in part.
  ReturnLoan(Loan(1, {2024, 3, 5}, "DEVOLVER LIMPO", {{1, 2}, {3, 3}}), 3, {2024, 3, 20}, "DEVOLVER LIMPO");
  Loan(2, {2024, 3, 15}, "", {{3, 2, 0, 1, 1}, {4, 1, 0, 1, 1}, {2, 1}});
  {
    TContrT21_EMPR deletion;
    deletion.OBJ_MODEL.T21_NUMEMPREST = Loan(1, {2024, 3, 20}, "", {{2, 5}});
    EXPECT_TRUE(deletion.Excluir()) << deletion.MSG_MENSAGEM.toStdString();
  }
  // Two of kit 2 make 8 of each material. Lent on 31 March and wholly returned on 2 April, the
  // loan is still out when March ends.
  ReturnLoan(Loan(2, {2024, 3, 31}, "", {{1, 8, 0, 2, 2}, {2, 8, 0, 2, 2}}), 0, {2024, 4, 2}, "");
  Loan(1, {2024, 4, 1}, "", {{2, 1}});
}

// The folder has to be prepared before the movements are posted into it, and the program is
// started only once they are there.
void StockMovements::SetUp() {
  NoteWindows::SetUp();
  PrepareFolder();
  PostStockMovements();
  StartActive();
  // Three decimals for quantities and two for values give the printed forms the report tests
  // expect, such as 15,000 and 40,00.
  dm->vCasasDecQtd = 3;
  dm->vCasasDecVal = 2;
}

} // namespace quendor::testing
