#pragma once

// The main window over a folder with three suppliers, three materials (balances, costs and average
// costs set) and the orders and receipts a test posts through the order and receipt controller, for
// the tests of the tabs that change, delete, convert and undo those documents (the list steps of
// ListTabFixture), with the stock and the documents read back.

#include "app/movements/item_list.h"
#include "app/movements/receipt_controller.h"
#include "platform/data/mem_table.h"
#include "tests/app/maintenance/stock_documents.h"
#include "tests/app/movements/list_tab_steps.h"
#include "tests/app/registers/material_fixture.h"

#include <string>
#include <vector>

namespace quendor::testing {

class ReceiptListFixture : public ListTabFixture {
protected:
  // Suppliers: 1 ACO FORTE, 2 BETA PECAS, 3 TRANSPORTES DELTA. Materials: 1 PARAFUSO (balance 10, cost
  // 2,5, average 2), 2 PORCA (5, 1, 1), 3 ARRUELA (0, 0,1, 0).
  void SetUp() override {
    ListTabFixture::SetUp();
    PrepareFolder();
    for (const char* supplier : {"ACO FORTE", "BETA PECAS", "TRANSPORTES DELTA"})
      Exec(std::string("Insert into T08_FORN (T08_Fornecedor, T08_Desativado) Values ('") + supplier +
           "', False)");
    Exec(MaterialInsert({.Name = "PARAFUSO", .EstqAtual = 10, .Custo = 2.5}));
    Exec(MaterialInsert({.Name = "PORCA", .EstqAtual = 5, .Custo = 1}));
    Exec(MaterialInsert({.Name = "ARRUELA", .EstqAtual = 0, .Custo = 0.1}));
    Exec("Update T04_MATE Set T04_CustoMedio = 2 Where T04_NumMaterial = 1");
    Exec("Update T04_MATE Set T04_CustoMedio = 1 Where T04_NumMaterial = 2");
    Exec("Update T04_MATE Set T04_CustoMedio = 0 Where T04_NumMaterial = 3");
    StartActive();
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
  }

  struct TDoc {
    bool Receipt = false;
    int Supplier = 1;
    std::vector<TItemRow> Items;
    QString Obs = {};
    QString Nf = {};
    QDate Date = QDate(2024, 5, 10);
    QString OrderDate = "15/04/2024";
  };
  // Posts `doc` through the controller, as an entry tab saves it (a receipt's items raise the
  // balances); gives its number.
  static int Post(const TDoc& doc) {
    TContrT17_ENTR controller;
    TModelT17_ENTR& model = controller.OBJ_MODEL;
    model.T17_NUMFORNEC = doc.Supplier;
    model.T17_ENTRADA = doc.Receipt;
    model.T17_DATA = doc.Date;
    model.T17_DATAPEDIDO = doc.Receipt ? QString() : doc.OrderDate;
    model.T17_NF = doc.Nf;
    model.T17_OBS1 = doc.Obs;
    platform::TMemTable list;
    CreateItemList(list);
    for (TItemRow item : doc.Items) {
      item.Total = item.Qtd * item.Valor;
      AppendItem(list, item);
    }
    EXPECT_TRUE(controller.Gravar(list, false)) << controller.MSG_MENSAGEM.toStdString();
    return model.T17_NUMENTRADA;
  }

  // Each material as "number|balance|cost|average cost".
  std::vector<std::string> Stock() {
    return Rows("Select T04_NumMaterial, T04_EstqAtual, T04_Custo, T04_CustoMedio From T04_MATE "
                "Order By T04_NumMaterial");
  }
  // Each document as "number|receipt|date|order date|note|obs1|obs2|deleted".
  std::vector<std::string> Documents() {
    return Rows("Select T17_NumEntrada, T17_Entrada, T17_Data, T17_DataPedido, T17_NF, T17_Obs1, T17_Obs2, "
                "T17_Exclusao From T17_ENT1 Order By T17_NumEntrada");
  }
};

} // namespace quendor::testing
