// The order and receipt alteration tabs driven through the real main window: the list of each kind,
// the chosen document opened on the edit page with its header and items, items removed and added,
// the change saved (the printout opens with the number) and the document, its items and the balances,
// costs and average costs read back: an order's change moves no stock, a receipt's moves the balances
// by the difference; the refusals, the tab's return to the list dropping a change, and a document
// someone else deleted since it was opened.

#include "app/movements/Prog202.h"
#include "app/movements/Prog222.h"
#include "app/movements/document_write.h"
#include "tests/app/movements/note_capture.h"
#include "tests/app/movements/receipt_list_fixture.h"

namespace quendor::testing {
namespace receipt_alteration_test {

const QString kSaved = QString::fromUtf8("Gravação realizada com sucesso.");

class ReceiptAlterationWindows : public ReceiptListFixture {
protected:
  // Order 1 (ACO FORTE), receipt 2 (BETA PECAS, note NF-1), receipt 3 converted from an order
  // (TRANSPORTES DELTA). BETA PECAS is deactivated afterwards.
  void SetUp() override {
    ReceiptListFixture::SetUp();
    Post({.Receipt = false, .Supplier = 1, .Items = {Item(1, 3, 2), Item(2, 1, 1)}, .Obs = "PRIMEIRO"});
    Post({.Receipt = true, .Supplier = 2, .Items = {Item(1, 10, 3)}, .Nf = "NF-1"});
    const int order =
        Post({.Receipt = false, .Supplier = 3, .Items = {Item(3, 4, 0.2)}, .OrderDate = "20/04/2024"});
    TContrT17_ENTR controller;
    controller.OBJ_MODEL.T17_NUMENTRADA = order;
    controller.OBJ_MODEL.T17_DATA = QDate(2024, 5, 2);
    controller.OBJ_MODEL.T17_OBS2 = "Ped. de compra de 20/04/2024";
    EXPECT_TRUE(controller.Converte(false));
    Exec("Update T08_FORN Set T08_Desativado = True Where T08_NumFornec = 2");
    EXPECT_EQ(Stock(), kStockBefore);
  }
  const std::vector<std::string> kStockBefore{"1|20|2,5|2", "2|5|1|1", "3|4|0,1|0"};

  // Opens the tab, lists every document of its kind and opens `number` with Enter in the grid.
  TReceiptAlterationForm* OpenDocument(const QString& action, const QString& formName,
                                       const QString& number) {
    auto* form = OpenTab<TReceiptAlterationForm>(action, formName);
    if (form == nullptr)
      return nullptr;
    SearchBy(form, 1, "");
    ChooseRow(form->DBGrid1, number);
    Press(form->DBGrid1, Qt::Key_Return);
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
    EXPECT_EQ(form->frNumero->text(), number);
    return form;
  }
  // Removes the item row `row` after the question, answered Yes.
  void RemoveItem(TReceiptAlterationForm* form, int row, TBoxLog& log) {
    QTest::mouseClick(form->DBGrid2->viewport(), Qt::LeftButton, Qt::NoModifier,
                      form->DBGrid2->visualRect(form->DBGrid2->model()->index(row, 1)).center());
    Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  }
  void TypeDate(TReceiptAlterationForm* form, const QDate& date) {
    form->frData->Edit()->setFocus();
    form->frData->Clear();
    TypeText(form->frData->Edit(), date.toString("ddMMyyyy"));
    Press(form->frData->Edit(), Qt::Key_Tab);
  }
  std::vector<std::string> ItemsOf(int number) {
    return Rows(
        "Select T18_NumMaterial, T18_Qtd, T18_Valor, T18_Total From T18_ENT2 Where T18_NumEntrada = " +
        std::to_string(number) + " Order By T18_NumMaterial");
  }
  // The success box, then the printout `formName` with its number field `numberField` read.
  static TSteps SavedThenNote(TBoxLog& log, const QString& formName, const char* numberField,
                              QString& number) {
    return {Box(log), NoteWindow(formName, [numberField, &number](QWidget* note) {
              number = note->findChild<QLineEdit*>(numberField)->text();
              const TPreviewCapture capture = CapturePreview([] {});
              EXPECT_TRUE(capture.Shown);
              note->close();
            })};
  }
};

TEST_F(ReceiptAlterationWindows, AnOrderIsChangedWithItsItemsAndMovesNoStock) {
  auto* form = OpenTab<TReceiptAlterationForm>("PED_Pedido_Alt", "Form202");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(), QString::fromUtf8("Alteração de Pedidos"));
  EXPECT_EQ(form->Label1->text(), "Filtro: Informe o nome do fornecedor");
  SearchBy(form, 1, "");
  EXPECT_EQ(Titles(form->DBGrid1), (QStringList{"No. Pedido", "Data", "Fornecedor", "Observações"}));
  EXPECT_EQ(Column(form->DBGrid1, 0), QStringList{"1"});
  SearchBy(form, 0, "3"); // a receipt now
  EXPECT_TRUE(form->DBGrid1->isHidden());
  EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Filtro: Informe o número do pedido"));
  form = OpenDocument("PED_Pedido_Alt", "Form202", "1");
  ASSERT_NE(form, nullptr);

  // The header and items as stored; no note number, no balance.
  EXPECT_EQ(form->frNF, nullptr);
  EXPECT_FALSE(form->frSaldo->isVisibleTo(form));
  EXPECT_EQ(form->frObs->text(), "PRIMEIRO");
  EXPECT_EQ(form->frData->Date(), QDate(2024, 4, 15));
  EXPECT_EQ(form->frNumFornec->Text(), "ACO FORTE");
  EXPECT_EQ(Column(form->DBGrid2, 1), (QStringList{"PARAFUSO", "PORCA"}));
  EXPECT_EQ(form->DBGrid2->TotalText("MEM_TOTAL"), "7,00");
  EXPECT_EQ(QApplication::focusWidget(), form->frData->Edit());

  TBoxLog log;
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "1", "1", {Box(log)});
  RemoveItem(form, 1, log);
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "3", "0", {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frQtd);
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "3", "5");
  EXPECT_EQ(Column(form->DBGrid2, 1), (QStringList{"PARAFUSO", "ARRUELA"}));
  TypeDate(form, QDate(2024, 4, 16));
  Choose(form->frNumFornec, "BETA PECAS"); // deactivated, still offered
  QString number;
  Click(form->BotaoOK, SavedThenNote(log, "Form386", "frNumPedido", number));
  EXPECT_EQ(number, "1");
  EXPECT_EQ(log.Texts, (std::vector<QString>{"Este item já foi adicionado a esta pedido.",
                                             "Confirma a exclusão do item neste pedido ?",
                                             "A quantidade informada não é válida.", kSaved}));
  // Back on the list, searched again, with the order current.
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(Column(form->DBGrid1, 2), QStringList{"BETA PECAS"});
  EXPECT_EQ(Documents().front(), "1|False||16/04/2024||PRIMEIRO||");
  EXPECT_EQ(ItemsOf(1), (std::vector<std::string>{"1|3|2|6", "3|5|0,1|0,5"}));
  EXPECT_EQ(Stock(), kStockBefore);
}

TEST_F(ReceiptAlterationWindows, AReceiptsChangeMovesTheBalancesByTheDifferenceAndLeavesTheCosts) {
  TReceiptAlterationForm* form = OpenDocument("ENT_Entrada_Alt", "Form222", "2");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(), QString::fromUtf8("Alteração de Entradas"));
  EXPECT_EQ(Titles(form->DBGrid1), (QStringList{"No. Entrada", "Data", "Fornecedor", "Observações"}));
  EXPECT_EQ(form->frNF->text(), "NF-1");
  EXPECT_EQ(form->frData->Date(), QDate(2024, 5, 10));
  EXPECT_EQ(form->frNumFornec->Text(), "BETA PECAS");
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList{"PARAFUSO"});

  // An empty list is refused and the stored receipt stays as it was.
  TBoxLog log;
  RemoveItem(form, 0, log);
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frNumMaterial);
  EXPECT_EQ(ItemsOf(2), std::vector<std::string>{"1|10|3|30"});

  // PARAFUSO from 10 to 4 (at its cost, proposed): the balance drops by 6, the cost stays.
  TypeAndLeave(form->frNumMaterial, "1");
  EXPECT_EQ(form->frSaldo->Value(), 20);
  Type(form->frQtd, "4");
  Click(form->BotaoAdicionaMaterial);
  // The inputs are ready for the next item: the balance goes back to 0 with the rest.
  EXPECT_EQ(form->frSaldo->Value(), 0);
  EXPECT_EQ(form->frSaldo->text(), "0");
  QString number;
  Click(form->BotaoOK, SavedThenNote(log, "Form315", "frNumEntrada", number));
  EXPECT_EQ(number, "2");
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{"Confirma a exclusão do item nesta entrada ?",
                                  QString::fromUtf8("É necessário incluir pelos menos um à nota de entrada."),
                                  kSaved}));
  EXPECT_EQ(ItemsOf(2), std::vector<std::string>{"1|4|2,5|10"});
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|14|2,5|2", "2|5|1|1", "3|4|0,1|0"}));
  EXPECT_EQ(Column(form->DBGrid1, 0), (QStringList{"2", "3"}));
}

TEST_F(ReceiptAlterationWindows, AChangedConvertedReceiptLosesItsOrderAndTheNoteOfAnotherIsRefused) {
  TReceiptAlterationForm* form = OpenDocument("ENT_Entrada_Alt", "Form222", "3");
  ASSERT_NE(form, nullptr);
  // The note of the supplier's other receipt is refused, with the focus on the note number.
  TBoxLog log;
  Choose(form->frNumFornec, "BETA PECAS");
  TypeAndLeave(form->frNF, "nf-1");
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(log.Texts.back(), "A nota de saída informada já foi cadastrada para este fornecedor.");
  EXPECT_EQ(QApplication::focusWidget(), form->frNF);
  Type(form->frNF, "nf-2");
  QString number;
  Click(form->BotaoOK, SavedThenNote(log, "Form315", "frNumEntrada", number));
  // Every header column rewritten: the order date and second observation are gone, so the undo of
  // its conversion no longer offers it; the stock is as it was.
  EXPECT_EQ(Documents()[2], "3|True|02/05/2024||NF-2|||");
  EXPECT_EQ(Stock(), kStockBefore);
  auto* undo = OpenTab<TListFormTemplate>("PED_Pedido_Desf", "Form217");
  ASSERT_NE(undo, nullptr);
  SearchBy(undo, 1, "");
  EXPECT_TRUE(undo->DBGrid1->isHidden());
}

TEST_F(ReceiptAlterationWindows, TheTabComingBackDropsTheChangeAndADeletedReceiptIsNotWritten) {
  TReceiptAlterationForm* form = OpenDocument("ENT_Entrada_Alt", "Form222", "2");
  ASSERT_NE(form, nullptr);
  TBoxLog log;
  RemoveItem(form, 0, log);
  // Another tab, then this one again: back on the list, the change dropped.
  window->Action("ENT_Entrada_Exc")->trigger();
  window->Action("ENT_Entrada_Alt")->trigger();
  ASSERT_EQ(ActiveForm<TReceiptAlterationForm>(), form);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_TRUE(form->TabSheet2->isHidden() || form->PageControl1->indexOf(form->TabSheet2) < 0 ||
              !form->PageControl1->isTabVisible(form->PageControl1->indexOf(form->TabSheet2)));
  EXPECT_EQ(ItemsOf(2), std::vector<std::string>{"1|10|3|30"});

  // Opened again; another workstation deletes it; OK is refused and nothing is written.
  ChooseRow(form->DBGrid1, "2");
  Click(form->BotaoAltera);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList{"PARAFUSO"});
  TContrT17_ENTR elsewhere;
  elsewhere.OBJ_MODEL.T17_NUMENTRADA = 2;
  elsewhere.OBJ_MODEL.T17_ENTRADA = true;
  ASSERT_TRUE(elsewhere.Excluir());
  const std::vector<std::string> deleted{"1|10|2,5|2", "2|5|1|1", "3|4|0,1|0"};
  ASSERT_EQ(Stock(), deleted);
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "2", "3");
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(log.Texts.back(), kDocumentoAlterado);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(Column(form->DBGrid2, 1), (QStringList{"PARAFUSO", "PORCA"}));
  EXPECT_EQ(ItemsOf(2), std::vector<std::string>{"1|10|3|30"});
  EXPECT_EQ(Stock(), deleted);
}

} // namespace receipt_alteration_test
} // namespace quendor::testing
