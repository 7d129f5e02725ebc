// The lists of purchase orders and of requisitions through the real main window, over documents written
// by the controllers (a converted order and requisition, a receipt and an issue entered directly, a
// deleted order): the number or the period typed, the check box of converted documents, the pages read
// back from a PDF with pdftotext, the refusals as message texts, and the spreadsheet's columns.

#include "app/movements/issue_controller.h"
#include "app/movements/item_list.h"
#include "app/movements/receipt_controller.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/spin_edit.h"
#include "tests/app/movements/note_windows.h"
#include "tests/app/registers/material_fixture.h"
#include "tests/support/command_output.h"
#include "tests/support/temp_dir.h"

#include <QCheckBox>
#include <QDate>

namespace quendor::testing {
namespace document_lists_test {

// Suppliers 1 ABC PARAFUSOS, 2 ZETA COMERCIO; employees 1 JOAO DA SILVA, 2 MARIA SOUZA; cost centre 1
// OBRAS; materials 1 PARAFUSO (UN), 2 PORCA (PC), 3 ARRUELA (UN).
//   T17 1: order, ABC, 10/03/2024, "ENTREGAR NA PORTARIA" / "URGENTE": PORCA 2.5 x 0.5, PARAFUSO 3 x 2.
//   T17 2: order, ZETA, 20/03/2024: ARRUELA 1000 x 0.1.
//   T17 3: order, ABC, 15/03/2024, converted into a receipt on 25/03/2024: PORCA 4 x 0.5.
//   T17 4: receipt entered directly, ABC, 18/03/2024: PARAFUSO 1 x 2.
//   T17 5: order, ABC, 12/03/2024, deleted: PARAFUSO 9 x 2.
//   T17 6: order, ZETA, 10/04/2024: PORCA 1 x 0.5.
//   T19 1: requisition, JOAO, 05/03/2024, "PARA A OBRA": PORCA 1 x 0.5, PARAFUSO 2 x 2.
//   T19 2: requisition, MARIA, 08/03/2024, converted into an issue on 09/03/2024: ARRUELA 3 x 0.1.
//   T19 3: issue entered directly, JOAO / OBRAS, 09/03/2024: PARAFUSO 1 x 2.
class DocumentLists : public NoteWindows {
protected:
  void SetUp() override {
    NoteWindows::SetUp();
    PrepareFolder();
    for (const char* supplier : {"ABC PARAFUSOS", "ZETA COMERCIO"})
      Exec(std::string("Insert into T08_FORN (T08_Fornecedor, T08_Desativado) Values ('") + supplier +
           "', False)");
    for (const char* employee : {"JOAO DA SILVA", "MARIA SOUZA"})
      Exec(std::string("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('") + employee +
           "', False)");
    Exec("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('OBRAS', False)");
    Exec(MaterialInsert({.Name = "PARAFUSO", .EstqAtual = 100, .Custo = 2}));
    Exec(MaterialInsert({.Name = "PORCA", .EstqAtual = 100, .Custo = 0.5, .Unidade = "'PC'"}));
    Exec(MaterialInsert({.Name = "ARRUELA", .EstqAtual = 100, .Custo = 0.1}));

    SaveT17(Order(1, "10/03/2024", "ENTREGAR NA PORTARIA", "URGENTE"),
            {{2, "PORCA", 2.5, 0.5, 1.25}, {1, "PARAFUSO", 3, 2, 6}});
    SaveT17(Order(2, "20/03/2024", "", ""), {{3, "ARRUELA", 1000, 0.1, 100}});
    {
      TContrT17_ENTR conversion;
      conversion.OBJ_MODEL.T17_NUMENTRADA =
          SaveT17(Order(1, "15/03/2024", "", ""), {{2, "PORCA", 4, 0.5, 2}});
      conversion.OBJ_MODEL.T17_DATA = QDate(2024, 3, 25);
      EXPECT_TRUE(conversion.Converte(false)) << conversion.MSG_MENSAGEM.toStdString();
    }
    {
      TModelT17_ENTR receipt;
      receipt.T17_ENTRADA = true;
      receipt.T17_NUMFORNEC = 1;
      receipt.T17_DATA = QDate(2024, 3, 18);
      SaveT17(receipt, {{1, "PARAFUSO", 1, 2, 2}});
    }
    {
      TContrT17_ENTR deletion;
      deletion.OBJ_MODEL.T17_NUMENTRADA =
          SaveT17(Order(1, "12/03/2024", "", ""), {{1, "PARAFUSO", 9, 2, 18}});
      EXPECT_TRUE(deletion.Excluir()) << deletion.MSG_MENSAGEM.toStdString();
    }
    SaveT17(Order(2, "10/04/2024", "", ""), {{2, "PORCA", 1, 0.5, 0.5}});

    SaveT19(Requisition(1, "05/03/2024", "PARA A OBRA"),
            {{2, "PORCA", 1, 0.5, 0.5}, {1, "PARAFUSO", 2, 2, 4}});
    {
      TContrT19_SAID conversion;
      conversion.OBJ_MODEL.T19_NUMSAIDA =
          SaveT19(Requisition(2, "08/03/2024", ""), {{3, "ARRUELA", 3, 0.1, 0.3}});
      conversion.OBJ_MODEL.T19_DATA = QDate(2024, 3, 9);
      conversion.OBJ_MODEL.T19_NUMCC = 1;
      EXPECT_TRUE(conversion.Converte()) << conversion.MSG_MENSAGEM.toStdString();
    }
    {
      TModelT19_SAID issue;
      issue.T19_SAIDA = true;
      issue.T19_NUMFUNC = 1;
      issue.T19_NUMCC = 1;
      issue.T19_DATA = QDate(2024, 3, 9);
      SaveT19(issue, {{1, "PARAFUSO", 1, 2, 2}});
    }
    StartActive();
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
  }

  static TModelT17_ENTR Order(int supplier, const QString& date, const QString& obs1, const QString& obs2) {
    TModelT17_ENTR model;
    model.T17_ENTRADA = false;
    model.T17_NUMFORNEC = supplier;
    model.T17_DATAPEDIDO = date;
    model.T17_OBS1 = obs1;
    model.T17_OBS2 = obs2;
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
  static void Fill(platform::TMemTable& list, std::initializer_list<TItemRow> items) {
    CreateItemList(list);
    for (const TItemRow& item : items)
      AppendItem(list, item);
  }
  static int SaveT17(const TModelT17_ENTR& header, std::initializer_list<TItemRow> items) {
    platform::TMemTable list;
    Fill(list, items);
    TContrT17_ENTR controller;
    controller.OBJ_MODEL = header;
    EXPECT_TRUE(controller.Gravar(list, false)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T17_NUMENTRADA;
  }
  static int SaveT19(const TModelT19_SAID& header, std::initializer_list<TItemRow> items) {
    platform::TMemTable list;
    Fill(list, items);
    TContrT19_SAID controller;
    controller.OBJ_MODEL = header;
    EXPECT_TRUE(controller.Gravar(list)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T19_NUMSAIDA;
  }

  // Sets the criteria as a user leaves them: the number, the period and the check box.
  static void SetCriteria(TForm960& form, const QString& numberField, int number, const QDate& start,
                          const QDate& end, bool converted) {
    auto* spin = form.findChild<platform::TSpinEdit*>(numberField);
    ASSERT_NE(spin, nullptr);
    spin->setValue(number);
    form.findChild<platform::TDateEdit*>("frData1")->SetDate(start);
    form.findChild<platform::TDateEdit*>("frData2")->SetDate(end);
    auto* check = form.findChild<QCheckBox*>("CheckBox2");
    ASSERT_NE(check, nullptr);
    if (check->isChecked() != converted)
      QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
    ASSERT_EQ(check->isChecked(), converted);
  }
};

struct TListCase {
  const char* Action;
  const char* Form;
  const char* NumberField;
  int Number;
  QDate Start, End;
  bool Converted;
  std::vector<std::string> Printed; // in this order; empty: refused with Message
  std::vector<std::string> Absent;
  QString Message;
  QString Focus; // after the refusal; empty: the number
};

const QDate kMarch1(2024, 3, 1);
const QDate kMarch31(2024, 3, 31);
const QDate kJan1(2024, 1, 1);
const QDate kJan31(2024, 1, 31);

TEST_F(DocumentLists, OrdersAndRequisitionsAreListedByNumberOrPeriodWithConvertedOnesOnlyWhenAsked) {
  const char* heading = "Nome do Material Número Unid. Quantidade Unitário Total";
  const QString noOrder = "Número do pedido de compra inexistente.";
  const QString noRequisition = "Número da requisição inexistente.";
  const TListCase cases[] = {
      // Orders of March not converted: no receipt (none has an order date), no deleted one, nothing of April.
      {"REL_RelacaoPedidoCompra",
       "Form384",
       "frNumEntrada",
       0,
       kMarch1,
       kMarch31,
       false,
       {"Pedidos de Compras do Período de 01/03/2024 a 31/03/2024",
        "Pedido: 1 Data: 10/03/2024 Fornecedor: ABC PARAFUSOS", heading, "PARAFUSO 1 UN 3,000 2,00 6,00",
        "PORCA 2 PC 2,500 0,50 1,25", "ENTREGAR NA PORTARIA", "URGENTE", "Total da Pedido: 5,500 7,25",
        "Pedido: 2 Data: 20/03/2024 Fornecedor: ZETA COMERCIO", heading, "ARRUELA 3 UN 1.000,000 0,10 100,00",
        "Total da Pedido: 1.000,000 100,00", "Total Geral: 1.005,500 107,25"},
       {"Pedido: 3 Data", "Pedido: 4 Data", "Pedido: 5 Data", "Pedido: 6 Data"},
       ""},
      // Ticked: the converted order is found by its order date.
      {"REL_RelacaoPedidoCompra",
       "Form384",
       "frNumEntrada",
       0,
       kMarch1,
       kMarch31,
       true,
       {"Pedido: 1", "Total da Pedido: 5,500 7,25", "Pedido: 2",
        "Pedido: 3 Data: 15/03/2024 Fornecedor: ABC PARAFUSOS", "PORCA 2 PC 4,000 0,50 2,00",
        "Total da Pedido: 4,000 2,00", "Total Geral: 1.009,500 109,25"},
       {"Pedido: 4 Data", "Pedido: 5 Data"},
       ""},
      // A number takes no notice of the period; the title shows the period all the same.
      {"REL_RelacaoPedidoCompra",
       "Form384",
       "frNumEntrada",
       6,
       kJan1,
       kJan31,
       false,
       {"Pedidos de Compras do Período de 01/01/2024 a 31/01/2024",
        "Pedido: 6 Data: 10/04/2024 Fornecedor: ZETA", "PORCA 2 PC 1,000 0,50 0,50",
        "Total Geral: 1,000 0,50"},
       {"Pedido: 1 Data"},
       ""},
      {"REL_RelacaoPedidoCompra",
       "Form384",
       "frNumEntrada",
       3,
       kMarch1,
       kMarch31,
       true,
       {"Pedido: 3", "Total Geral: 4,000 2,00"},
       {},
       ""},
      // The receipt entered directly: by its number only when converted ones are asked for.
      {"REL_RelacaoPedidoCompra",
       "Form384",
       "frNumEntrada",
       4,
       kMarch1,
       kMarch31,
       true,
       {"Pedido: 4", "PARAFUSO 1 UN 1,000 2,00 2,00"},
       {},
       ""},
      {"REL_RelacaoPedidoCompra", "Form384", "frNumEntrada", 4, kMarch1, kMarch31, false, {}, {}, noOrder},
      {"REL_RelacaoPedidoCompra", "Form384", "frNumEntrada", 3, kMarch1, kMarch31, false, {}, {}, noOrder},
      {"REL_RelacaoPedidoCompra", "Form384", "frNumEntrada", 5, kMarch1, kMarch31, true, {}, {}, noOrder},
      {"REL_RelacaoPedidoCompra", "Form384", "frNumEntrada", 99, kMarch1, kMarch31, false, {}, {}, noOrder},
      {"REL_RelacaoPedidoCompra",
       "Form384",
       "frNumEntrada",
       0,
       kJan1,
       kJan31,
       true,
       {},
       {},
       "Não existem pedidos para o período informado."},
      // Requisitions of March not converted: the converted one and the issue entered directly are left out.
      {"REL_RelacaoRequisicao",
       "Form394",
       "frNumSaida",
       0,
       kMarch1,
       kMarch31,
       false,
       {"Requisições do Período de 01/03/2024 a 31/03/2024",
        "Requisição: 1 Data: 05/03/2024 Funcionário: JOAO DA SILVA", heading, "PARAFUSO 1 UN 2,000 2,00 4,00",
        "PORCA 2 PC 1,000 0,50 0,50", "PARA A OBRA", "Total da Requisição: 3,000 4,50",
        "Total Geral: 3,000 4,50"},
       {"Requisição: 2 Data", "Requisição: 3 Data"},
       ""},
      {"REL_RelacaoRequisicao",
       "Form394",
       "frNumSaida",
       0,
       kMarch1,
       kMarch31,
       true,
       {"Requisição: 1", "Requisição: 2 Data: 08/03/2024 Funcionário: MARIA SOUZA",
        "ARRUELA 3 UN 3,000 0,10 0,30", "Total da Requisição: 3,000 0,30", "Total Geral: 6,000 4,80"},
       {"Requisição: 3 Data"},
       ""},
      {"REL_RelacaoRequisicao",
       "Form394",
       "frNumSaida",
       3,
       kJan1,
       kJan31,
       true,
       {"Requisição: 3 Data: Funcionário: JOAO DA SILVA", "PARAFUSO 1 UN 1,000 2,00 2,00"},
       {},
       ""},
      {"REL_RelacaoRequisicao", "Form394", "frNumSaida", 2, kMarch1, kMarch31, false, {}, {}, noRequisition},
      // The period is checked also when a number is given.
      {"REL_RelacaoRequisicao",
       "Form394",
       "frNumSaida",
       1,
       kMarch31,
       kMarch1,
       false,
       {},
       {},
       "A data final tem que ser igual ou posterior à inicial.",
       "frData2"},
      {"REL_RelacaoRequisicao",
       "Form394",
       "frNumSaida",
       0,
       kJan1,
       kJan31,
       false,
       {},
       {},
       "Não existem requisições para o período informado."},
  };
  for (const TListCase& c : cases) {
    SCOPED_TRACE(std::string(c.Form) + " number " + std::to_string(c.Number) +
                 (c.Converted ? " ticked" : "") + " " + c.Start.toString("dd/MM/yyyy").toStdString());
    WithNote(c.Action, c.Form, [&](TForm960& form) {
      SetCriteria(form, c.NumberField, c.Number, c.Start, c.End, c.Converted);
      const TPreviewCapture capture =
          CapturePreview([&form] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
      if (c.Printed.empty()) {
        EXPECT_FALSE(capture.Shown);
        EXPECT_EQ(capture.Boxes, std::vector<QString>{c.Message});
        QApplication::processEvents();
        QWidget* expected = form.findChild<QWidget*>(c.Focus.isEmpty() ? QString(c.NumberField) : c.Focus);
        ASSERT_NE(expected, nullptr);
        QWidget* focus = form.focusWidget();
        EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus))
            << (focus ? focus->objectName().toStdString() : "no focus");
        return;
      }
      ASSERT_TRUE(capture.Shown) << (capture.Boxes.empty() ? "" : capture.Boxes[0].toStdString());
      ExpectTextsInOrder(capture.Text, c.Printed);
      for (const std::string& absent : c.Absent)
        EXPECT_EQ(capture.Text.find(absent), std::string::npos) << absent << " in:\n" << capture.Text;
    });
  }
}

TEST_F(DocumentLists, TheWindowsOpenWithTheirCriteriaAndExportTheirColumns) {
  struct Case {
    const char* Action;
    const char* Form;
    QString Caption;
    const char* NumberField;
    QString CheckBox;
    std::vector<std::string> Columns;
    std::string Value;
  };
  const Case cases[] = {
      {"REL_RelacaoPedidoCompra",
       "Form384",
       "Relação dos Pedidos de Compras",
       "frNumEntrada",
       "Incluir pedidos já transformados em entradas",
       {"NUMPEDIDO", "DATAPEDIDO", "FORNECEDOR", "NOMEMATERIAL", "NUMMATERIAL", "UNIDADE", "QTD", "VALOR",
        "TOTAL", "OBS1", "OBS2"},
       "ENTREGAR NA PORTARIA"},
      {"REL_RelacaoRequisicao",
       "Form394",
       "Relação das Requisições",
       "frNumSaida",
       "Incluir requisições já transformados em saídas",
       {"NUMERO", "DATAREQUIS", "NOMEMATERIAL", "NUMMATERIAL", "UNIDADE", "FUNCIONARIO", "QTD", "VALOR",
        "TOTAL"},
       "JOAO DA SILVA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Form);
    qorvan::test::TempDir target;
    WithNote(c.Action, c.Form, [&](TForm960& form) {
      EXPECT_EQ(form.windowTitle(), c.Caption);
      QApplication::processEvents();
      ASSERT_NE(form.focusWidget(), nullptr);
      EXPECT_EQ(form.focusWidget()->objectName(), c.NumberField);
      auto* check = form.findChild<QCheckBox*>("CheckBox2");
      ASSERT_NE(check, nullptr);
      EXPECT_EQ(check->text(), c.CheckBox);
      EXPECT_FALSE(check->isChecked());
      EXPECT_EQ(form.findChild<platform::TDateEdit*>("frData1")->Date(), QDate::currentDate().addDays(-30));
      EXPECT_EQ(form.findChild<platform::TDateEdit*>("frData2")->Date(), QDate::currentDate());
      EXPECT_TRUE(form.BotaoExcel->isVisible());
      SetCriteria(form, c.NumberField, 1, kMarch1, kMarch31, false);
      form.SetSaveChooser([&](QWidget*, const QString&, const QString&) {
        return QString::fromStdString(target.File("lista"));
      });
      TBoxLog log;
      AnswerNextBox(log, QMessageBox::Ok);
      QTest::mouseClick(form.BotaoExcel, Qt::LeftButton);
      ASSERT_EQ(log.Texts.size(), 1u);
      EXPECT_TRUE(log.Texts[0].startsWith("Arquivo gerado com sucesso.")) << log.Texts[0].toStdString();
    });
    // The titles come first in the file's strings, in the columns' order.
    const std::string strings =
        qorvan::test::CommandOutput("unzip -p '" + target.File("lista") + "' xl/sharedStrings.xml");
    std::vector<std::string> titles;
    for (const std::string& column : c.Columns)
      titles.push_back(">" + column + "<");
    titles.push_back(c.Value);
    ExpectTextsInOrder(strings, titles);
  }
}

} // namespace document_lists_test
} // namespace quendor::testing
