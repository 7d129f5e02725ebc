// The issue alteration and deletion tabs driven through the real main window: issues stored through the
// controller are found by number and by cost centre, opened, changed (items removed and added, header
// typed over) and saved, or deleted; the headers, items and balances are then read back from the
// tables. Also: the refusals of a change, an issue deleted underneath an open change, a tab switch that
// drops a change, and a document too long for the edit page.

#include "app/movements/Prog272.h"
#include "app/movements/Prog274.h"
#include "app/movements/document_write.h"
#include "app/movements/item_list.h"
#include "app/registers/radio_group.h"
#include "tests/app/movements/entry_window_support.h"
#include "tests/app/movements/note_capture.h"
#include "tests/app/registers/material_fixture.h"
#include "tests/support/test_scale.h"

#include <QRadioButton>
#include <QTabWidget>

namespace quendor::testing {
namespace issue_alteration_test {

const QString kSaved = QString::fromUtf8("Gravação realizada com sucesso.");
const QString kDeleted = QString::fromUtf8("Exclusão realizada com sucesso.");
const QString kDuplicate = QString::fromUtf8("Este item já foi adicionado a esta saída.");
const QString kRemoveItem = QString::fromUtf8("Confirma a exclusão do item ?");

class IssueAlterationWindows : public EntryWindowFixture {
protected:
  void SetUp() override {
    EntryWindowFixture::SetUp();
    PrepareFolder();
    Exec(MaterialInsert({.Name = "PARAFUSO", .EstqAtual = 10, .Custo = 2}));                   // 1
    Exec(MaterialInsert({.Name = "PORCA", .EstqAtual = 5, .Custo = 0.5}));                     // 2
    Exec(MaterialInsert({.Name = "ARRUELA", .EstqAtual = 10, .Custo = 1}));                    // 3
    Exec("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('MANUTENCAO', False)"); // 1
    Exec("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('OBRAS', False)");      // 2
    Exec("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('ANTIGO', True)");      // 3
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('JOAO', False)");     // 1
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('PEDRO', True)");     // 2
  }

  // Stores an issue through the controller, as the entry tabs do (or, with `number`, rewrites that one
  // as another user's copy would); its number.
  static int PostIssue(int costCentre, int employee, const QString& nf, const std::vector<TItemRow>& items,
                       int number = 0) {
    TContrT19_SAID controller;
    controller.OBJ_MODEL.T19_NUMSAIDA = number;
    controller.OBJ_MODEL.T19_SAIDA = true;
    controller.OBJ_MODEL.T19_NUMCC = costCentre;
    controller.OBJ_MODEL.T19_NUMFUNC = employee;
    controller.OBJ_MODEL.T19_NF = nf;
    controller.OBJ_MODEL.T19_DATA = QDate(2024, 5, 10);
    platform::TMemTable list;
    CreateItemList(list);
    for (TItemRow item : items) {
      item.Total = item.Qtd * item.Valor;
      AppendItem(list, item);
    }
    EXPECT_TRUE(controller.Gravar(list)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T19_NUMSAIDA;
  }
  static TItemRow Item(int material, double qtd, double valor, int kit = 0) {
    TItemRow row;
    row.NumMaterial = material;
    row.Qtd = qtd;
    row.Valor = valor;
    row.NumKit = kit;
    row.QtdKit = kit > 0 ? 2 : 0;
    return row;
  }

  // Chooses the search key `index` (0 number, 1 cost centre), types `filter` and presses Filtrar.
  void Search(TListFormTemplate* form, TRadioGroup* key, int index, const QString& filter) {
    QTest::mouseClick(key->findChild<QRadioButton*>("RadioGroup1_" + QString::number(index)), Qt::LeftButton);
    Type(form->frFiltro, filter);
    Click(form->BotaoFiltrar);
  }
  // A click on row `row` of `grid` makes it the current one.
  static void ClickRow(platform::TDBGrid* grid, int row) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, 0)).center());
  }
  // The numbers the result grid lists, top to bottom.
  static QStringList Listed(const TListFormTemplate* form) {
    return form->DBGrid1->isHidden() ? QStringList() : Column(form->DBGrid1, 0);
  }
  std::vector<std::string> Items(int issue) {
    return Rows("Select T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, T20_NumKit From T20_SAI2 Where "
                "T20_NumSaida = " +
                std::to_string(issue) + " Order By T20_NumMaterial");
  }
  std::vector<std::string> Balances() {
    std::vector<std::string> balances;
    for (const std::string& row :
         Rows("Select T04_NumMaterial, T04_EstqAtual From T04_MATE Order By T04_NumMaterial"))
      balances.push_back(row.substr(row.find('|') + 1));
    return balances;
  }
  TForm272* OpenAlteration() {
    auto* form = OpenTab<TForm272>("SAI_Saida_Alt", "Form272");
    EXPECT_NE(form, nullptr);
    return form;
  }
  static bool Editing(const TForm272* form) {
    return form->PageControl1->currentWidget() == form->TabSheet2 &&
           form->PageControl1->isTabVisible(form->PageControl1->indexOf(form->TabSheet2));
  }
};

// The search, the edit page filled from the stored issue (a deactivated cost centre and employee shown),
// items removed and added, the save with its note, and the list back on the changed issue; the old
// quantities are given back and the new ones posted, and a converted issue's requisition marks go.
TEST_F(IssueAlterationWindows, AChangeGivesTheOldQuantitiesBackPostsTheNewOnesAndComesBackToTheIssue) {
  const int first = PostIssue(3, 2, "NF-1", {Item(1, 4, 2), Item(2, 1, 0.5)});
  const int second = PostIssue(2, 1, "NF-2", {Item(3, 2, 1)});
  // Issue 1 came from a requisition.
  Exec("Update T19_SAI1 Set T19_DataRequis = '2024-05-01', T19_Obs2 = 'REQ' Where T19_NumSaida = 1");
  Exec("Update T03_CONF Set T03_CasasDecQ = 2, T03_CasasDecV = 2");
  ASSERT_EQ(Balances(), (std::vector<std::string>{"6", "4", "8"}));
  StartActive();
  TForm272* form = OpenAlteration();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->FindByCaption(QString::fromUtf8("Alteração de Saídas")), form);
  EXPECT_EQ(form->Label1->text(), "Filtro: Informe o centro de custo");
  EXPECT_FALSE(form->PageControl1->isTabVisible(form->PageControl1->indexOf(form->TabSheet2)));

  // Every issue by cost centre name; then by number: "2" finds issue 2 only, "abc" none.
  Search(form, form->Search.RadioGroup1, 1, "");
  EXPECT_EQ(Listed(form), QStringList({QString::number(first), QString::number(second)})); // ANTIGO, OBRAS
  Search(form, form->Search.RadioGroup1, 0, "2");
  EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Filtro: Informe o número da saída"));
  EXPECT_EQ(Listed(form), QStringList({"2"}));
  Search(form, form->Search.RadioGroup1, 0, "abc");
  EXPECT_TRUE(Listed(form).isEmpty());
  EXPECT_EQ(form->frAviso->text(), TListFormTemplate::kNoRowsNotice);
  Search(form, form->Search.RadioGroup1, 1, "TIG");
  EXPECT_EQ(Listed(form), QStringList({"1"}));

  // Enter in the grid opens the issue: header and items (by name) as stored, the focus in the date.
  Press(form->DBGrid1, Qt::Key_Return);
  ASSERT_TRUE(Editing(form));
  EXPECT_EQ(form->frNumero->text(), "1");
  EXPECT_EQ(form->frNF->text(), "NF-1");
  EXPECT_EQ(form->frData->Date(), QDate(2024, 5, 10));
  EXPECT_EQ(form->frNumCC->Text(), "ANTIGO");
  EXPECT_EQ(form->frNumFunc->Text(), "PEDRO");
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"PARAFUSO", "PORCA"}));
  EXPECT_EQ(form->DBGrid2->TotalText(kMemTotal), "8,50");
  EXPECT_TRUE(form->frData->isAncestorOf(QApplication::focusWidget()));

  // PORCA removed (No first keeps it); ARRUELA added; PARAFUSO again refused.
  TBoxLog log;
  ClickRow(form->DBGrid2, 1);
  Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::No)});
  EXPECT_EQ(form->DBGrid2->model()->rowCount(), 2);
  Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"PARAFUSO"}));
  // Quantities with the settings' two decimals; the balance keeps its three.
  TypeAndLeave(form->KeyInput, "3");
  EXPECT_EQ(form->frSaldo->text(), "8");
  Type(form->frQtd, "3");
  QTest::keyClick(form->frQtd, Qt::Key_Tab);
  EXPECT_EQ(form->frQtd->text(), "3,00");
  Click(form->BotaoAdicionaMaterial);
  EXPECT_EQ(form->frSaldo->Value(), 0);
  AddItem(form->KeyInput, form->frQtd, form->BotaoAdicionaMaterial, "1", "1", {Box(log)});
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"PARAFUSO", "ARRUELA"}));
  Type(form->frNF, "nf-9");

  std::string note;
  Click(form->BotaoOK, {Box(log), NoteStep("Form370", note)});
  ExpectTextsInOrder(note, {"Nota de Saída: 000001", "ARRUELA"});
  ExpectTextsInOrder(note, {"Nota de Saída: 000001", "PARAFUSO"});
  EXPECT_EQ(note.find("PORCA"), std::string::npos);
  EXPECT_EQ(log.Texts, (std::vector<QString>{kRemoveItem, kRemoveItem, kDuplicate, kSaved}));

  // Back on the list, searched again, the changed issue current.
  EXPECT_FALSE(Editing(form));
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(form->ClientDS1.FieldByName("T19_NumSaida").AsInteger(), 1);
  EXPECT_EQ(Rows("Select T19_NF, T19_NumCC, T19_NumFunc, T19_Data, T19_DataRequis, T19_Obs2 From T19_SAI1 "
                 "Where T19_NumSaida = 1"),
            std::vector<std::string>{"NF-9|3|2|10/05/2024||"});
  EXPECT_EQ(Items(1), (std::vector<std::string>{"1|4|2|8|0", "3|3|1|3|0"}));
  EXPECT_EQ(Items(2), std::vector<std::string>{"3|2|1|2|0"});
  // PARAFUSO 10 - 4; PORCA given back; ARRUELA 10 - 2 - 3.
  EXPECT_EQ(Balances(), (std::vector<std::string>{"6", "5", "5"}));
}

// A refused header keeps the edit page; an issue deleted, or its items changed by another copy, underneath
// the open change is refused with the stale-document message and nothing is written; a tab switch drops a
// change and shows the list searched anew.
TEST_F(IssueAlterationWindows, RefusalsAStaleIssueAndATabSwitchWriteNothing) {
  PostIssue(1, 1, "NF-1", {Item(1, 4, 2), Item(2, 1, 0.5)});
  PostIssue(2, 1, "NF-2", {Item(3, 2, 1)});
  const std::vector<std::string> balances = Balances();
  StartActive();
  TForm272* form = OpenAlteration();
  ASSERT_NE(form, nullptr);
  Search(form, form->Search.RadioGroup1, 0, "1");
  Click(form->BotaoAltera);
  ASSERT_TRUE(Editing(form));

  TBoxLog log;
  form->frNumCC->SetKeyValue(platform::TDBLookupComboBox::kNoKey);
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frNumCC);
  EXPECT_TRUE(Editing(form));

  // Deleted by another workstation after the form loaded it.
  Exec("Update T19_SAI1 Set T19_Exclusao = '2024-06-01' Where T19_NumSaida = 1");
  Choose(form->frNumCC, "OBRAS");
  AddItem(form->KeyInput, form->frQtd, form->BotaoAdicionaMaterial, "3", "1");
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(log.Texts, (std::vector<QString>{QString::fromUtf8("O centro de custo precisa ser informado."),
                                             kDocumentoAlterado}));
  EXPECT_TRUE(Editing(form));
  EXPECT_EQ(form->DBGrid2->model()->rowCount(), 3);
  EXPECT_EQ(Items(1), (std::vector<std::string>{"1|4|2|8|0", "2|1|0,5|0,5|0"}));
  EXPECT_EQ(Rows("Select T19_NumCC From T19_SAI1 Where T19_NumSaida = 1"), std::vector<std::string>{"1"});
  EXPECT_EQ(Balances(), balances);

  // Cancel: back to the list searched again, where issue 1 is gone. Issue 2 opened and changed, then
  // another tab and back: the list again, searched anew, the change dropped.
  Click(form->BotaoCancela);
  EXPECT_FALSE(Editing(form));
  Search(form, form->Search.RadioGroup1, 1, "");
  EXPECT_EQ(Listed(form), QStringList({"2"}));
  Click(form->BotaoAltera);
  ASSERT_TRUE(Editing(form));
  ClickRow(form->DBGrid2, 0);
  Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  AddItem(form->KeyInput, form->frQtd, form->BotaoAdicionaMaterial, "1", "2");
  const int third = PostIssue(1, 1, "NF-3", {Item(2, 1, 0.5)});
  window->Action("SAI_Saida_Exc")->trigger();
  ASSERT_NE(ActiveForm<TForm274>(), nullptr);
  window->Action("SAI_Saida_Alt")->trigger();
  ASSERT_EQ(ActiveForm<TForm272>(), form);
  QTRY_VERIFY_WITH_TIMEOUT(!Editing(form), qorvan::test::HangGuardMs());
  EXPECT_EQ(form->MemTable1.RecordCount(), 0);
  EXPECT_EQ(Listed(form), QStringList({QString::number(third), "2"})); // MANUTENCAO, OBRAS
  EXPECT_EQ(Items(2), std::vector<std::string>{"3|2|1|2|0"});

  // Issue 2 opened again and changed here while another user's copy changes its items: the save here is
  // refused, and the other change stands with its balances.
  Click(form->BotaoAltera);
  ASSERT_TRUE(Editing(form));
  EXPECT_EQ(form->frNumero->text(), "2");
  AddItem(form->KeyInput, form->frQtd, form->BotaoAdicionaMaterial, "1", "1");
  PostIssue(2, 1, "NF-2", {Item(3, 5, 1)}, 2);
  const std::vector<std::string> afterOther = Balances();
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(log.Texts.back(), kDocumentoAlterado);
  EXPECT_TRUE(Editing(form));
  EXPECT_EQ(Items(2), std::vector<std::string>{"3|5|1|5|0"});
  EXPECT_EQ(Balances(), afterOther);
}

// The deletion tab lists every live issue, kit issues and empty ones too (which the alteration tab does
// not list), asks, deletes and gives every item back, kit items included.
TEST_F(IssueAlterationWindows, ADeletionGivesEveryItemBackKitItemsIncluded) {
  PostIssue(1, 1, "NF-1", {Item(1, 4, 2)});
  const int kits = PostIssue(2, 1, "NF-2", {Item(2, 2, 0.5, 7), Item(3, 4, 1, 7)});
  const int mixed = PostIssue(2, 1, "NF-3", {Item(1, 1, 2), Item(3, 1, 1, 7)});
  const int empty = PostIssue(2, 1, "NF-4", {});
  ASSERT_EQ(Balances(), (std::vector<std::string>{"5", "3", "5"}));
  StartActive();
  TForm272* alteration = OpenAlteration();
  ASSERT_NE(alteration, nullptr);
  Search(alteration, alteration->Search.RadioGroup1, 1, "");
  EXPECT_EQ(Listed(alteration), QStringList({"1", QString::number(mixed)}));

  auto* form = OpenTab<TForm274>("SAI_Saida_Exc", "Form274");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Label1->text(), "Filtro: Informe o centro de custo");
  Search(form, form->Search.RadioGroup1, 1, "OBR");
  // By cost centre, the newest issue first; an issue without items too.
  EXPECT_EQ(Listed(form),
            QStringList({QString::number(empty), QString::number(mixed), QString::number(kits)}));
  Search(form, form->Search.RadioGroup1, 0, QString::number(kits));
  ASSERT_EQ(Listed(form), QStringList({QString::number(kits)}));

  TBoxLog log;
  Click(form->BotaoExclui, {Box(log, QMessageBox::No)});
  EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);
  EXPECT_EQ(Balances(), (std::vector<std::string>{"5", "3", "5"}));
  Press(form->DBGrid1, Qt::Key_Delete, {Box(log, QMessageBox::Yes), Box(log)});
  EXPECT_TRUE(Listed(form).isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), form->frFiltro);
  EXPECT_EQ(log.Texts, (std::vector<QString>{QString::fromUtf8("Confirma a exclusão ?"),
                                             QString::fromUtf8("Confirma a exclusão ?"), kDeleted}));
  EXPECT_EQ(Rows("Select Count(*) From T19_SAI1 Where T19_Exclusao is not Null and T19_NumSaida = " +
                 std::to_string(kits)),
            std::vector<std::string>{"1"});
  // Both kit items given back; the items stay stored.
  EXPECT_EQ(Balances(), (std::vector<std::string>{"5", "5", "9"}));
  EXPECT_EQ(Items(kits).size(), 2u);
}

// A stored issue with more items than the edit page holds is refused whole, not cut short, and the form
// stays on the list; one with as many as it holds opens. (The limit is lowered from 9,999 to 2 here.)
TEST_F(IssueAlterationWindows, AnIssueWithMoreItemsThanTheListHoldsIsRefused) {
  PostIssue(1, 1, "NF-1", {Item(1, 1, 2), Item(2, 1, 0.5), Item(3, 1, 1)});
  PostIssue(1, 1, "NF-2", {Item(1, 1, 2), Item(2, 1, 0.5)});
  StartActive();
  TForm272* form = OpenAlteration();
  ASSERT_NE(form, nullptr);
  form->MaxItems = 2;
  Search(form, form->Search.RadioGroup1, 0, "1");
  TBoxLog log;
  Click(form->BotaoAltera, {Box(log)});
  EXPECT_EQ(log.Texts, std::vector<QString>{TAlterationFormBase::kTooManyItems});
  EXPECT_FALSE(Editing(form));
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(form->MemTable1.RecordCount(), 0);
  Search(form, form->Search.RadioGroup1, 0, "2");
  Click(form->BotaoAltera);
  EXPECT_TRUE(Editing(form));
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"PARAFUSO", "PORCA"}));
}

} // namespace issue_alteration_test
} // namespace quendor::testing
