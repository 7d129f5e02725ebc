// The three requisition entry tabs driven through the real main window: the ribbon's action opens the
// tab, the header is filled, materials are named by number, bar code or original number (typed or
// picked in the search dialog), the refusals and questions are answered, OK saves, the note opens for
// the new number, and the rows and balances are read back from the tables.

#include "platform/ui/button_edit.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_lookup_combo.h"
#include "tests/app/movements/entry_window_support.h"
#include "tests/app/movements/note_capture.h"
#include "tests/app/registers/material_fixture.h"

#include <QPushButton>
#include <QToolButton>

namespace quendor::testing {
namespace requisition_entry_test {

// Each test that checks a successful save expects this as the last text of its box log, after the
// refusals and questions met on the way.
const QString kSaved = QString::fromUtf8("Gravação realizada com sucesso.");

// The three tabs: action, form name, caption and the input that names the material.
struct TFamilyMember {
  QString Action;
  // Compared with the object name of the document that becomes active, so a ribbon action wired to
  // another tab fails in Open.
  QString FormName;
  QString Caption;
  // Object name of the input, not its label. On the number tab it is frNumMaterial itself; on the
  // two code tabs frNumMaterial is a separate field that shows the number found for the code.
  QString KeyInput;
};
const TFamilyMember kByNumber{"REQ_RequisNumero_Inc", "Form250",
                              QString::fromUtf8("Inclusão de Requisições - Por Número"), "frNumMaterial"};
const TFamilyMember kByBarCode{"REQ_RequisCodBarra_Inc", "Form260",
                               QString::fromUtf8("Inclusão de Requisições - Por Cód. Barras"), "frCodBarra"};
const TFamilyMember kByOriginal{"REQ_RequisNumFabric_Inc", "Form261",
                                QString::fromUtf8("Inclusão de Requisições - Por No. Original"),
                                "frNumOriginal"};

// Row numbers matter here: materials, employees and requisitions are expected by number, and those
// numbers follow the order of insertion. A row added in the middle of SetUp would shift the
// expected strings of several tests, so new rows belong at the end.
class RequisitionEntry : public EntryWindowFixture {
protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    PrepareFolder();
    // Materials 1 to 6; 3 deactivated, 4 deleted, 5 without cost, 6 without bar code or original number.
    Exec(MaterialInsert({.Name = "PARAFUSO",
                         .CodBarra = "'7891'",
                         .NumOriginal = "'P-1'",
                         .EstqAtual = 10,
                         .Custo = 1.5,
                         .Unidade = "'PC'"}));
    // The cost of 2 is what the saved rows expect for this material, even in the test that raises
    // it to 9 halfway.
    Exec(MaterialInsert({.Name = "PORCA",
                         .CodBarra = "'7892'",
                         .NumOriginal = "'P-2'",
                         .EstqAtual = 4,
                         .Custo = 2,
                         .Unidade = "'UN'"}));
    // Complete apart from the deactivated flag: it has codes, stock and a cost, so a refusal can
    // come from that flag alone.
    Exec(MaterialInsert({.Name = "BROCA",
                         .CodBarra = "'7893'",
                         .NumOriginal = "'P-3'",
                         .Desativado = true,
                         .EstqAtual = 1,
                         .Custo = 3}));
    // Desativado is not set here; the deletion date in Exclusao is what has to make the lookup
    // refuse it.
    Exec(MaterialInsert({.Name = "LIXA",
                         .CodBarra = "'7894'",
                         .NumOriginal = "'P-4'",
                         .Exclusao = "'2024-01-02'",
                         .EstqAtual = 1,
                         .Custo = 1}));
    Exec(MaterialInsert({.Name = "ARRUELA", .CodBarra = "'7895'", .NumOriginal = "'P-5'", .EstqAtual = 2}));
    // A balance of 0 on purpose: the removal test adds this material with quantity 1, which shows
    // that a requisition does not ask for stock. Its cost of 2,5 lets it pass the check on the
    // value.
    Exec(MaterialInsert({.Name = "BUCHA", .EstqAtual = 0, .Custo = 2.5, .Unidade = "'CX'"}));
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('ANA', False)");   // 1
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('BRUNO', True)");  // 2
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('CARLA', False)"); // 3
    StartActive();
    // These two settings give the formats the first test checks, ",0.000" for quantities and
    // ",0.00" for values, and so the "4,000 1,50 6,00" expected in the note. They are set before a
    // test opens a tab.
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
  }

  // Triggers the ribbon action and takes whichever document is active afterwards. The new tab's
  // caption is expected last in the list, also when an earlier tab is still open. A null result
  // has already been recorded as a failure, but the caller still has to stop with ASSERT_NE before
  // using it.
  QWidget* Open(const TFamilyMember& member) {
    window->Action(member.Action)->trigger();
    QWidget* form = window->AdvOfficeMDITabSet1()->ActiveDocument();
    EXPECT_NE(form, nullptr);
    if (form != nullptr) {
      EXPECT_EQ(form->objectName(), member.FormName);
      EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(), member.Caption);
    }
    return form;
  }

  // Finds a child by class and name together, so T may be a base class when the test needs just
  // the plain input. EXPECT_NE records a miss without ending the test, and null is still returned.
  template <class T> static T* W(QWidget* form, const QString& name) {
    auto* widget = form->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
  }

  // Names the material by `key` in the member's input, types the quantity and clicks the add button.
  void AddItem(QWidget* form, const TFamilyMember& member, const QString& key, const QString& qty,
               std::vector<TModalScript::TStep> steps = {}) {
    // The qualified name is required: this class's own AddItem hides the base one, which takes the
    // widgets instead of the form.
    EntryWindowFixture::AddItem(W<QLineEdit>(form, member.KeyInput), W<QLineEdit>(form, "frQtd"),
                                W<QPushButton>(form, "BotaoAdicionaMaterial"), key, qty, std::move(steps));
  }
  static QStringList Column(QWidget* form, int column) {
    // In DBGrid2 column 1 is the material's name and column 4 the row's total, both read as
    // displayed text.
    return EntryWindowFixture::Column(W<platform::TDBGrid>(form, "DBGrid2"), column);
  }
  // The steps after a successful save: the success box, then the requisition's note, previewed at once,
  // whose pages' text is kept in `note`.
  static TSteps Saved(TBoxLog& log, std::string& note) { return {Box(log), NoteStep("Form396", note)}; }
  std::vector<std::string> Balances() {
    return Rows("Select T04_NumMaterial, T04_EstqAtual From T04_MATE Order By T04_NumMaterial");
  }
  // The balances inserted in SetUp, as "number|balance". Tests compare against them after saving,
  // because a requisition must leave the stock as it was.
  const std::vector<std::string> kBalances{"1|10", "2|4", "3|1", "4|1", "5|2", "6|0"};
};

// One pass through the whole number tab. Box texts pile up in a single log and are compared once,
// in order, after the save, so a step added in between that opens a box also needs its text in
// that list.
TEST_F(RequisitionEntry, ByNumberSavesTheListWithoutMovingStockAndOpensTheNoteOfTheNewNumber) {
  QWidget* form = Open(kByNumber);
  ASSERT_NE(form, nullptr);
  auto* frData = W<platform::TDateEdit>(form, "frData");
  auto* frNumFunc = W<platform::TDBLookupComboBox>(form, "frNumFunc");
  auto* frObs = W<QLineEdit>(form, "frObs");
  auto* frNumMaterial = W<platform::TButtonEdit>(form, "frNumMaterial");
  auto* frMaterial = W<QLineEdit>(form, "frMaterial");
  auto* frUNIDADE = W<QLineEdit>(form, "frUNIDADE");
  auto* frQtd = W<platform::TCalcEdit>(form, "frQtd");
  auto* frValor = W<platform::TCalcEdit>(form, "frValor");
  auto* frTotal = W<platform::TCalcEdit>(form, "frTotal");
  auto* add = W<QPushButton>(form, "BotaoAdicionaMaterial");
  EXPECT_EQ(add->text(), QString::fromUtf8("Adicionar item à requisição"));
  EXPECT_EQ(frData->Date(), QDate::currentDate());
  EXPECT_EQ(frQtd->Value(), 1);
  EXPECT_EQ(frQtd->DisplayFormat(), ",0.000");
  EXPECT_EQ(frValor->DisplayFormat(), ",0.00");
  EXPECT_EQ(frNumFunc->count(), 2); // active employees only: ANA, CARLA
  // The unit value cannot be typed; it is filled from the material's cost.
  EXPECT_FALSE(frValor->isEnabled());

  TBoxLog log;
  // A date before 2001 is a requisition date like any other.
  Type(frData->Edit(), "05032000");
  Choose(frNumFunc, "ANA");
  // Typed in lower case but expected as "URGENTE" in both the table and the note.
  TypeText(frObs, "urgente");
  // Letters become "0" on leaving, and adding then asks for the material.
  TypeAndLeave(frNumMaterial, "ab");
  EXPECT_EQ(frNumMaterial->text(), "0");
  Click(add, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), frNumMaterial);
  // A deactivated and a deleted material are not found.
  for (const QString number : {"3", "4"}) {
    // Leaving the field opens the box, and afterwards the number is "0" and the focus is back in
    // it, so the next number can be typed straight away.
    TypeAndLeave(frNumMaterial, number, {Box(log)});
    EXPECT_EQ(frNumMaterial->text(), "0");
    EXPECT_EQ(QApplication::focusWidget(), frNumMaterial);
  }
  TypeAndLeave(frNumMaterial, "1");
  EXPECT_EQ(frMaterial->text(), "PARAFUSO");
  EXPECT_EQ(frUNIDADE->text(), "PC");
  EXPECT_EQ(frValor->Value(), 1.5);
  // A material that is found sends the focus on to the quantity, while a refused one keeps it in
  // the number.
  EXPECT_EQ(QApplication::focusWidget(), frQtd);
  TypeAndLeave(frQtd, "4");
  // 4 units at the cost of 1,5 give 6, worked out on leaving the quantity and before the item is
  // added.
  EXPECT_EQ(frTotal->Value(), 6);
  Click(add);
  EXPECT_EQ(frNumMaterial->text(), "");
  EXPECT_EQ(frMaterial->text(), "");
  // After an item is added the quantity returns to 1, not to 0, so the next material can be added
  // without typing one.
  EXPECT_EQ(frQtd->Value(), 1);
  EXPECT_EQ(frValor->Value(), 0);
  EXPECT_EQ(QApplication::focusWidget(), frNumMaterial);
  // The unit value is the cost when the material was named, not a later one.
  TypeAndLeave(frNumMaterial, "2");
  // Changed between naming the material and adding it. The row must still be 2,5 x 2 = 5; reading
  // the cost again on adding would give 2,5 x 9 = 22,5.
  Exec("Update T04_MATE Set T04_Custo = 9 Where T04_NumMaterial = 2");
  Type(frQtd, "2,5");
  Click(add);
  // Refusals: the same material again, a material without cost, a quantity of 0.
  AddItem(form, kByNumber, "1", "1", {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), frNumMaterial);
  AddItem(form, kByNumber, "5", "1", {Box(log)});
  // Material 6 has a cost, so the quantity of 0 is the one thing left to refuse.
  AddItem(form, kByNumber, "6", "0", {Box(log)});
  // The focus goes to the input at fault: the quantity here, the material's number after the
  // repeated item.
  EXPECT_EQ(QApplication::focusWidget(), frQtd);
  EXPECT_EQ(Column(form, 1), QStringList({"PARAFUSO", "PORCA"}));
  // The list shows its values in the settings' format, as every document's list does.
  EXPECT_EQ(Column(form, 4), QStringList({"6,00", "5,00"}));
  // 6,00 + 5,00; the three refused items added nothing to the footer.
  EXPECT_EQ(W<platform::TDBGrid>(form, "DBGrid2")->TotalText("MEM_TOTAL"), "11,00");

  std::string note;
  Click(W<QPushButton>(form, "BotaoOK"), Saved(log, note));
  const QString notFound = QString::fromUtf8("Número do material inexistente ou desativado.");
  // In order: adding with number "0", materials 3 and 4, material 1 again, material 5 without a
  // cost, material 6 with quantity 0, and the save.
  EXPECT_EQ(log.Texts, (std::vector<QString>{
                           QString::fromUtf8("O número do material precisa ser informado."), notFound,
                           notFound, QString::fromUtf8("Este item já foi adicionado a esta requisição."),
                           QString::fromUtf8("O valor deve ser maior que zero."),
                           QString::fromUtf8("A quantidade informada não é válida."), kSaved}));
  // The date typed goes to T19_DataRequis while T19_Data stays empty, and T19_Saida False is what
  // keeps the document a requisition rather than an issue.
  EXPECT_EQ(Rows("Select T19_NumSaida, T19_NumCC, T19_NumFunc, T19_Data, T19_DataRequis, T19_NF, T19_Obs1, "
                 "T19_Obs2, T19_Saida, T19_Exclusao From T19_SAI1"),
            std::vector<std::string>{"1|-1|1||05/03/2000||URGENTE||False|"});
  EXPECT_EQ(
      Rows("Select T20_NumSaida, T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, T20_NumKit, T20_QtdKit "
           "From T20_SAI2 Order By T20_NumMaterial"),
      (std::vector<std::string>{"1|1|4|1,5|6|0|0", "1|2|2,5|2|5|0|0"}));
  EXPECT_EQ(Balances(), kBalances);
  // The note's total line adds the quantities as well as the values: 4 + 2,5 = 6,500 and 6 + 5 =
  // 11,00.
  ExpectTextsInOrder(note,
                     {"05/03/2000", "Requisição 000001", "Funcionário: ANA", "PARAFUSO 1 PC 4,000 1,50 6,00",
                      "PORCA 2 UN 2,500 2,00 5,00", "Total do Pedido: 6,500 11,00", "URGENTE"});
  // Ready for the next requisition on the same day.
  EXPECT_EQ(frData->Date(), QDate(2000, 3, 5));
  // The employee, the remark and the list are emptied by a successful save, while the date is
  // kept.
  EXPECT_EQ(frNumFunc->Text(), "");
  EXPECT_EQ(frObs->text(), "");
  EXPECT_EQ(Column(form, 1), QStringList());
  EXPECT_EQ(QApplication::focusWidget(), frData->Edit());
}

TEST_F(RequisitionEntry, TheHeaderIsCheckedOnOkAndAFutureDateStaysOnlyAfterYes) {
  QWidget* form = Open(kByNumber);
  ASSERT_NE(form, nullptr);
  auto* frData = W<platform::TDateEdit>(form, "frData");
  auto* frNumFunc = W<platform::TDBLookupComboBox>(form, "frNumFunc");
  auto* ok = W<QPushButton>(form, "BotaoOK");
  TBoxLog log;
  // Both the items and the employee are missing here, but a single box opens, about the items: the
  // list is checked before the employee.
  Click(ok, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), W<QWidget>(form, "frNumMaterial"));
  AddItem(form, kByNumber, "2", "1");
  Click(ok, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), frNumFunc);

  // An emptied date is today again on leaving; tomorrow asks, and No keeps the focus in the date.
  frData->Edit()->setFocus();
  frData->Clear();
  Through({}, [&] { QTest::keyClick(frData->Edit(), Qt::Key_Tab); });
  EXPECT_EQ(frData->Date(), QDate::currentDate());
  const QDate tomorrow = QDate::currentDate().addDays(1);
  Type(frData->Edit(), tomorrow.toString("ddMMyyyy"));
  // After No the date stays as typed, so the next Tab asks the same question again; that is why
  // the log holds it twice.
  Through({Box(log, QMessageBox::No)}, [&] { QTest::keyClick(frData->Edit(), Qt::Key_Tab); });
  EXPECT_EQ(QApplication::focusWidget(), frData->Edit());
  Through({Box(log, QMessageBox::Yes)}, [&] { QTest::keyClick(frData->Edit(), Qt::Key_Tab); });
  EXPECT_EQ(frData->Date(), tomorrow);
  Choose(frNumFunc, "CARLA");
  std::string note;
  // Saving with tomorrow's date opens no further question once Yes was given: the steps go
  // straight to the success box and the note.
  Click(ok, Saved(log, note));

  const QString future =
      QString::fromUtf8("A data informada é posterior a data de hoje, que está \rconfigurado no "
                        "seu computador. Deseja prosseguir ?");
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{QString::fromUtf8("É necessário incluir pelos menos um item à requisição."),
                                  QString::fromUtf8("O funcionário precisa ser informado."), future, future,
                                  kSaved}));
  // Employee 3 is CARLA by order of insertion, although she is second in the combo, which leaves
  // out the deactivated BRUNO.
  EXPECT_EQ(Rows("Select T19_NumFunc, T19_DataRequis, T19_Saida From T19_SAI1"),
            std::vector<std::string>{"3|" + tomorrow.toString("dd/MM/yyyy").toStdString() + "|False"});
}

TEST_F(RequisitionEntry, AnItemIsRemovedOnlyAfterYesFromTheButtonOrADoubleClick) {
  QWidget* form = Open(kByNumber);
  ASSERT_NE(form, nullptr);
  auto* grid = W<platform::TDBGrid>(form, "DBGrid2");
  TBoxLog log;
  {
    // Nothing to remove: no question.
    TModalScript script({Box(log)});
    // The scripted answer must be left over: one step remaining means that no box opened to use
    // it.
    QTest::mouseClick(W<QPushButton>(form, "BotaoExcluiMaterial"), Qt::LeftButton);
    EXPECT_EQ(script.Remaining(), 1u);
  }
  AddItem(form, kByNumber, "1", "1");
  AddItem(form, kByNumber, "2", "1");
  AddItem(form, kByNumber, "6", "1");
  // Selects a row as a user does, by clicking the middle of its name cell. visualRect gives
  // viewport coordinates, so the click is sent to the viewport and not to the grid.
  const auto choose = [&](int row) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(row, 1)).center());
  };
  choose(1);
  Click(W<QPushButton>(form, "BotaoExcluiMaterial"), {Box(log, QMessageBox::No)});
  EXPECT_EQ(Column(form, 1), QStringList({"PARAFUSO", "PORCA", "BUCHA"}));
  // The row is chosen again after the No, so the second attempt does not depend on the selection
  // having survived the box.
  choose(1);
  Click(W<QPushButton>(form, "BotaoExcluiMaterial"), {Box(log, QMessageBox::Yes)});
  EXPECT_EQ(Column(form, 1), QStringList({"PARAFUSO", "BUCHA"}));
  choose(0);
  Through({Box(log, QMessageBox::Yes)}, [&] {
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                       grid->visualRect(grid->model()->index(0, 1)).center());
  });
  EXPECT_EQ(Column(form, 1), QStringList({"BUCHA"}));
  const QString question = QString::fromUtf8("Confirma a exclusão do item nesta requisição ?");
  // Three questions for the No, the Yes on the button and the Yes on the double click; each
  // attempt asks once.
  EXPECT_EQ(log.Texts, (std::vector<QString>{question, question, question}));
  // A material removed may be added again.
  AddItem(form, kByNumber, "2", "3");
  // PORCA comes back at the end of the list, not in its old second place.
  EXPECT_EQ(Column(form, 1), QStringList({"BUCHA", "PORCA"}));
}

TEST_F(RequisitionEntry, AFailedSaveKeepsTheRequisitionOnScreenForAnotherTry) {
  QWidget* form = Open(kByNumber);
  ASSERT_NE(form, nullptr);
  Choose(W<platform::TDBLookupComboBox>(form, "frNumFunc"), "ANA");
  AddItem(form, kByNumber, "1", "2");
  TBoxLog log;
  // Makes whatever runs through Query1 throw before it executes. The exception's text is expected
  // at the end of the error box, after the fixed message.
  dm->Query1().BeforeExecute = [](qorvan::TQORVANQuery&) { throw std::runtime_error("falha injetada"); };
  Click(W<QPushButton>(form, "BotaoOK"), {Box(log)});
  // Has to be cleared before OK is pressed again, or the second save would fail in the same way.
  dm->Query1().BeforeExecute = nullptr;
  EXPECT_EQ(log.Texts,
            std::vector<QString>{QString::fromUtf8("Ocorreu um erro na gravação do registro no banco de "
                                                   "dados.\rMensagem de erro original: falha injetada")});
  // Both tables must be empty: neither a header without items nor items without a header may
  // remain.
  EXPECT_EQ(Rows("Select * From T19_SAI1"), std::vector<std::string>());
  EXPECT_EQ(Rows("Select * From T20_SAI2"), std::vector<std::string>());
  EXPECT_EQ(Column(form, 1), QStringList({"PARAFUSO"}));
  EXPECT_EQ(W<platform::TDBLookupComboBox>(form, "frNumFunc")->Text(), "ANA");
  std::string note;
  // Nothing is typed again; the second save works from the list and the employee left on screen.
  Click(W<QPushButton>(form, "BotaoOK"), Saved(log, note));
  EXPECT_EQ(Rows("Select T20_NumMaterial, T20_Qtd From T20_SAI2"), std::vector<std::string>{"1|2"});
  // The rolled-back attempt used no number.
  ExpectTextsInOrder(note, {"Requisição 000001", "PARAFUSO 1 PC 2,000 1,50 3,00"});
}

// The bar-code and original-number tabs: the code finds the material and shows its number; an unknown,
// deactivated or deleted code, an empty code and a material picked without a code are refused.
TEST_F(RequisitionEntry, TheCodeTabsNameTheMaterialByItsCodeAndRefuseAMissingOne) {
  // What differs between the two code tabs: the codes of materials 1 to 4 and the two refusal
  // texts. The expected rows, totals and balances are the same for both.
  struct TCase {
    const TFamilyMember& Member;
    QString Found, Second, Deactivated, Deleted;
    const char* NotFound;
    const char* Missing;
  };
  const TCase cases[] = {
      {kByBarCode, "7891", "7892", "7893", "7894", "Código de barras do material inexistente ou desativado.",
       "O código de barras precisa ser informado."},
      {kByOriginal, "P-1", "P-2", "P-3", "P-4", "Número original do material inexistente ou desativado.",
       "O numero original precisa ser informado."},
  };
  // Counts the requisitions over both passes, which share one folder: the bar-code tab saves
  // number 1 and the original-number tab number 2.
  int number = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Member.Action.toStdString());
    QWidget* form = Open(c.Member);
    ASSERT_NE(form, nullptr);
    auto* key = W<platform::TButtonEdit>(form, c.Member.KeyInput);
    auto* frNumMaterial = W<QLineEdit>(form, "frNumMaterial");
    TBoxLog log;
    // "X9" belongs to no material; the other two belong to materials that exist but may not be
    // used. The same text is expected for all three.
    for (const QString& code : {c.Deactivated, c.Deleted, QString("X9")}) {
      TypeAndLeave(key, code, {Box(log)});
      EXPECT_EQ(frNumMaterial->text(), "0");
      EXPECT_EQ(QApplication::focusWidget(), key);
    }
    TypeAndLeave(key, c.Found);
    EXPECT_EQ(frNumMaterial->text(), "1");
    EXPECT_EQ(W<QLineEdit>(form, "frMaterial")->text(), "PARAFUSO");
    EXPECT_EQ(QApplication::focusWidget(), W<QWidget>(form, "frQtd"));
    // The quantity is left at its initial 1, hence the row "1|1|1,5|1,5" below.
    Click(W<QPushButton>(form, "BotaoAdicionaMaterial"));
    EXPECT_EQ(key->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), key);
    AddItem(form, c.Member, c.Found, "1", {Box(log)}); // already listed
    EXPECT_EQ(QApplication::focusWidget(), key);
    // Picked in the search dialog without a code: the code stays empty and adding is refused.
    PickMaterial(key, "BUCHA");
    EXPECT_EQ(frNumMaterial->text(), "6");
    EXPECT_EQ(key->text(), "");
    // Material 6 is known by its number at this point, yet adding is refused: these tabs check the
    // code, not the number.
    Click(W<QPushButton>(form, "BotaoAdicionaMaterial"), {Box(log)});
    EXPECT_EQ(QApplication::focusWidget(), key);
    // Nothing picked: the code is emptied and focused.
    Type(key, "ABC");
    // Escape closes the search dialog without a choice. The "ABC" typed before it opens no box of
    // its own, so the log has no fourth "not found" text.
    Click(key->Button(), {Window("Form126", [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); })});
    EXPECT_EQ(key->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), key);
    AddItem(form, c.Member, c.Second, "2,5");
    Choose(W<platform::TDBLookupComboBox>(form, "frNumFunc"), "ANA");
    std::string note;
    ++number;
    Click(W<QPushButton>(form, "BotaoOK"), Saved(log, note));

    const QString notFound = QString::fromUtf8(c.NotFound);
    EXPECT_EQ(log.Texts,
              (std::vector<QString>{notFound, notFound, notFound,
                                    QString::fromUtf8("Este item já foi adicionado a esta requisição."),
                                    QString::fromUtf8(c.Missing), kSaved}));
    // Filtered by number because the rows of the first pass are still in the table during the
    // second.
    EXPECT_EQ(Rows("Select T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, T20_NumKit, T20_QtdKit From "
                   "T20_SAI2 Where T20_NumSaida = " +
                   std::to_string(number) + " Order By T20_NumMaterial"),
              (std::vector<std::string>{"1|1|1,5|1,5|0|0", "2|2,5|2|5|0|0"}));
    // The five fixed zeros fit a number of one digit, enough for the two passes. The totals are 1
    // + 2,5 = 3,500 and 1,50 + 5,00 = 6,50.
    ExpectTextsInOrder(note, {"Requisição 00000" + std::to_string(number), "Funcionário: ANA",
                              "PARAFUSO 1 PC 1,000 1,50 1,50", "PORCA 2 UN 2,500 2,00 5,00",
                              "Total do Pedido: 3,500 6,50"});
  }
  EXPECT_EQ(Rows("Select T19_NumCC, T19_Saida From T19_SAI1"),
            (std::vector<std::string>{"-1|False", "-1|False"}));
  // Checked once after both saves, so a movement of stock by either tab would show here.
  EXPECT_EQ(Balances(), kBalances);
}

} // namespace requisition_entry_test
} // namespace quendor::testing
