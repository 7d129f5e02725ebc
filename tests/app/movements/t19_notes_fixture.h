#pragma once

// The folder of the issue and requisition notes' tests, every document written through the controller
// as the entry forms write it, and the main window started on it:
//
//   employees 1 JOAO DA SILVA, 2 MARIA SOUZA; cost centres 1 MANUTENCAO, 2 OBRAS; kits 1 KIT FIXACAO,
//   2 KIT PINTURA; materials 1 PARAFUSO (UN), 2 PORCA (PC), 3 ARRUELA (UN), 4 TINTA (GL).
//   1: issue, JOAO / MANUTENCAO, 10/05/2024, document "A-17", observations "ENTREGA URGENTE" and
//      "CONFERIR NA SAIDA": PORCA 2.5 x 0.5, PARAFUSO 3 x 2, and KIT FIXACAO x1 (ARRUELA 4 x 1.5).
//   2: issue, MARIA / OBRAS, 12/05/2024, no document: kits only, KIT PINTURA x2 (TINTA 2 x 30,
//      PARAFUSO 4 x 2) and KIT FIXACAO x1 (ARRUELA 4 x 1.5).
//   3: requisition, JOAO, 15/03/2024, observation "REQUISICAO DA OBRA": PORCA 1 x 0.5, and KIT FIXACAO
//      x2 (ARRUELA 8 x 1.5, PARAFUSO 2 x 2).
//   4: issue, JOAO / OBRAS, 11/05/2024, deleted: PARAFUSO 1 x 2.
//   5: requisition, MARIA, 20/03/2024, converted into an issue (OBRAS, 21/03/2024, document "C-5",
//      observations "CONVERTIDA" and "Requisição de 20/03/2024"): TINTA 1 x 30.
//   6: issue, JOAO / MANUTENCAO, saved without items.
//   7: requisition, MARIA, 25/03/2024, kits only: KIT PINTURA x1 (TINTA 2 x 30).

#include "app/core/Prog000.h"
#include "app/movements/issue_controller.h"
#include "app/movements/item_list.h"
#include "app/reports/Prog960.h"
#include "platform/ui/button_edit.h"
#include "tests/app/movements/note_windows.h"
#include "tests/app/registers/material_fixture.h"

#include <QAction>
#include <QDate>
#include <memory>

namespace quendor::testing {

class T19NotesWindows : public NoteWindows {
protected:
  void SetUp() override {
    NoteWindows::SetUp();
    PrepareFolder();
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('JOAO DA SILVA', False)");
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('MARIA SOUZA', False)");
    Exec("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('MANUTENCAO', False)");
    Exec("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('OBRAS', False)");
    Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('KIT FIXACAO', False)");
    Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('KIT PINTURA', False)");
    Exec(MaterialInsert({.Name = "PARAFUSO", .EstqAtual = 100, .Custo = 2}));
    Exec(MaterialInsert({.Name = "PORCA", .EstqAtual = 100, .Custo = 0.5, .Unidade = "'PC'"}));
    Exec(MaterialInsert({.Name = "ARRUELA", .EstqAtual = 100, .Custo = 1.5}));
    Exec(MaterialInsert({.Name = "TINTA", .EstqAtual = 100, .Custo = 30, .Unidade = "'GL'"}));

    Save(Issue(1, 1, QDate(2024, 5, 10), "A-17", "ENTREGA URGENTE", "CONFERIR NA SAIDA"),
         {{2, "PORCA", 2.5, 0.5, 1.25}, {1, "PARAFUSO", 3, 2, 6}, {3, "ARRUELA", 4, 1.5, 6, 1, 1}});
    Save(Issue(2, 2, QDate(2024, 5, 12), "", "", ""),
         {{4, "TINTA", 2, 30, 60, 2, 2}, {1, "PARAFUSO", 4, 2, 8, 2, 2}, {3, "ARRUELA", 4, 1.5, 6, 1, 1}});
    Save(Requisition(1, "15/03/2024", "REQUISICAO DA OBRA"),
         {{2, "PORCA", 1, 0.5, 0.5}, {3, "ARRUELA", 8, 1.5, 12, 1, 2}, {1, "PARAFUSO", 2, 2, 4, 1, 2}});
    const int deleted = Save(Issue(1, 2, QDate(2024, 5, 11), "", "", ""), {{1, "PARAFUSO", 1, 2, 2}});
    {
      TContrT19_SAID controller;
      controller.OBJ_MODEL.T19_NUMSAIDA = deleted;
      controller.OBJ_MODEL.T19_SAIDA = true;
      EXPECT_TRUE(controller.Excluir()) << controller.MSG_MENSAGEM.toStdString();
    }
    const int converted = Save(Requisition(2, "20/03/2024", ""), {{4, "TINTA", 1, 30, 30}});
    {
      TContrT19_SAID controller;
      TModelT19_SAID& model = controller.OBJ_MODEL;
      model.T19_NUMSAIDA = converted;
      model.T19_DATA = QDate(2024, 3, 21);
      model.T19_NUMCC = 2;
      model.T19_NF = "C-5";
      model.T19_OBS1 = "CONVERTIDA";
      model.T19_OBS2 = "Requisição de 20/03/2024";
      EXPECT_TRUE(controller.Converte()) << controller.MSG_MENSAGEM.toStdString();
    }
    Save(Issue(1, 1, QDate(2024, 5, 13), "", "", ""), {});
    Save(Requisition(2, "25/03/2024", ""), {{4, "TINTA", 2, 30, 60, 2, 1}});
    StartActive();
    // Quantities and values with decimals of their own, so a value printed as a quantity shows.
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
  }

  static TModelT19_SAID Issue(int employee, int costCentre, const QDate& date, const QString& nf,
                              const QString& obs1, const QString& obs2) {
    TModelT19_SAID model;
    model.T19_SAIDA = true;
    model.T19_NUMFUNC = employee;
    model.T19_NUMCC = costCentre;
    model.T19_DATA = date;
    model.T19_NF = nf;
    model.T19_OBS1 = obs1;
    model.T19_OBS2 = obs2;
    return model;
  }
  static TModelT19_SAID Requisition(int employee, const QString& date, const QString& obs1) {
    TModelT19_SAID model;
    model.T19_SAIDA = false;
    model.T19_NUMFUNC = employee;
    model.T19_NUMCC = -1;
    model.T19_DATAREQUIS = date;
    model.T19_OBS1 = obs1;
    return model;
  }
  // Saves a new document with `items` through the controller; gives its number.
  static int Save(const TModelT19_SAID& header, std::initializer_list<TItemRow> items) {
    platform::TMemTable list;
    CreateItemList(list);
    for (const TItemRow& item : items)
      AppendItem(list, item);
    TContrT19_SAID controller;
    controller.OBJ_MODEL = header;
    EXPECT_TRUE(controller.Gravar(list)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T19_NUMSAIDA;
  }

  // A number typed and refused: the message shown and the focus back in the number edit.
  struct TRefusal {
    const char* Typed;
    QString Message;
  };
  static void ExpectNumbersRefused(TForm960& form, const QString& name,
                                   const std::vector<TRefusal>& refusals) {
    for (const TRefusal& refusal : refusals) {
      SCOPED_TRACE(refusal.Typed);
      form.BotaoFechar->setFocus();
      const TPreviewCapture capture = Preview(form, name, refusal.Typed);
      EXPECT_FALSE(capture.Shown);
      EXPECT_EQ(capture.Boxes, std::vector<QString>{refusal.Message});
      QApplication::processEvents();
      EXPECT_EQ(form.focusWidget(), NumberEdit(form, name));
    }
  }
};

} // namespace quendor::testing
