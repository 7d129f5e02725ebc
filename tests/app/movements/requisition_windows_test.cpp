// The requisition tabs that change, delete, convert into an issue and undo a conversion, driven through
// the real main window: requisitions stored through the controller are searched by employee or number,
// opened, changed, deleted, converted through the conversion dialog (the issue's note read back) and
// turned back; headers, items and balances are then read from the tables. Also the refusals, and a
// requisition someone else changed, converted or undid since the search.

#include "app/movements/Prog252.h"
#include "app/movements/Prog254.h"
#include "app/movements/Prog265.h"
#include "app/movements/Prog266.h"
#include "app/movements/Prog267.h"
#include "app/movements/document_write.h"
#include "app/movements/issue_controller.h"
#include "app/movements/item_list.h"
#include "platform/data/mem_table.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/text_edit.h"
#include "tests/app/movements/list_tab_steps.h"
#include "tests/app/movements/note_capture.h"

#include <QTabWidget>

namespace quendor::testing {
namespace requisition_windows_test {

const QString kSaved = QString::fromUtf8("Gravação realizada com sucesso.");
const QString kDeleted = QString::fromUtf8("Exclusão realizada com sucesso.");
const QString kConverted = QString::fromUtf8("Conversão realizada com sucesso.");
const QString kUndone = QString::fromUtf8("Conversão desfeita com sucesso.");
const QString kConfirmDelete = QString::fromUtf8("Confirma a exclusão ?");
const QString kConfirmConversion = QString::fromUtf8("Confirma a conversão da requisição ?");
const QString kConfirmUndo = QString::fromUtf8("Confirma desfazer a conversão da requisição ?");

class RequisitionWindows : public ListTabFixture {
protected:
  // Materials 1 PARAFUSO (balance 10, cost 2,5), 2 PORCA (5, 1), 3 ARRUELA (0, 0,1); employees 1 ANA,
  // 2 BRUNO (deactivated), 3 CARLA; cost centres 1 MANUTENCAO, 2 OBRAS. Documents: 1 ANA's requisition
  // of 15/03/2024 (PARAFUSO 2, PORCA 1), 2 BRUNO's of 20/03/2024 made of kit 7 taken twice (ARRUELA 4),
  // 3 an issue entered as one (PARAFUSO 1), 4 CARLA's requisition, deleted.
  void SetUp() override {
    ListTabFixture::SetUp();
    PrepareFolder();
    Exec(MaterialInsert({.Name = "PARAFUSO", .EstqAtual = 10, .Custo = 2.5}));
    Exec(MaterialInsert({.Name = "PORCA", .EstqAtual = 5, .Custo = 1}));
    Exec(MaterialInsert({.Name = "ARRUELA", .EstqAtual = 0, .Custo = 0.1}));
    for (const char* employee : {"'ANA', False", "'BRUNO', True", "'CARLA', False"})
      Exec(std::string("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values (") + employee + ")");
    for (const char* centre : {"MANUTENCAO", "OBRAS"})
      Exec(std::string("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('") + centre +
           "', False)");
    StartActive();
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
    Post(false, 1, "15/03/2024", "URGENTE", {Item(1, 2, 2.5), Item(2, 1, 1)});
    Post(false, 2, "20/03/2024", "", {Item(3, 4, 0.1, 7)});
    Post(true, 1, "", "", {Item(1, 1, 2.5)});
    TContrT19_SAID deletion;
    deletion.OBJ_MODEL.T19_NUMSAIDA = Post(false, 3, "21/03/2024", "", {Item(2, 1, 1)});
    EXPECT_TRUE(deletion.Excluir());
    EXPECT_EQ(Stock(), kStockBefore);
  }
  const std::vector<std::string> kStockBefore{"1|9", "2|5", "3|0"};

  static TItemRow Item(int material, double qtd, double valor, int kit = 0) {
    TItemRow row;
    row.NumMaterial = material;
    row.Qtd = qtd;
    row.Valor = valor;
    row.Total = qtd * valor;
    row.NumKit = kit;
    row.QtdKit = kit > 0 ? 2 : 0;
    return row;
  }
  // Stores a requisition (or an issue, cost centre 1) through the controller, as the entry tabs do.
  static int Post(bool issue, int employee, const QString& requisitionDate, const QString& obs,
                  const std::vector<TItemRow>& items, int number = 0) {
    TContrT19_SAID controller;
    TModelT19_SAID& model = controller.OBJ_MODEL;
    model.T19_NUMSAIDA = number;
    model.T19_SAIDA = issue;
    model.T19_NUMCC = issue ? 1 : -1;
    model.T19_NUMFUNC = employee;
    model.T19_DATA = QDate(2024, 5, 10);
    model.T19_DATAREQUIS = requisitionDate;
    model.T19_OBS1 = obs;
    platform::TMemTable list;
    CreateItemList(list);
    for (const TItemRow& item : items)
      AppendItem(list, item);
    EXPECT_TRUE(controller.Gravar(list)) << controller.MSG_MENSAGEM.toStdString();
    return model.T19_NUMSAIDA;
  }
  // Another workstation converts requisition `number` (cost centre 2).
  static void ConvertElsewhere(int number) {
    TContrT19_SAID controller;
    controller.OBJ_MODEL.T19_NUMSAIDA = number;
    controller.OBJ_MODEL.T19_NUMCC = 2;
    controller.OBJ_MODEL.T19_DATA = QDate(2024, 4, 2);
    EXPECT_TRUE(controller.Converte()) << controller.MSG_MENSAGEM.toStdString();
  }

  // Each material as "number|balance".
  std::vector<std::string> Stock() {
    return Rows("Select T04_NumMaterial, T04_EstqAtual From T04_MATE Order By T04_NumMaterial");
  }
  // Document `number` as "issue|cost centre|employee|date|requisition date|note|obs1|obs2|deleted".
  std::string Document(int number) {
    const auto rows =
        Rows("Select T19_Saida, T19_NumCC, T19_NumFunc, T19_Data, T19_DataRequis, T19_NF, T19_Obs1, "
             "T19_Obs2, T19_Exclusao From T19_SAI1 Where T19_NumSaida = " +
             std::to_string(number));
    return rows.empty() ? std::string() : rows.front();
  }
  // The items of document `number` as "material|qty|value|total|kit|kits", by material.
  std::vector<std::string> Items(int number) {
    return Rows("Select T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, T20_NumKit, T20_QtdKit From T20_SAI2 "
                "Where T20_NumSaida = " +
                std::to_string(number) + " Order By T20_NumMaterial");
  }
  // The numbers the result grid lists, top to bottom.
  static QStringList Listed(const TListFormTemplate* form) {
    return form->DBGrid1->isHidden() ? QStringList() : Column(form->DBGrid1, 0);
  }
  // The conversion dialog's step: `centre` chosen, then OK.
  static TModalScript::TStep Dialog(const QString& centre) {
    return Window("Form266", [centre](QWidget* modal) {
      auto* dialog = qobject_cast<TForm266*>(modal);
      ASSERT_NE(dialog, nullptr);
      Choose(dialog->frNumCC, centre);
      QTest::mouseClick(dialog->BotaoOK, Qt::LeftButton);
    });
  }
  template <class TForm> TForm* Open(const QString& action, const QString& name) {
    auto* form = OpenTab<TForm>(action, name);
    if (form != nullptr)
      SearchBy(form, 1, "");
    return form;
  }
};

TEST_F(RequisitionWindows, AChangeRewritesHeaderAndItemsKeepsKitRowsAndMovesNoStock) {
  auto* form = Open<TForm252>("REQ_Requisicao_Alt", "Form252");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(), QString::fromUtf8("Alteração de Requisições"));
  EXPECT_EQ(Titles(form->DBGrid1),
            (QStringList{QString::fromUtf8("Requisição"), "Data", QString::fromUtf8("Nome do Funcionário"),
                         QString::fromUtf8("Observações")}));
  // Live requisitions not converted, by employee; a name is found by any piece of it.
  EXPECT_EQ(Listed(form), (QStringList{"1", "2"}));
  SearchBy(form, 1, "run");
  EXPECT_EQ(Listed(form), QStringList{"2"});
  // By number: letters look for number 0 and find nothing; an issue's number finds nothing either.
  SearchBy(form, 0, "ab");
  EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Filtro: Informe o número da requisição"));
  EXPECT_EQ(Listed(form), QStringList());
  EXPECT_EQ(form->frAviso->text(), TListFormTemplate::kNoRowsNotice);
  SearchBy(form, 0, "3");
  EXPECT_EQ(Listed(form), QStringList());
  SearchBy(form, 1, "");
  EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Filtro: Informe o nome do funcionário"));

  ChooseRow(form->DBGrid1, "1");
  Click(form->BotaoAltera);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(form->DocumentNumber(), 1);
  EXPECT_EQ(form->frData->Date(), QDate(2024, 3, 15));
  EXPECT_EQ(form->frNumFornec->Text(), "ANA");
  EXPECT_EQ(form->frObs->text(), "URGENTE");
  EXPECT_EQ(Column(form->DBGrid2, 1), (QStringList{"PARAFUSO", "PORCA"}));
  // PORCA out, ARRUELA in at its cost; a new date, employee and observation.
  TBoxLog log;
  Type(form->frData->Edit(), "18032024");
  Choose(form->frNumFornec, "CARLA");
  Type(form->frObs, "revista");
  ChooseRow(form->DBGrid2, "2");
  Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "3", "3");
  EXPECT_EQ(Column(form->DBGrid2, 1), (QStringList{"PARAFUSO", "ARRUELA"}));
  std::string note;
  Click(form->BotaoOK, {Box(log), NoteStep("Form396", note)});
  EXPECT_EQ(log.Texts, (std::vector<QString>{
                           QString::fromUtf8("Confirma a exclusão do item nesta requisição ?"), kSaved}));
  EXPECT_EQ(Document(1), "False|-1|3||18/03/2024||REVISTA||");
  EXPECT_EQ(Items(1), (std::vector<std::string>{"1|2|2,5|5|0|0", "3|3|0,1|0,3|0|0"}));
  ExpectTextsInOrder(note, {"Requisição 000001", "Funcionário: CARLA", "ARRUELA", "PARAFUSO"});
  EXPECT_EQ(Stock(), kStockBefore);
  // Back on the list, searched again, the changed requisition current (now under CARLA).
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(Listed(form), (QStringList{"2", "1"}));
  EXPECT_EQ(form->ClientDS1.FieldByName("T19_NumSaida").AsInteger(), 1);

  // The kit requisition keeps its kit rows beside a single item added; its deactivated employee stays.
  ChooseRow(form->DBGrid1, "2");
  Click(form->BotaoAltera);
  EXPECT_EQ(form->frNumFornec->Text(), "BRUNO");
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "1", "1");
  Click(form->BotaoOK, {Box(log), NoteStep("Form396", note)});
  EXPECT_EQ(Document(2), "False|-1|2||20/03/2024||||");
  EXPECT_EQ(Items(2), (std::vector<std::string>{"1|1|2,5|2,5|0|0", "3|4|0,1|0,4|7|2"}));
  EXPECT_EQ(Stock(), kStockBefore);
}

TEST_F(RequisitionWindows, AChangeRefusesAnEmptyListAndARequisitionConvertedMeanwhile) {
  auto* form = Open<TForm252>("REQ_Requisicao_Alt", "Form252");
  ASSERT_NE(form, nullptr);
  ChooseRow(form->DBGrid1, "1");
  Click(form->BotaoAltera);
  TBoxLog log;
  for (const QString& material : {"1", "2"}) {
    ChooseRow(form->DBGrid2, material);
    Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  }
  // A material without cost is refused as on the entry tab.
  Exec(MaterialInsert({.Name = "LIXA", .EstqAtual = 1}));
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "4", "1", {Box(log)});
  EXPECT_EQ(log.Texts.back(), QString::fromUtf8("O valor deve ser maior que zero."));
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(log.Texts.back(), QString::fromUtf8("É necessário incluir pelos menos um item à requisição."));
  EXPECT_EQ(QApplication::focusWidget(), form->frNumMaterial);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(Items(1).size(), 2u);

  // Another workstation converts it while it is open here: the change is refused and posts nothing.
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "3", "1");
  ConvertElsewhere(1);
  const auto stock = Stock();
  const std::string converted = Document(1);
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(log.Texts.back(), kDocumentoAlterado);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(Document(1), converted);
  EXPECT_EQ(Items(1), (std::vector<std::string>{"1|2|2,5|5|0|0", "2|1|1|1|0|0"}));
  EXPECT_EQ(Stock(), stock);
}

TEST_F(RequisitionWindows, ADeletionMovesNoStockAndARequisitionConvertedMeanwhileStays) {
  auto* form = Open<TForm254>("REQ_Requisicao_Exc", "Form254");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(), QString::fromUtf8("Exclusão de Requisições"));
  EXPECT_EQ(Titles(form->DBGrid1),
            (QStringList{QString::fromUtf8("Requisição"), "Data", QString::fromUtf8("Funcionário"),
                         QString::fromUtf8("Observações")}));
  EXPECT_EQ(Listed(form), (QStringList{"1", "2"}));
  TIconLog log;
  // Del asks; No deletes nothing and gives the grid the focus.
  ChooseRow(form->DBGrid1, "2");
  Press(form->DBGrid1, Qt::Key_Delete, {IconBox(log, QMessageBox::No)});
  EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), IconBox(log)});
  EXPECT_EQ(log.Texts, (std::vector<QString>{kConfirmDelete, kConfirmDelete, kDeleted}));
  EXPECT_EQ(log.Icons.back(), QMessageBox::Information);
  const std::string today = QDate::currentDate().toString("dd/MM/yyyy").toStdString();
  EXPECT_EQ(Document(2), "False|-1|2||20/03/2024||||" + today);
  // The items stay with the deleted header; no balance moves.
  EXPECT_EQ(Items(2).size(), 1u);
  EXPECT_EQ(Stock(), kStockBefore);
  EXPECT_EQ(Listed(form), QStringList{"1"});

  // Converted by another workstation after the search: refused, shown as information, still listed.
  ConvertElsewhere(1);
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), IconBox(log)});
  EXPECT_EQ(log.Texts.back(), kDocumentoAlterado);
  EXPECT_EQ(log.Icons.back(), QMessageBox::Information);
  EXPECT_EQ(Document(1).substr(0, 5), "True|");
  EXPECT_EQ(Listed(form), QStringList{"1"});
  // The next search drops it.
  Click(form->BotaoFiltrar);
  EXPECT_EQ(Listed(form), QStringList());
}

TEST_F(RequisitionWindows, AConversionMakesAnIssueLowersTheBalancesAndPrintsItsNote) {
  auto* form = Open<TForm265>("REQ_Requisicao_Conv", "Form265");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(),
            QString::fromUtf8("Converte Requisição em Saída"));
  // The action button says what it does, as on the order conversion tab.
  EXPECT_EQ(form->BotaoExclui->text(), "Converte");
  EXPECT_EQ(Listed(form), (QStringList{"1", "2"}));
  EXPECT_EQ(Column(form->DBGrid1, 1), (QStringList{"15/03/2024", "20/03/2024"}));
  ASSERT_TRUE(form->DBGrid2->isVisibleTo(form));
  EXPECT_EQ(Titles(form->DBGrid2),
            (QStringList{"No.Item", QString::fromUtf8("Itens que compõem esta requisição"), "Qtd.",
                         "Val.Unit.", "Total"}));
  EXPECT_EQ(Column(form->DBGrid2, 1), (QStringList{"PARAFUSO", "PORCA"}));
  EXPECT_EQ(Column(form->DBGrid2, 2), (QStringList{"2,000", "1,000"}));
  EXPECT_EQ(form->DBGrid2->TotalText("T20_Total"), "6,00");
  ChooseRow(form->DBGrid1, "2");
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList{"ARRUELA"});
  ChooseRow(form->DBGrid1, "1");

  // No, or the dialog closed, converts nothing.
  TIconLog log;
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::No)});
  EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), Window("Form266", [](QWidget* dialog) {
                              QTest::mouseClick(dialog->findChild<QPushButton*>("BotaoFechar"),
                                                Qt::LeftButton);
                            })});
  EXPECT_EQ(Document(1), "False|-1|1||15/03/2024||URGENTE||");

  // The dialog proposes the observation and the requisition's date; OK without a cost centre is refused.
  std::string note;
  Click(form->BotaoExclui,
        {IconBox(log, QMessageBox::Yes),
         Window("Form266",
                [](QWidget* modal) {
                  auto* dialog = qobject_cast<TForm266*>(modal);
                  ASSERT_NE(dialog, nullptr);
                  EXPECT_EQ(dialog->focusWidget(), dialog->frNumNota);
                  EXPECT_EQ(dialog->frObs1->text(), "URGENTE");
                  EXPECT_EQ(dialog->frObs2->text(), QString::fromUtf8("Requisição de 15/03/2024"));
                  EXPECT_EQ(dialog->frData->Date(), QDate::currentDate());
                  TypeText(dialog->frNumNota, "s-10");
                  dialog->frData->Clear();
                  TypeText(dialog->frData->Edit(), "01042024");
                  QMetaObject::invokeMethod(dialog->BotaoOK, &QPushButton::click, Qt::QueuedConnection);
                }),
         IconBox(log), Dialog("OBRAS"), IconBox(log), NoteStep("Form370", note)});
  EXPECT_EQ(log.Texts, (std::vector<QString>{kConfirmConversion, kConfirmConversion, kConfirmConversion,
                                             QString::fromUtf8("É necessário informar o Centro de Custo."),
                                             kConverted}));
  EXPECT_EQ(log.Icons[3], QMessageBox::Critical);
  EXPECT_EQ(log.Icons[4], QMessageBox::Information);
  // The same number, now an issue of the chosen centre, date and note, its requisition date kept.
  EXPECT_EQ(Document(1), "True|2|1|01/04/2024|15/03/2024|S-10|URGENTE|Requisição de 15/03/2024|");
  EXPECT_EQ(Items(1), (std::vector<std::string>{"1|2|2,5|5|0|0", "2|1|1|1|0|0"}));
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|7", "2|4", "3|0"}));
  ExpectTextsInOrder(note, {"Nota de Saída: 000001", "PARAFUSO", "PORCA"});
  EXPECT_EQ(Listed(form), QStringList{"2"});
}

TEST_F(RequisitionWindows, AConversionOfARequisitionChangedMeanwhileOrTooLongIsRefusedWithNothingPosted) {
  auto* form = Open<TForm265>("REQ_Requisicao_Conv", "Form265");
  ASSERT_NE(form, nullptr);
  ChooseRow(form->DBGrid1, "2");
  ASSERT_EQ(Column(form->DBGrid2, 1), QStringList{"ARRUELA"});
  // Another workstation changes its items after the search: this tab shows ARRUELA still.
  Post(false, 2, "20/03/2024", "", {Item(1, 5, 2.5)}, 2);
  TIconLog log;
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), Dialog("MANUTENCAO"), IconBox(log)});
  EXPECT_EQ(log.Texts.back(), kDocumentoAlterado);
  EXPECT_EQ(log.Icons.back(), QMessageBox::Critical);
  EXPECT_EQ(Document(2), "False|-1|2||20/03/2024||||");
  EXPECT_EQ(Stock(), kStockBefore);
  EXPECT_EQ(QApplication::focusWidget(), form->frFiltro);

  // A requisition longer than the item list is refused before the dialog, not converted in part.
  form->MaxItems = 1;
  ChooseRow(form->DBGrid1, "2");
  ChooseRow(form->DBGrid1, "1");
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList{"PARAFUSO"});
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), IconBox(log)});
  EXPECT_EQ(
      log.Texts.back(),
      QString::fromUtf8("Este documento possui mais de 9.999 itens e não pode ser convertido nesta tela."));
  EXPECT_EQ(log.Icons.back(), QMessageBox::Critical);
  EXPECT_EQ(Document(1), "False|-1|1||15/03/2024||URGENTE||");
  EXPECT_EQ(Stock(), kStockBefore);
}

TEST_F(RequisitionWindows, AnUndoGivesTheQuantitiesBackAndOffersTheRequisitionAgain) {
  ConvertElsewhere(1);
  // Requisition 2 converted and then changed as an issue: it came from a requisition no longer.
  ConvertElsewhere(2);
  Post(true, 2, "", "", {Item(3, 4, 0.1, 7)}, 2);
  const std::vector<std::string> converted{"1|7", "2|4", "3|-4"};
  ASSERT_EQ(Stock(), converted);

  auto* form = Open<TForm267>("REQ_Requisicao_Desf", "Form267");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(),
            QString::fromUtf8("Desfaz Conversão da Requisição"));
  EXPECT_EQ(form->BotaoExclui->text(), "Desfaz");
  // Neither the issue entered as one nor the changed one is offered.
  EXPECT_EQ(Listed(form), QStringList{"1"});
  EXPECT_EQ(Column(form->DBGrid2, 1), (QStringList{"PARAFUSO", "PORCA"}));
  TIconLog log;
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::No)});
  EXPECT_EQ(Stock(), converted);
  // The success is shown with the error icon.
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), IconBox(log)});
  EXPECT_EQ(log.Texts, (std::vector<QString>{kConfirmUndo, kConfirmUndo, kUndone}));
  EXPECT_EQ(log.Icons.back(), QMessageBox::Critical);
  EXPECT_EQ(Document(1), "False|2|1|02/04/2024|15/03/2024||||");
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|9", "2|5", "3|-4"}));
  EXPECT_EQ(Listed(form), QStringList());
  EXPECT_TRUE(form->DBGrid2->isHidden());

  // The conversion tab offers it again; converted and undone elsewhere meanwhile, the undo is refused.
  auto* conversion = Open<TForm265>("REQ_Requisicao_Conv", "Form265");
  ASSERT_NE(conversion, nullptr);
  EXPECT_EQ(Listed(conversion), QStringList{"1"});
  ConvertElsewhere(1);
  window->Action("REQ_Requisicao_Desf")->trigger();
  ASSERT_EQ(ActiveForm<TForm267>(), form);
  SearchBy(form, 0, "1");
  ASSERT_EQ(Listed(form), QStringList{"1"});
  TContrT19_SAID elsewhere;
  elsewhere.OBJ_MODEL.T19_NUMSAIDA = 1;
  ASSERT_TRUE(elsewhere.DesfazConversao());
  Click(form->BotaoExclui, {IconBox(log, QMessageBox::Yes), IconBox(log)});
  EXPECT_EQ(log.Texts.back(), kDocumentoAlterado);
  EXPECT_EQ(log.Icons.back(), QMessageBox::Critical);
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|9", "2|5", "3|-4"}));
  EXPECT_EQ(Listed(form), QStringList{"1"});
}

} // namespace requisition_windows_test
} // namespace quendor::testing
