#pragma once

// Stock documents posted through the application's own controllers, as the entry forms post them, for
// the maintenance tests: receipts, orders, issues, requisitions, loans, their returns, deletions and
// conversions, with every failure of a controller a test failure. It also keeps, per material, the
// figures the entry documents still live should give as average cost, computed here independently of
// any SQL.

#include "app/core/data_module.h"
#include "app/movements/issue_controller.h"
#include "app/movements/item_list.h"
#include "app/movements/loan_controller.h"
#include "app/movements/receipt_controller.h"

#include "engine/components/query.h"
#include "platform/data/mem_table.h"
#include "platform/ui/date_convert.h"

#include <QDate>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quendor::testing {

// One item of a document: material, quantity and unit value.
inline TItemRow Item(int material, double qtd, double valor = 0) {
  TItemRow row;
  row.NumMaterial = material;
  row.Qtd = qtd;
  row.Valor = valor;
  return row;
}

class TStockDocuments {
public:
  using TItems = std::vector<TItemRow>;

  int Receipt(const TItems& items, bool alteraCusto = false) { return SaveEntry(items, true, alteraCusto); }
  int Order(const TItems& items) { return SaveEntry(items, false, false); }
  int Issue(const TItems& items) { return SaveExit(items, true); }
  int Requisition(const TItems& items) { return SaveExit(items, false); }

  int Loan(const TItems& items) {
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMFUNC = 1;
    controller.OBJ_MODEL.T21_DATA = QDate(2024, 5, 10);
    auto list = List(items);
    EXPECT_TRUE(controller.Gravar(*list)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T21_NUMEMPREST;
  }

  // Returns every row of loan `number` still out.
  void ReturnLoan(int number) {
    qorvan::TQORVANQuery query;
    query.SetSessionName(DM().Session1().SessionName());
    query.SetDatabaseName("Database1");
    query.SQL().Add("Select * From T22_EMP2 Where T22_NumEmprest = " + std::to_string(number) +
                    " and T22_Devolucao is Null Order By T22_SEQUENCIAL");
    query.Open();
    auto list = List({});
    for (query.First(); !query.Eof(); query.Next()) {
      TItemRow row =
          Item(query.FieldByName("T22_NumMaterial").AsInteger(), query.FieldByName("T22_Qtd").AsFloat());
      row.Devolucao = platform::ToDateTime(QDate(2024, 6, 1));
      row.Sequencial = query.FieldByName("T22_SEQUENCIAL").AsInteger();
      AppendItem(*list, row);
    }
    query.Close();
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMEMPREST = number;
    EXPECT_TRUE(controller.Devolver(*list)) << controller.MSG_MENSAGEM.toStdString();
  }

  void DeleteLoan(int number) {
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMEMPREST = number;
    EXPECT_TRUE(controller.Excluir()) << controller.MSG_MENSAGEM.toStdString();
  }

  // Deletes receipt (or order) `number`.
  void DeleteEntry(int number, bool receipt) {
    TContrT17_ENTR controller;
    controller.OBJ_MODEL.T17_NUMENTRADA = number;
    controller.OBJ_MODEL.T17_ENTRADA = receipt;
    EXPECT_TRUE(controller.Excluir()) << controller.MSG_MENSAGEM.toStdString();
    Entries_.erase(number);
  }

  // Deletes issue (or requisition) `number`.
  void DeleteExit(int number, bool issue) {
    TContrT19_SAID controller;
    controller.OBJ_MODEL.T19_NUMSAIDA = number;
    controller.OBJ_MODEL.T19_SAIDA = issue;
    EXPECT_TRUE(controller.Excluir()) << controller.MSG_MENSAGEM.toStdString();
  }

  // Makes order `number` a receipt; its items now count in the balance.
  void ConvertOrder(int number) {
    TContrT17_ENTR controller;
    controller.OBJ_MODEL.T17_NUMENTRADA = number;
    controller.OBJ_MODEL.T17_DATA = QDate(2024, 5, 20);
    EXPECT_TRUE(controller.Converte(false)) << controller.MSG_MENSAGEM.toStdString();
  }

  // Makes requisition `number` an issue.
  void ConvertRequisition(int number) {
    TContrT19_SAID controller;
    controller.OBJ_MODEL.T19_NUMSAIDA = number;
    controller.OBJ_MODEL.T19_DATA = QDate(2024, 5, 20);
    controller.OBJ_MODEL.T19_NUMCC = 1;
    EXPECT_TRUE(controller.Converte()) << controller.MSG_MENSAGEM.toStdString();
  }

  // The quantity-weighted mean item value of every live order and receipt, by material, over items
  // with a positive quantity.
  std::map<int, double> AverageCosts() const {
    std::map<int, std::pair<double, double>> sums; // material: value, quantity
    for (const auto& [number, items] : Entries_)
      for (const TItemRow& item : items)
        if (item.Qtd > 0) {
          sums[item.NumMaterial].first += item.Qtd * item.Valor;
          sums[item.NumMaterial].second += item.Qtd;
        }
    std::map<int, double> averages;
    for (const auto& [material, sum] : sums)
      averages[material] = sum.first / sum.second;
    return averages;
  }

private:
  static std::unique_ptr<platform::TMemTable> List(const TItems& items) {
    auto list = std::make_unique<platform::TMemTable>();
    CreateItemList(*list);
    for (TItemRow item : items) {
      item.Total = item.Qtd * item.Valor;
      AppendItem(*list, item);
    }
    return list;
  }

  int SaveEntry(const TItems& items, bool receipt, bool alteraCusto) {
    TContrT17_ENTR controller;
    controller.OBJ_MODEL.T17_NUMFORNEC = 1;
    controller.OBJ_MODEL.T17_DATA = QDate(2024, 5, 10);
    controller.OBJ_MODEL.T17_DATAPEDIDO = receipt ? "" : "15/04/2024";
    controller.OBJ_MODEL.T17_ENTRADA = receipt;
    auto list = List(items);
    EXPECT_TRUE(controller.Gravar(*list, alteraCusto)) << controller.MSG_MENSAGEM.toStdString();
    Entries_[controller.OBJ_MODEL.T17_NUMENTRADA] = items;
    return controller.OBJ_MODEL.T17_NUMENTRADA;
  }

  int SaveExit(const TItems& items, bool issue) {
    TContrT19_SAID controller;
    controller.OBJ_MODEL.T19_SAIDA = issue;
    controller.OBJ_MODEL.T19_NUMCC = issue ? 1 : -1;
    controller.OBJ_MODEL.T19_NUMFUNC = 1;
    controller.OBJ_MODEL.T19_DATA = QDate(2024, 5, 10);
    controller.OBJ_MODEL.T19_DATAREQUIS = issue ? "" : "12/05/2024";
    auto list = List(items);
    EXPECT_TRUE(controller.Gravar(*list)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T19_NUMSAIDA;
  }

  std::map<int, TItems> Entries_; // live orders and receipts by number
};

} // namespace quendor::testing
