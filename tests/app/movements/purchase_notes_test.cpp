// The printed purchase order and goods receipt note and their look-ups through the real main window,
// over documents written by the receipt controller: the number typed or picked with the look-up (F3),
// the pages read back from a PDF with pdftotext, and the refusals as message texts.

#include "app/movements/Prog205.h"
#include "app/movements/Prog225.h"
#include "app/movements/Prog315.h"
#include "app/movements/Prog386.h"
#include "app/movements/item_list.h"
#include "app/movements/receipt_controller.h"
#include "app/reports/document_note.h"
#include "tests/app/movements/note_windows.h"
#include "tests/app/registers/material_fixture.h"

namespace quendor::testing {
namespace purchase_notes_test {

// Suppliers 1 ABC PARAFUSOS, 2 ABRASIVOS SUL, 3 ZETA COMERCIO; materials 1 PARAFUSO (UN, original
// number FAB-77), 2 PORCA (PC), 3 ARRUELA (UN).
//   1: order, ABC, 15/04/2024, "ENTREGAR NA PORTARIA": PORCA 2.5 x 0.5, PARAFUSO 3 x 2.
//   2: receipt, ABC, 10/05/2024, document "NF-123", "CONFERIR LOTE" / "PAGO A VISTA":
//      PARAFUSO 1234.5 x 2, ARRUELA 10 x 0.1.
//   3: receipt, ZETA, 11/05/2024, a document of blanks: PORCA 1 x 0.5.
//   4: order, ABRASIVOS, 20/04/2024: ARRUELA 5 x 0.1.
//   5: order, ABC, 01/05/2024: PORCA 7 x 0.5.
//   6: order, ABC, 02/05/2024, deleted: PORCA 1 x 0.5.
//   7: order, ZETA, 03/05/2024, saved without items.
class PurchaseNotes : public NoteWindows {
protected:
  void SetUp() override {
    NoteWindows::SetUp();
    PrepareFolder();
    for (const char* supplier : {"ABC PARAFUSOS", "ABRASIVOS SUL", "ZETA COMERCIO"})
      Exec(std::string("Insert into T08_FORN (T08_Fornecedor, T08_Desativado) Values ('") + supplier +
           "', False)");
    Exec(MaterialInsert({.Name = "PARAFUSO", .NumOriginal = "'FAB-77'", .EstqAtual = 10, .Custo = 2}));
    Exec(MaterialInsert({.Name = "PORCA", .EstqAtual = 10, .Custo = 0.5, .Unidade = "'PC'"}));
    Exec(MaterialInsert({.Name = "ARRUELA", .EstqAtual = 10, .Custo = 0.1}));

    Save(Order(1, "15/04/2024", "ENTREGAR NA PORTARIA"),
         {{2, "PORCA", 2.5, 0.5, 1.25}, {1, "PARAFUSO", 3, 2, 6}});
    Save(Receipt(1, QDate(2024, 5, 10), "NF-123", "CONFERIR LOTE", "PAGO A VISTA"),
         {{1, "PARAFUSO", 1234.5, 2, 2469}, {3, "ARRUELA", 10, 0.1, 1}});
    Save(Receipt(3, QDate(2024, 5, 11), "   ", "", ""), {{2, "PORCA", 1, 0.5, 0.5}});
    Save(Order(2, "20/04/2024", ""), {{3, "ARRUELA", 5, 0.1, 0.5}});
    Save(Order(1, "01/05/2024", ""), {{2, "PORCA", 7, 0.5, 3.5}});
    TContrT17_ENTR deletion;
    deletion.OBJ_MODEL.T17_NUMENTRADA = Save(Order(1, "02/05/2024", ""), {{2, "PORCA", 1, 0.5, 0.5}});
    EXPECT_TRUE(deletion.Excluir()) << deletion.MSG_MENSAGEM.toStdString();
    Save(Order(3, "03/05/2024", ""), {});
    StartActive();
    // Quantities with three decimals, values with two, whatever the folder's settings say.
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
  }

  static TModelT17_ENTR Order(int supplier, const QString& date, const QString& obs1) {
    TModelT17_ENTR model;
    model.T17_ENTRADA = false;
    model.T17_NUMFORNEC = supplier;
    model.T17_DATAPEDIDO = date;
    model.T17_OBS1 = obs1;
    return model;
  }
  static TModelT17_ENTR Receipt(int supplier, const QDate& date, const QString& nf, const QString& obs1,
                                const QString& obs2) {
    TModelT17_ENTR model;
    model.T17_ENTRADA = true;
    model.T17_NUMFORNEC = supplier;
    model.T17_DATA = date;
    model.T17_NF = nf;
    model.T17_OBS1 = obs1;
    model.T17_OBS2 = obs2;
    return model;
  }
  // Saves a new document with `items` through the controller; gives its number.
  static int Save(const TModelT17_ENTR& header, std::initializer_list<TItemRow> items) {
    platform::TMemTable list;
    CreateItemList(list);
    for (const TItemRow& item : items)
      AppendItem(list, item);
    TContrT17_ENTR controller;
    controller.OBJ_MODEL = header;
    EXPECT_TRUE(controller.Gravar(list, false)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T17_NUMENTRADA;
  }
};

TEST_F(PurchaseNotes, TheOrderPrintsItsItemsUnderTheSupplierWithTotalsAndObservation) {
  WithNote("REL_PedidoCompra", "Form386", [](TForm960& form) {
    EXPECT_EQ(form.windowTitle(), "Emissão do Pedido de Compra");
    EXPECT_EQ(NumberEdit(form, "frNumPedido")->Hint(), "Consulta Pedidos [F3]");
    QApplication::processEvents();
    EXPECT_EQ(form.focusWidget(), NumberEdit(form, "frNumPedido"));
    const TPreviewCapture note = Preview(form, "frNumPedido", "1");
    ASSERT_TRUE(note.Shown);
    EXPECT_EQ(Title(form), "Pedido de Compra 000001");
    // The order's date in place of the printing date; items by name.
    ExpectTextsInOrder(note.Text, {"15/04/2024", "Pedido de Compra 000001", "Fornecedor: ABC PARAFUSOS",
                                   "Nome do Material Número Unid. Quantidade Unitário Total",
                                   "PARAFUSO 1 UN 3,000 2,00 6,00", "PORCA 2 PC 2,500 0,50 1,25",
                                   "Total do Pedido: 5,500 7,25", "ENTREGAR NA PORTARIA"});
    EXPECT_EQ(note.Text.find(QDate::currentDate().toString("dd/MM/yyyy").toStdString()), std::string::npos);
  });
}

TEST_F(PurchaseNotes, TheReceiptNotePrintsOriginalNumbersBothObservationsAndItsDocumentInTheTitle) {
  WithNote("REL3_NotaEntrada", "Form315", [](TForm960& form) {
    EXPECT_EQ(form.windowTitle(), "Emissão da Nota de Entrada");
    EXPECT_EQ(NumberEdit(form, "frNumEntrada")->Hint(), "Consulta Entradas [F3]");
    const TPreviewCapture note = Preview(form, "frNumEntrada", "2");
    ASSERT_TRUE(note.Shown);
    EXPECT_EQ(Title(form), "Nota de Entrada: 000002    Doc. Compra: NF-123");
    ExpectTextsInOrder(
        note.Text, {"10/05/2024", "Nota de Entrada: 000002 Doc. Compra: NF-123", "Fornecedor: ABC PARAFUSOS",
                    "Nome do Material / No. Fabricante Número Unid. Quantidade Unitário Total",
                    // ARRUELA has no original number: its line does not grow.
                    "ARRUELA 3 UN 10,000 0,10 1,00\nPARAFUSO 1 UN 1.234,500 2,00 2.469,00\nFAB-77",
                    "Total da Nota: 1.244,500 2.470,00", "CONFERIR LOTE", "PAGO A VISTA"});
  });
  // A receipt whose document is blanks only has the number alone in its title.
  WithNote("REL3_NotaEntrada", "Form315", [](TForm960& form) {
    const TPreviewCapture blank = Preview(form, "frNumEntrada", "3");
    ASSERT_TRUE(blank.Shown);
    EXPECT_EQ(Title(form), "Nota de Entrada: 000003");
    ExpectTextsInOrder(blank.Text,
                       {"Nota de Entrada: 000003", "Fornecedor: ZETA COMERCIO", "PORCA 2 PC 1,000"});
  });
}

TEST_F(PurchaseNotes, ANumberWithoutADocumentOfTheNotesKindIsRefusedWithItsMessage) {
  struct Case {
    const char* action;
    const char* form;
    const char* field;
    const char* typed;
    QString message;
  };
  const QString orderMissing = "O número do pedido deve ser informado.";
  const QString orderUnknown = "Número do pedido de compra inexistente.";
  const QString receiptMissing = "O número da entrada deve ser informado.";
  const QString receiptUnknown = "Número da entrada inexistente.";
  const Case cases[] = {
      {"REL_PedidoCompra", "Form386", "frNumPedido", "", orderMissing},
      {"REL_PedidoCompra", "Form386", "frNumPedido", "0", orderMissing},
      {"REL_PedidoCompra", "Form386", "frNumPedido", "AB", orderMissing},
      {"REL_PedidoCompra", "Form386", "frNumPedido", "2", orderUnknown}, // a receipt
      {"REL_PedidoCompra", "Form386", "frNumPedido", "6", orderUnknown}, // deleted
      {"REL_PedidoCompra", "Form386", "frNumPedido", "7", orderUnknown}, // no items
      {"REL_PedidoCompra", "Form386", "frNumPedido", "99", orderUnknown},
      {"REL3_NotaEntrada", "Form315", "frNumEntrada", "0", receiptMissing},
      {"REL3_NotaEntrada", "Form315", "frNumEntrada", "X1", receiptMissing},
      {"REL3_NotaEntrada", "Form315", "frNumEntrada", "1", receiptUnknown}, // an order
      {"REL3_NotaEntrada", "Form315", "frNumEntrada", "6", receiptUnknown},
  };
  for (const Case& c : cases)
    ExpectRefused(c.action, c.form, c.field, c.typed, c.message);
}

TEST_F(PurchaseNotes, TheLookUpsListLiveDocumentsOfTheirKindByNameOrDocumentNewestFirst) {
  struct Case {
    bool receipts;
    const char* typed;
    std::vector<std::string> listed; // empty: the message
    QString message;
  };
  const Case cases[] = {
      // ABC's live orders newest first, then ABRASIVOS'; no receipt, no deleted order.
      {false, "ab", {"5", "1", "4"}, ""},
      {false, "ZETA", {"7"}, ""},
      {false, "  ", {}, "É necessário informar o nome do fornecedor."},
      {false, "XYZ", {}, "Nenhuma informação encontrada."},
      {true, "AB", {"2"}, ""},
      {true, "NF-1", {"2"}, ""},
      {true, "ABR", {}, "Nenhuma informação encontrada."}, // ABRASIVOS has orders only
      {true, "", {}, "É necessário informar algo a ser pesquisado."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.receipts ? "receipts " : "orders ") + c.typed);
    std::unique_ptr<TForm945> lookup;
    if (c.receipts)
      lookup = std::make_unique<TForm225>(window.get());
    else
      lookup = std::make_unique<TForm205>(window.get());
    EXPECT_EQ(lookup->windowTitle(),
              c.receipts ? "Consulta Entradas de Materiais" : "Consulta Pedidos de Materiais");
    EXPECT_EQ(lookup->Label11->text(), c.receipts ? "Informe as iniciais do fornecedor ou do Doc. de Compra"
                                                  : "Informe as iniciais do fornecedor");
    EXPECT_EQ(Search(*lookup, c.typed, "T17_NumEntrada", c.message), c.listed);
    if (c.message.isEmpty()) {
      EXPECT_EQ(lookup->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
                c.receipts ? "Entrada" : "Pedido");
    }
  }
}

TEST_F(PurchaseNotes, F3PicksTheDocumentInTheLookUpAndPreviewsIt) {
  WithNote("REL_PedidoCompra", "Form386", [](TForm960& form) {
    const TPreviewCapture note = PickWithLookup(form, "frNumPedido", [](QWidget* modal) {
      auto* lookup = qobject_cast<TForm205*>(modal);
      ASSERT_NE(lookup, nullptr);
      TypeText(lookup->frNome, "ab");
      QTest::mouseClick(lookup->BotaoFiltrar, Qt::LeftButton);
      lookup->MemTable1.Next(); // order 1, the older of ABC's
      QTest::keyClick(lookup->DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(NumberEdit(form, "frNumPedido")->text(), "1");
    ASSERT_TRUE(note.Shown);
    ExpectTextsInOrder(note.Text, {"Pedido de Compra 000001", "PARAFUSO", "PORCA"});
  });
  WithNote("REL3_NotaEntrada", "Form315", [](TForm960& form) {
    const TPreviewCapture note = PickWithLookup(form, "frNumEntrada", [](QWidget* modal) {
      auto* lookup = qobject_cast<TForm225*>(modal);
      ASSERT_NE(lookup, nullptr);
      TypeText(lookup->frNome, "NF-1");
      QTest::mouseClick(lookup->BotaoFiltrar, Qt::LeftButton);
      QTest::mouseClick(lookup->BotaoOK, Qt::LeftButton);
    });
    EXPECT_EQ(NumberEdit(form, "frNumEntrada")->text(), "2");
    ASSERT_TRUE(note.Shown);
    ExpectTextsInOrder(note.Text, {"Nota de Entrada: 000002 Doc. Compra: NF-123", "PARAFUSO"});
  });
  // Closing the look-up with nothing chosen leaves the number as it was and previews nothing.
  WithNote("REL_PedidoCompra", "Form386", [](TForm960& form) {
    NumberEdit(form, "frNumPedido")->setText("4");
    const TPreviewCapture none =
        PickWithLookup(form, "frNumPedido", [](QWidget* modal) { PressEscape(modal); });
    EXPECT_FALSE(none.Shown);
    EXPECT_EQ(NumberEdit(form, "frNumPedido")->text(), "4");
  });
}

TEST_F(PurchaseNotes, ANoteOpenedWithItsNumberPreviewsAtOnceAndOnlyOnce) {
  for (const bool receipt : {false, true}) {
    SCOPED_TRACE(receipt ? "receipt" : "order");
    std::unique_ptr<TForm960> note;
    if (receipt) {
      auto form = std::make_unique<TForm315>(window.get());
      form->frNumEntrada->setText("2");
      note = std::move(form);
    } else {
      auto form = std::make_unique<TForm386>(window.get());
      form->frNumPedido->setText("1");
      note = std::move(form);
    }
    TPreviewCapture first;
    bool stayedOpen = false;
    bool previewedAgain = true;
    // As an entry form does after a save: the note is shown modally with its number filled in.
    TModalScript script({[&](QWidget*) {
      first = CapturePreview([] {});
      // Back on the note after its preview: it stays open and previews nothing by itself again.
      QTest::qWait(300);
      stayedOpen = note->isVisible();
      previewedAgain = QApplication::activeModalWidget() != note.get();
      note->close();
    }});
    note->exec();
    EXPECT_EQ(script.Remaining(), 0u);
    ASSERT_TRUE(first.Shown);
    EXPECT_NE(first.Text.find(receipt ? "Nota de Entrada: 000002" : "Pedido de Compra 000001"),
              std::string::npos);
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(previewedAgain);
  }
}

TEST(NoteNumberText, PadsToSixDigitsAndNeverCuts) {
  struct Case {
    int number;
    QString text;
  };
  for (const Case& c :
       {Case{42, "000042"}, Case{1, "000001"}, Case{999999, "999999"}, Case{1234567, "1234567"}})
    EXPECT_EQ(NoteNumberText(c.number), c.text) << c.number;
}

} // namespace purchase_notes_test
} // namespace quendor::testing
