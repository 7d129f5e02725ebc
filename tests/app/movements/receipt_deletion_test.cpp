// The order and receipt deletion tabs driven through the real main window: the lists of each kind by
// supplier or number, the confirmed deletion of the chosen document, and the balances, costs and
// average costs read back: a deleted order moves no stock, a deleted receipt takes its items back out
// (a balance may go negative); a document someone else deleted or converted meanwhile is refused.

#include "app/movements/Prog204.h"
#include "app/movements/Prog224.h"
#include "app/movements/document_write.h"
#include "tests/app/movements/receipt_list_fixture.h"

namespace quendor::testing {
namespace receipt_deletion_test {

const QString kDeleted = QString::fromUtf8("Exclusão realizada com sucesso.");
const QString kConfirm = QString::fromUtf8("Confirma a exclusão ?");

class ReceiptDeletionWindows : public ReceiptListFixture {
protected:
  // Order 1 (ACO FORTE), receipt 2 (BETA PECAS), order 3 and receipt 4 (TRANSPORTES DELTA), receipt 5
  // (ACO FORTE, deleted).
  void SetUp() override {
    ReceiptListFixture::SetUp();
    Post({.Receipt = false, .Supplier = 1, .Items = {Item(1, 3, 2)}, .Obs = "PRIMEIRO"});
    Post({.Receipt = true, .Supplier = 2, .Items = {Item(1, 4, 3), Item(2, 2, 1)}, .Obs = "SEGUNDO"});
    Post({.Receipt = false, .Supplier = 3, .Items = {Item(2, 1, 1)}});
    Post({.Receipt = true, .Supplier = 3, .Items = {Item(3, 5, 0.2)}, .Date = QDate(2024, 6, 1)});
    const int deleted = Post({.Receipt = true, .Supplier = 1, .Items = {Item(3, 1, 0.2)}});
    TContrT17_ENTR controller;
    controller.OBJ_MODEL.T17_NUMENTRADA = deleted;
    controller.OBJ_MODEL.T17_ENTRADA = true;
    EXPECT_TRUE(controller.Excluir());
    EXPECT_EQ(Stock(), (std::vector<std::string>{"1|14|2,5|2", "2|7|1|1", "3|5|0,1|0"}));
  }
};

TEST_F(ReceiptDeletionWindows, EachTabListsItsKindAndDeletesTheChosenDocumentWithItsStock) {
  struct Case {
    const char* action;
    const char* form;
    const char* caption;
    QString startPrompt;
    QString numberPrompt;
    QStringList titles;
    QStringList all;   // numbers listed for an empty supplier filter, by supplier
    QStringList dates; // their dates
    QString other;     // a live document of the other kind: not found by number
    QString chosen;    // deleted by the button
    std::vector<std::string> stockAfter;
    std::vector<std::string> liveAfter; // the live documents afterwards
  };
  const Case cases[] = {
      {"PED_Pedido_Exc", "Form204", "Exclusão de Pedidos", "Filtro: Informe o nome do fornecedor",
       "Filtro: Informe o número do pedido", QStringList{"No. Pedido", "Data", "Fornecedor", "Observações"},
       QStringList{"1", "3"}, QStringList{"15/04/2024", "15/04/2024"}, "2", "1",
       std::vector<std::string>{"1|14|2,5|2", "2|7|1|1", "3|5|0,1|0"},
       std::vector<std::string>{"2", "3", "4"}},
      {"ENT_Entrada_Exc", "Form224", "Exclusão de Entradas", "Filtro: Filtro: Informe o nome do fornecedor",
       "Filtro: Informe o número da entrada", QStringList{"No. Entrada", "Data", "Fornecedor", "Observações"},
       QStringList{"2", "4"}, QStringList{"10/05/2024", "01/06/2024"}, "1", "2",
       std::vector<std::string>{"1|10|2,5|2", "2|5|1|1", "3|5|0,1|0"}, std::vector<std::string>{"3", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    auto* form = OpenTab<TReceiptExclusionForm>(c.action, c.form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(), QString::fromUtf8(c.caption));
    EXPECT_EQ(form->Label1->text(), c.startPrompt);
    EXPECT_EQ(form->Search.RadioGroup1->ItemIndex(), 1);

    SearchBy(form, 1, "");
    EXPECT_EQ(Titles(form->DBGrid1), c.titles);
    EXPECT_EQ(Column(form->DBGrid1, 0), c.all);
    EXPECT_EQ(Column(form->DBGrid1, 1), c.dates);
    SearchBy(form, 1, "trans");
    EXPECT_EQ(Column(form->DBGrid1, 2), QStringList{"TRANSPORTES DELTA"});

    // By number: the prompt follows the key; a text that is no number, or a document of the other
    // kind, finds nothing.
    SearchBy(form, 0, "abc");
    EXPECT_EQ(form->Label1->text(), c.numberPrompt);
    EXPECT_TRUE(form->DBGrid1->isHidden());
    EXPECT_EQ(form->frAviso->text(), TListFormTemplate::kNoRowsNotice);
    SearchBy(form, 0, c.other);
    EXPECT_TRUE(form->DBGrid1->isHidden());
    SearchBy(form, 0, c.chosen);
    ASSERT_EQ(Column(form->DBGrid1, 0), QStringList{c.chosen});

    // Del asks; No keeps it and gives the grid the focus; the button's Yes deletes it, and the list
    // searched again no longer has it.
    TIconLog log;
    Press(form->DBGrid1, Qt::Key_Delete, {IconBox(log, QMessageBox::No)});
    EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);
    Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), IconBox(log)});
    EXPECT_EQ(log.Texts, (std::vector<QString>{kConfirm, kConfirm, kDeleted}));
    EXPECT_EQ(log.Icons, (std::vector<QMessageBox::Icon>{QMessageBox::Question, QMessageBox::Question,
                                                         QMessageBox::Information}));
    EXPECT_TRUE(form->DBGrid1->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), form->frFiltro);
    EXPECT_EQ(Rows("Select T17_NumEntrada From T17_ENT1 Where T17_Exclusao is Null Order By T17_NumEntrada"),
              c.liveAfter);
    EXPECT_EQ(Stock(), c.stockAfter);
    // The items stay with the deleted document.
    EXPECT_EQ(Rows("Select Count(*) From T18_ENT2 Where T18_NumEntrada = " + c.chosen.toStdString()).front(),
              c.chosen == "1" ? "1" : "2");
  }
}

TEST_F(ReceiptDeletionWindows, TheLastRowIsDeletedByADoubleClickAndABalanceMayGoNegative) {
  Exec("Update T04_MATE Set T04_EstqAtual = 2 Where T04_NumMaterial = 3");
  auto* form = OpenTab<TReceiptExclusionForm>("ENT_Entrada_Exc", "Form224");
  ASSERT_NE(form, nullptr);
  SearchBy(form, 1, "");
  ASSERT_EQ(Column(form->DBGrid1, 0), (QStringList{"2", "4"}));
  ChooseRow(form->DBGrid1, "4");
  TIconLog log;
  Through({IconBox(log, QMessageBox::Yes), IconBox(log)}, [&] {
    const QRect row = form->DBGrid1->visualRect(form->DBGrid1->model()->index(1, 0));
    QTest::mouseDClick(form->DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
  });
  EXPECT_EQ(log.Texts, (std::vector<QString>{kConfirm, kDeleted}));
  EXPECT_EQ(Column(form->DBGrid1, 0), QStringList{"2"});
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|14|2,5|2", "2|7|1|1", "3|-3|0,1|0"}));
}

TEST_F(ReceiptDeletionWindows, ADocumentChangedByAnotherUserSinceTheSearchIsNotDeleted) {
  struct Case {
    const char* action;
    const char* form;
    QString number;
    std::function<void()> elsewhere; // what another workstation does after the search
    std::vector<std::string> stock;  // after that, and after the refusal
  };
  const Case cases[] = {
      {"ENT_Entrada_Exc",
       "Form224",
       "2",
       [] {
         TContrT17_ENTR controller;
         controller.OBJ_MODEL.T17_NUMENTRADA = 2;
         controller.OBJ_MODEL.T17_ENTRADA = true;
         ASSERT_TRUE(controller.Excluir());
       },
       {"1|10|2,5|2", "2|5|1|1", "3|5|0,1|0"}},
      {"PED_Pedido_Exc",
       "Form204",
       "3",
       [] {
         TContrT17_ENTR controller;
         controller.OBJ_MODEL.T17_NUMENTRADA = 3;
         controller.OBJ_MODEL.T17_DATA = QDate(2024, 6, 2);
         ASSERT_TRUE(controller.Converte(false));
       },
       {"1|10|2,5|2", "2|6|1|1", "3|5|0,1|0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    auto* form = OpenTab<TReceiptExclusionForm>(c.action, c.form);
    ASSERT_NE(form, nullptr);
    SearchBy(form, 0, c.number);
    ASSERT_EQ(Column(form->DBGrid1, 0), QStringList{c.number});
    c.elsewhere();
    const std::vector<std::string> documents = Documents();
    TIconLog log;
    Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), IconBox(log)});
    EXPECT_EQ(log.Texts, (std::vector<QString>{kConfirm, kDocumentoAlterado}));
    EXPECT_EQ(log.Icons.back(), QMessageBox::Information);
    // Nothing written: the list is as it was, and so are the documents and the stock.
    EXPECT_EQ(Column(form->DBGrid1, 0), QStringList{c.number});
    EXPECT_EQ(Documents(), documents);
    EXPECT_EQ(Stock(), c.stock);
  }
}

} // namespace receipt_deletion_test
} // namespace quendor::testing
