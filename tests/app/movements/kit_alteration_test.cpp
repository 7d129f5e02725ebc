// The kit issue and kit requisition alteration tabs driven through the real main window: documents
// stored through the controller are found, opened with their kit list rebuilt from the stored rows,
// changed (kits removed and added) and saved; the rows and balances are read back. Also the refusals:
// a document changed by another user underneath an open change, and one too long for the edit page.

#include "app/movements/Prog258.h"
#include "app/movements/Prog292.h"
#include "app/movements/document_write.h"
#include "tests/app/movements/kit_window_fixture.h"

namespace quendor::testing {
namespace kit_alteration_test {

std::vector<TItemRow> Join(std::vector<TItemRow> first, const std::vector<TItemRow>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class KitAlteration : public KitWindowFixture {
protected:
  static bool Editing(const TAlterationFormBase* form) {
    return form->PageControl1->currentWidget() == form->TabSheet2 &&
           form->PageControl1->isTabVisible(form->PageControl1->indexOf(form->TabSheet2));
  }
  static QStringList Listed(const TListFormTemplate* form) {
    return form->DBGrid1->isHidden() ? QStringList() : Column(form->DBGrid1, 0);
  }
};

TEST_F(KitAlteration, AKitIssueIsListedOnceOpenedWithOneLinePerKitAndChangedWithItsBalances) {
  // 1: kit 1 added twice alike and kit 2; 2: single items only; 3: a requisition with a kit.
  PostDocument(true, 1, Join(Join(KitItems(1, 1), KitItems(1, 1)), KitItems(2, 1)));
  PostDocument(true, 1, {{.NumMaterial = 3, .Qtd = 1, .Valor = 1}});
  PostDocument(false, 1, KitItems(1, 1));
  ASSERT_EQ(Balances(), (std::vector<std::string>{"6", "3", "13", "3", "-1"}));
  // A stored row keeps its value: a later cost does not reach it.
  Exec("Update T04_MATE Set T04_Custo = 99 Where T04_NumMaterial = 4");
  StartActive();
  auto* form = OpenTab<TForm292>("SAI_SaidaPorKit_Alt", "Form292");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(),
            QString::fromUtf8("Alteração de Saídas - Por Kit"));
  SearchBy(form, 1, "");
  EXPECT_EQ(Listed(form), QStringList{"1"});
  SearchBy(form, 0, "2");
  EXPECT_EQ(Listed(form), QStringList{});
  SearchBy(form, 0, "1");
  Press(form->DBGrid1, Qt::Key_Return);
  ASSERT_TRUE(Editing(form));
  EXPECT_EQ(form->frNumero->text(), "1");
  EXPECT_EQ(form->frNumCC->Text(), "OBRAS");
  EXPECT_EQ(form->frData->Date(), QDate(2024, 5, 10));
  EXPECT_EQ(KitRows(form->KitBlock), (std::vector<std::string>{"1|KIT FIXACAO|1", "2|KIT PINTURA|1"}));

  // The one line of kit 1 removes the rows of both additions; kit 1 comes back three times over.
  TBoxLog log;
  ChooseRow(form->KitBlock->DBGrid2, "1");
  Click(form->KitBlock->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  EXPECT_EQ(KitRows(form->KitBlock), std::vector<std::string>{"2|KIT PINTURA|1"});
  AddKit(form->KitBlock, "1", "3");
  Type(form->frNF, "nf-2");
  std::string note;
  Click(form->BotaoOK, {Box(log), NoteStep("Form372", note)});
  EXPECT_EQ(log.Texts, (std::vector<QString>{kKitRemoveQuestion, kKitSaved}));
  ExpectTextsInOrder(note, {"Nota de Saída por Kit: 000001", "KIT FIXACAO"});
  EXPECT_FALSE(Editing(form));
  EXPECT_EQ(form->ClientDS1.FieldByName("T19_NumSaida").AsInteger(), 1);
  EXPECT_EQ(
      Rows("Select T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, T20_NumKit, T20_QtdKit From T20_SAI2 "
           "Where T20_NumSaida = 1 Order By T20_NumKit, T20_NumMaterial"),
      (std::vector<std::string>{"1|6|2|12|1|3", "2|3|0,5|1,5|1|3", "3|9|1|9|1|3", "4|1|30|30|2|1",
                                "5|2|3|6|2|1"}));
  EXPECT_EQ(Rows("Select T19_NF, T19_Saida From T19_SAI1 Where T19_NumSaida = 1"),
            std::vector<std::string>{"NF-2|True"});
  // Issue 2 took ARRUELA 1: 20 - 1 - 9.
  EXPECT_EQ(Balances(), (std::vector<std::string>{"4", "2", "10", "3", "-1"}));
}

TEST_F(KitAlteration, AKitRequisitionKeepsItsSingleItemsAndMovesNoStock) {
  // 1: a requisition of kit 1 x2 and a single TINTA; 2: a requisition without kits; 3: an issue with a kit.
  PostDocument(false, 2, Join(KitItems(1, 2), {{.NumMaterial = 4, .Qtd = 1, .Valor = 30}}));
  PostDocument(false, 1, {{.NumMaterial = 3, .Qtd = 1, .Valor = 1}});
  PostDocument(true, 1, KitItems(2, 1));
  const std::vector<std::string> balances = Balances();
  StartActive();
  auto* form = OpenTab<TForm258>("REQ_RequisPorKit_Alt", "Form258");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Filtro: Informe o funcionário"));
  EXPECT_EQ(Titles(form->DBGrid1),
            (QStringList{QString::fromUtf8("No. Saída"), "Data", QString::fromUtf8("Nome do Funcionário"),
                         QString::fromUtf8("Observações")}));
  SearchBy(form, 1, "MAR");
  EXPECT_EQ(Listed(form), QStringList{"1"});
  SearchBy(form, 1, "");
  EXPECT_EQ(Listed(form), QStringList{"1"});
  EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Filtro: Informe o funcionário"));
  const std::string items = "Select T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, T20_NumKit, T20_QtdKit "
                            "From T20_SAI2 Where T20_NumSaida = 1 Order By T20_NumKit, T20_NumMaterial";
  const std::vector<std::string> stored = Rows(items);

  // Saved without a change: the same rows.
  TBoxLog log;
  std::string note;
  Press(form->DBGrid1, Qt::Key_Return);
  ASSERT_TRUE(Editing(form));
  EXPECT_EQ(form->frNumFunc->Text(), "MARIA");
  EXPECT_EQ(form->frData->Date(), QDate(2024, 5, 2));
  EXPECT_EQ(KitRows(form->KitBlock), std::vector<std::string>{"1|KIT FIXACAO|2"});
  Click(form->BotaoOK, {Box(log), NoteStep("Form376", note)});
  EXPECT_EQ(Rows(items), stored);

  // Kit 1 out, kit 2 in: the single item stays, no balance moves.
  Press(form->DBGrid1, Qt::Key_Return);
  Click(form->KitBlock->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  AddKit(form->KitBlock, "2", "1");
  Choose(form->frNumFunc, "JOAO");
  Click(form->BotaoOK, {Box(log), NoteStep("Form376", note)});
  ExpectTextsInOrder(note, {"KIT PINTURA", "PINCEL"});
  EXPECT_EQ(Rows(items), (std::vector<std::string>{"4|1|30|30|0|0", "4|1|30|30|2|1", "5|2|3|6|2|1"}));
  EXPECT_EQ(
      Rows("Select T19_NumFunc, T19_NumCC, T19_DataRequis, T19_Saida From T19_SAI1 Where T19_NumSaida = 1"),
      std::vector<std::string>{"1|-1|02/05/2024|False"});
  EXPECT_EQ(Balances(), balances);
  EXPECT_EQ(log.Texts, (std::vector<QString>{kKitSaved, kKitRemoveQuestion, kKitSaved}));
}

TEST_F(KitAlteration, AKitDocumentChangedUnderneathOrTooLongIsRefusedAndNothingIsWritten) {
  PostDocument(true, 1, KitItems(1, 1));
  PostDocument(true, 1, Join(KitItems(1, 1), KitItems(2, 1)));
  StartActive();
  auto* form = OpenTab<TForm292>("SAI_SaidaPorKit_Alt", "Form292");
  ASSERT_NE(form, nullptr);
  TBoxLog log;
  SearchBy(form, 0, "1");
  Press(form->DBGrid1, Qt::Key_Return);
  ASSERT_TRUE(Editing(form));
  AddKit(form->KitBlock, "2", "1");
  // Another copy changes issue 1's items meanwhile.
  Exec("Update T20_SAI2 Set T20_Qtd = 7 Where T20_NumSaida = 1 And T20_NumMaterial = 1");
  const std::vector<std::string> before = Rows("Select * From T20_SAI2 Order By T20_SEQUENCIAL");
  const std::vector<std::string> stock = Balances();
  Click(form->BotaoOK, {Box(log)});
  EXPECT_TRUE(Editing(form));
  EXPECT_EQ(Rows("Select * From T20_SAI2 Order By T20_SEQUENCIAL"), before);
  EXPECT_EQ(Balances(), stock);

  // A document with more rows than the edit page holds is not opened.
  form->MaxItems = 4;
  Click(form->BotaoCancela);
  SearchBy(form, 0, "2");
  Press(form->DBGrid1, Qt::Key_Return, {Box(log)});
  EXPECT_FALSE(Editing(form));
  EXPECT_EQ(log.Texts, (std::vector<QString>{kDocumentoAlterado, TAlterationFormBase::kTooManyItems}));
}

} // namespace kit_alteration_test
} // namespace quendor::testing
