// The tabs that convert an order into a receipt and undo the conversion, driven through the real main
// window: the lists and the chosen document's items, the conversion dialog and its data, the receipt's
// note, and the balances and costs read back after a conversion and after its undo; the refusals, and
// a document someone else converted, undid or changed since the search.

#include "app/movements/Prog215.h"
#include "app/movements/Prog216.h"
#include "app/movements/Prog217.h"
#include "app/movements/document_write.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/text_edit.h"
#include "tests/app/movements/note_capture.h"
#include "tests/app/movements/receipt_list_fixture.h"
#include "tests/support/test_scale.h"

namespace quendor::testing {
namespace order_conversion_test {

const QString kConfirmConversion = QString::fromUtf8("Confirma a conversão do pedido ?");
const QString kConfirmUndo = QString::fromUtf8("Confirma desfazer a conversão do pedido ?");
const QString kConverted = QString::fromUtf8("Conversão realizada com sucesso.");
const QString kUndone = QString::fromUtf8("Conversão desfeita com sucesso.");

class OrderConversionWindows : public ReceiptListFixture {
protected:
  // Order 1 (ACO FORTE, three items), order 2 (BETA PECAS), receipt 3 (TRANSPORTES DELTA, entered as a
  // receipt).
  void SetUp() override {
    ReceiptListFixture::SetUp();
    Post({.Receipt = false,
          .Supplier = 1,
          .Items = {Item(1, 3, 4), Item(2, 2, 1.5), Item(3, 10, 0.3)},
          .Obs = "URGENTE"});
    Post({.Receipt = false, .Supplier = 2, .Items = {Item(2, 1, 1)}, .OrderDate = "20/04/2024"});
    Post({.Receipt = true, .Supplier = 3, .Items = {Item(3, 1, 0.2)}});
    EXPECT_EQ(Stock(), kStockBefore);
  }
  const std::vector<std::string> kStockBefore{"1|10|2,5|2", "2|5|1|1", "3|1|0,1|0"};

  TForm215* OpenConversion() {
    auto* form = OpenTab<TForm215>("PED_Pedido_Conv", "Form215");
    if (form != nullptr)
      SearchBy(form, 1, "");
    return form;
  }
  TForm217* OpenUndo() {
    auto* form = OpenTab<TForm217>("PED_Pedido_Desf", "Form217");
    if (form != nullptr)
      SearchBy(form, 1, "");
    return form;
  }
  // The dialog's step: `fill` sets its fields, then `button` closes it.
  static TModalScript::TStep Dialog(std::function<void(TForm216*)> fill, const char* button = "BotaoOK") {
    return Window("Form216", [fill, button](QWidget* modal) {
      auto* dialog = qobject_cast<TForm216*>(modal);
      ASSERT_NE(dialog, nullptr);
      fill(dialog);
      QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
    });
  }
  // The receipt note opened after a conversion: its number field into `number`, its preview's text
  // into `text`.
  static TModalScript::TStep Note(QString& number, std::string& text) {
    return NoteWindow("Form315", [&number, &text](QWidget* note) {
      number = note->findChild<QLineEdit*>("frNumEntrada")->text();
      const TPreviewCapture capture = CapturePreview([] {});
      EXPECT_TRUE(capture.Shown);
      text = capture.Text;
      note->close();
    });
  }
};

TEST_F(OrderConversionWindows, AConvertedOrderPostsItsItemsAndCostsAndItsUndoTakesThemBack) {
  TForm215* form = OpenConversion();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(), "Converte Pedido em Entrada");
  EXPECT_EQ(form->BotaoExclui->toolTip(), "Converte o pedido selecionado em entrada de materiais");
  EXPECT_EQ(Titles(form->DBGrid1), (QStringList{"No. Pedido", "Data", "Fornecedor", "Observações"}));
  // Live orders only, by supplier; the current one's items beneath, by name, with their total.
  EXPECT_EQ(Column(form->DBGrid1, 0), (QStringList{"1", "2"}));
  EXPECT_EQ(Column(form->DBGrid1, 1), (QStringList{"15/04/2024", "20/04/2024"}));
  ASSERT_TRUE(form->DBGrid2->isVisibleTo(form));
  EXPECT_EQ(Titles(form->DBGrid2),
            (QStringList{"No.Item", "Itens que compõem este pedido", "Qtd.", "Val.Unit.", "Total"}));
  EXPECT_EQ(Column(form->DBGrid2, 1), (QStringList{"ARRUELA", "PARAFUSO", "PORCA"}));
  EXPECT_EQ(Column(form->DBGrid2, 2), (QStringList{"10,000", "3,000", "2,000"}));
  EXPECT_EQ(Column(form->DBGrid2, 3), (QStringList{"0,30", "4,00", "1,50"}));
  EXPECT_EQ(form->DBGrid2->TotalText("T18_Total"), "18,00");
  ChooseRow(form->DBGrid1, "2");
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList{"PORCA"});
  ChooseRow(form->DBGrid1, "1");
  EXPECT_EQ(Column(form->DBGrid2, 1).size(), 3);

  // The dialog proposes the order's observation and date; its date left empty becomes today, and the
  // ticked box makes the unit values the costs.
  TIconLog log;
  QString noteNumber;
  std::string note;
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), Dialog([](TForm216* dialog) {
                              EXPECT_EQ(dialog->windowTitle(), "Converte Pedido de Compra");
                              EXPECT_EQ(dialog->focusWidget(), dialog->frNumNota);
                              EXPECT_EQ(dialog->frObs1->text(), "URGENTE");
                              EXPECT_EQ(dialog->frObs2->text(), "Ped. de compra de 15/04/2024");
                              EXPECT_EQ(dialog->frData->Date(), QDate::currentDate());
                              EXPECT_FALSE(dialog->CheckBox1->isChecked());
                              TypeText(dialog->frNumNota, "nf-9");
                              dialog->frData->Clear();
                              QTest::mouseClick(dialog->CheckBox1, Qt::LeftButton, Qt::NoModifier,
                                                QPoint(6, dialog->CheckBox1->height() / 2));
                            }),
                            IconBox(log), Note(noteNumber, note)});
  EXPECT_EQ(log.Texts, (std::vector<QString>{kConfirmConversion, kConverted}));
  EXPECT_EQ(log.Icons.back(), QMessageBox::Information);
  EXPECT_EQ(noteNumber, "1");
  ExpectTextsInOrder(note, {"Nota de Entrada: 000001 Doc. Compra: NF-9", "Fornecedor: ACO FORTE", "ARRUELA",
                            "PARAFUSO", "PORCA"});
  const std::string today = QDate::currentDate().toString("dd/MM/yyyy").toStdString();
  EXPECT_EQ(Documents().front(),
            "1|True|" + today + "|15/04/2024|NF-9|URGENTE|Ped. de compra de 15/04/2024|");
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|13|4|2", "2|7|1,5|1", "3|11|0,3|0"}));
  // The converted order left the list.
  EXPECT_EQ(Column(form->DBGrid1, 0), QStringList{"2"});
  // The list's window gets its focus back when it is active again, after the note's window closed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->frFiltro; },
                              qorvan::test::HangGuardMs()))
      << QApplication::focusWidget();

  // The undo tab lists the receipts that came from orders only, and takes the items back out; the
  // costs stay. Its success is shown as an error.
  TForm217* undo = OpenUndo();
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(),
            QString::fromUtf8("Desfaz Conversão do Pedido"));
  EXPECT_EQ(undo->BotaoExclui->toolTip(),
            QString::fromUtf8("Desfaz conversão em entrada do pedido selecionado."));
  EXPECT_EQ(Column(undo->DBGrid1, 0), QStringList{"1"});
  EXPECT_EQ(Column(undo->DBGrid2, 1), (QStringList{"ARRUELA", "PARAFUSO", "PORCA"}));
  TIconLog undoLog;
  Click(undo->BotaoExclui, {IconBox(undoLog, QMessageBox::Yes), IconBox(undoLog)});
  EXPECT_EQ(undoLog.Texts, (std::vector<QString>{kConfirmUndo, kUndone}));
  EXPECT_EQ(undoLog.Icons.back(), QMessageBox::Critical);
  EXPECT_TRUE(undo->DBGrid1->isHidden());
  EXPECT_TRUE(undo->DBGrid2->isHidden());
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|10|4|2", "2|5|1,5|1", "3|1|0,3|0"}));
  EXPECT_EQ(Documents().front(),
            "1|False|" + today + "|15/04/2024|NF-9|URGENTE|Ped. de compra de 15/04/2024|");

  // Back on the conversion tab, its list is searched again and offers the order once more.
  window->Action("PED_Pedido_Conv")->trigger();
  ASSERT_EQ(ActiveForm<TForm215>(), form);
  EXPECT_EQ(Column(form->DBGrid1, 0), (QStringList{"1", "2"}));
}

TEST_F(OrderConversionWindows, NoOrTheDialogsCloseConvertNothingAndATypedDateIsTheReceiptsDate) {
  TForm215* form = OpenConversion();
  ASSERT_NE(form, nullptr);
  TIconLog log;
  // A double click asks as the button does; No gives the grid the focus.
  ChooseRow(form->DBGrid1, "2");
  Through({IconBox(log, QMessageBox::No)}, [&] {
    QTest::mouseDClick(form->DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier,
                       form->DBGrid1->visualRect(form->DBGrid1->model()->index(1, 0)).center());
  });
  EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);
  // Del asks too; the dialog's close button (and Esc) convert nothing and show no message.
  Press(form->DBGrid1, Qt::Key_Delete,
        {IconBox(log, QMessageBox::Yes),
         Dialog([](TForm216* dialog) { TypeText(dialog->frNumNota, "X"); }, "BotaoFechar")});
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), Window("Form216", [](QWidget* dialog) {
                              QTest::keyClick(dialog, Qt::Key_Escape);
                            })});
  EXPECT_EQ(log.Texts, (std::vector<QString>{kConfirmConversion, kConfirmConversion, kConfirmConversion}));
  EXPECT_EQ(Stock(), kStockBefore);
  EXPECT_EQ(Rows("Select Count(*) From T17_ENT1 Where T17_Entrada = True").front(), "1");
  EXPECT_EQ(Column(form->DBGrid1, 0), (QStringList{"1", "2"}));

  // A typed date, the box unticked: the balance moves and the cost stays.
  ChooseRow(form->DBGrid1, "2");
  QString noteNumber;
  std::string note;
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), Dialog([](TForm216* dialog) {
                              dialog->frData->Clear();
                              TypeText(dialog->frData->Edit(), "01062024");
                              dialog->frObs1->clear();
                              TypeText(dialog->frObs1, "chegou");
                            }),
                            IconBox(log), Note(noteNumber, note)});
  EXPECT_EQ(noteNumber, "2");
  EXPECT_EQ(Documents()[1], "2|True|01/06/2024|20/04/2024||chegou|Ped. de compra de 20/04/2024|");
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|10|2,5|2", "2|6|1|1", "3|1|0,1|0"}));
}

TEST_F(OrderConversionWindows, ADocumentChangedByAnotherUserSinceTheSearchIsRefusedWithNothingPosted) {
  // Another workstation converts order 1 after the search: this tab's conversion is refused.
  TForm215* form = OpenConversion();
  ASSERT_NE(form, nullptr);
  ChooseRow(form->DBGrid1, "1");
  TContrT17_ENTR elsewhere;
  elsewhere.OBJ_MODEL.T17_NUMENTRADA = 1;
  elsewhere.OBJ_MODEL.T17_DATA = QDate(2024, 6, 2);
  ASSERT_TRUE(elsewhere.Converte(false));
  const std::vector<std::string> converted{"1|13|2,5|2", "2|7|1|1", "3|11|0,1|0"};
  ASSERT_EQ(Stock(), converted);
  TIconLog log;
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), Dialog([](TForm216*) {}), IconBox(log)});
  EXPECT_EQ(log.Texts, (std::vector<QString>{kConfirmConversion, kDocumentoAlterado}));
  EXPECT_EQ(log.Icons.back(), QMessageBox::Critical);
  EXPECT_EQ(Stock(), converted);
  EXPECT_EQ(Documents().front(), "1|True|02/06/2024|15/04/2024||||");

  // The undo tab lists it; meanwhile the receipt is changed elsewhere, which clears its order date:
  // the undo is refused and nothing moves.
  TForm217* undo = OpenUndo();
  ASSERT_NE(undo, nullptr);
  ASSERT_EQ(Column(undo->DBGrid1, 0), QStringList{"1"});
  TContrT17_ENTR change;
  change.OBJ_MODEL.T17_NUMENTRADA = 1;
  change.OBJ_MODEL.T17_NUMFORNEC = 1;
  change.OBJ_MODEL.T17_ENTRADA = true;
  change.OBJ_MODEL.T17_DATA = QDate(2024, 6, 2);
  platform::TMemTable items;
  CreateItemList(items);
  AppendItem(items, Item(1, 3, 4));
  ASSERT_TRUE(change.Gravar(items, false)) << change.MSG_MENSAGEM.toStdString();
  const std::vector<std::string> changed{"1|13|2,5|2", "2|5|1|1", "3|1|0,1|0"};
  ASSERT_EQ(Stock(), changed);
  TIconLog undoLog;
  Click(undo->BotaoExclui, {IconBox(undoLog, QMessageBox::Yes), IconBox(undoLog)});
  EXPECT_EQ(undoLog.Texts, (std::vector<QString>{kConfirmUndo, kDocumentoAlterado}));
  EXPECT_EQ(Stock(), changed);
  EXPECT_EQ(Rows("Select T17_Entrada From T17_ENT1 Where T17_NumEntrada = 1").front(), "True");
  // Searched again, it is no longer offered.
  SearchBy(undo, 1, "");
  EXPECT_TRUE(undo->DBGrid1->isHidden());
}

TEST_F(OrderConversionWindows, AnOrderIsConvertedOnlyWithTheItemsTheTabShows) {
  TForm215* form = OpenConversion();
  ASSERT_NE(form, nullptr);
  struct Case {
    const char* what;
    std::function<void()> act; // after the order's items are on screen
  };
  const Case cases[] = {
      {"a list cut short at its limit",
       [&] {
         form->MaxItems = 2;
         ChooseRow(form->DBGrid1, "2");
         ChooseRow(form->DBGrid1, "1");
         EXPECT_TRUE(form->ItemsCutShort());
         EXPECT_EQ(Column(form->DBGrid2, 1), (QStringList{"ARRUELA", "PARAFUSO"}));
         form->MaxItems = TDocumentConversionList::kItemRowLimit;
       }},
      {"the order changed by another user",
       [&] {
         ChooseRow(form->DBGrid1, "2");
         ChooseRow(form->DBGrid1, "1");
         EXPECT_FALSE(form->ItemsCutShort());
         TContrT17_ENTR change;
         change.OBJ_MODEL.T17_NUMENTRADA = 1;
         change.OBJ_MODEL.T17_NUMFORNEC = 1;
         change.OBJ_MODEL.T17_DATAPEDIDO = "15/04/2024";
         platform::TMemTable items;
         CreateItemList(items);
         AppendItem(items, Item(1, 1, 4));
         ASSERT_TRUE(change.Gravar(items, false)) << change.MSG_MENSAGEM.toStdString();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    TIconLog log;
    Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), Dialog([](TForm216*) {}), IconBox(log)});
    EXPECT_EQ(log.Texts, (std::vector<QString>{kConfirmConversion, kDocumentoAlterado}));
    EXPECT_EQ(Stock(), kStockBefore);
    EXPECT_EQ(Rows("Select T17_Entrada From T17_ENT1 Where T17_NumEntrada = 1").front(), "False");
  }
}

} // namespace order_conversion_test
} // namespace quendor::testing
