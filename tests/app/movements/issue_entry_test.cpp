// The issue entry tabs driven through the real main window: the ribbon's action opens the tab, the
// header is filled, items are named by number, bar code or original number (typed or picked in the
// search dialog), the stock warnings and refusals are answered, OK is pressed; the issue, its items
// and the balances are then read back from the tables.

#include "app/movements/Prog270.h"
#include "app/movements/Prog280.h"
#include "app/movements/Prog281.h"
#include "app/movements/item_list.h"
#include "tests/app/movements/entry_window_support.h"
#include "tests/app/movements/note_capture.h"
#include "tests/app/registers/material_fixture.h"

#include "engine/os/os_fault_injector.h"

#include <QDate>
#include <QToolButton>
#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace quendor::testing {
namespace issue_entry_test {

const QString kSaved = QString::fromUtf8("Gravação realizada com sucesso.");
const QString kBelowMinimum =
    QString::fromUtf8("Com esta saída, este material ficará com saldo abaixo do estoque mínimo.");
const QString kNegative =
    QString::fromUtf8("Com esta saída, este material ficará com saldo negativo.\rDeseja prosseguir ?");
const QString kDuplicate = QString::fromUtf8("Este item já foi adicionado a esta saída.");

class IssueEntryWindows : public EntryWindowFixture {
protected:
  void SetUp() override {
    EntryWindowFixture::SetUp();
    PrepareFolder();
    // 1: balance 10, minimum 8; 2: balance 5, no minimum; 3: balance 10, minimum 8; 4: deactivated.
    Exec(MaterialInsert({.Name = "PARAFUSO",
                         .CodBarra = "'789001'",
                         .NumOriginal = "'PF-10'",
                         .EstqMinimo = 8,
                         .EstqAtual = 10,
                         .Custo = 2}));
    Exec(MaterialInsert({.Name = "PORCA",
                         .CodBarra = "'789002'",
                         .NumOriginal = "'PC-20'",
                         .EstqAtual = 5,
                         .Custo = 0.5,
                         .Unidade = "'PC'"}));
    Exec(MaterialInsert({.Name = "ARRUELA", .EstqMinimo = 8, .EstqAtual = 10, .Custo = 1}));
    Exec(MaterialInsert(
        {.Name = "BROCA", .CodBarra = "'789004'", .Desativado = true, .EstqAtual = 3, .Custo = 1}));
    Exec("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('MANUTENCAO', False)"); // 1
    Exec("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('OBRAS', False)");      // 2
    Exec("Insert into T07_CC (T07_CentroCusto, T07_Desativado) Values ('ANTIGO', True)");      // 3
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('JOAO', False)");     // 1
  }

  // Types into the form's key input and leaves it with Tab, answering the boxes with `steps`.
  void TypeKey(TIssueEntryForm* form, const QString& key, TSteps steps = {}) {
    TypeAndLeave(form->KeyInput, key, std::move(steps));
  }
  // Names the material by `key`, types the quantity and presses "Adicionar item".
  void AddItem(TIssueEntryForm* form, const QString& key, const QString& qty, TSteps steps = {}) {
    EntryWindowFixture::AddItem(form->KeyInput, form->frQtd, form->BotaoAdicionaMaterial, key, qty,
                                std::move(steps));
  }
  void FillHeader(TIssueEntryForm* form) {
    Choose(form->frNumCC, "OBRAS");
    Choose(form->frNumFunc, "JOAO");
  }
  // Every issue as number|cost centre|employee|date|document|note, and every item as
  // issue|material|qty|value|total|kit.
  std::vector<std::string> Issues() {
    return Rows("Select T19_NumSaida, T19_NumCC, T19_NumFunc, T19_Data, T19_NF, T19_Obs1, T19_Saida From "
                "T19_SAI1 Order By T19_NumSaida");
  }
  std::vector<std::string> Items() {
    return ItemRows("T20_NumSaida, T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, T20_NumKit, T20_QtdKit",
                    "");
  }
  // `columns` of the items (of issue `where`, when given) in the order they were written.
  std::vector<std::string> ItemRows(const std::string& columns, const std::string& where) {
    std::vector<std::string> rows;
    for (const std::string& row :
         Rows("Select T20_SEQUENCIAL, " + columns + " From T20_SAI2 " + where + " Order By T20_SEQUENCIAL"))
      rows.push_back(row.substr(row.find('|') + 1));
    return rows;
  }
  std::vector<std::string> Balances() {
    std::vector<std::string> balances;
    for (const std::string& row :
         Rows("Select T04_NumMaterial, T04_EstqAtual From T04_MATE Order By T04_NumMaterial"))
      balances.push_back(row.substr(row.find('|') + 1));
    return balances;
  }
  static std::string Date(const QDate& date) { return date.toString("dd/MM/yyyy").toStdString(); }
};

TEST_F(IssueEntryWindows, AnIssueByNumberWarnsOnStockRefusesBadItemsAndPostsItsBalances) {
  StartActive();
  auto* form = OpenTab<TForm270>("SAI_SaidaNumero_Inc", "Form270");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(
      window->AdvOfficeMDITabSet1()->FindByCaption(QString::fromUtf8("Inclusão de Saídas - Por Número")),
      form);
  EXPECT_EQ(QApplication::focusWidget(), form->frNF);
  EXPECT_EQ(form->frData->Date(), QDate::currentDate());
  EXPECT_EQ(form->frNumCC->Text(), "");
  EXPECT_EQ(form->frNumCC->count(), 2);
  EXPECT_EQ(form->DBGrid2->model()->headerData(1, Qt::Horizontal).toString(),
            QString::fromUtf8("Itens que compõem esta saída"));

  TBoxLog log;
  TypeText(form->frNF, "nf-7");
  FillHeader(form);
  Type(form->frObs, "obra norte");

  // Found by number (leading zeros dropped): name, cost, balance and unit; the focus to the quantity.
  TypeKey(form, "003");
  EXPECT_EQ(form->frNumMaterial->text(), "3");
  EXPECT_EQ(form->frMaterial->text(), "ARRUELA");
  EXPECT_EQ(form->frSaldo->Value(), 10);
  EXPECT_EQ(form->frValor->Value(), 1);
  EXPECT_EQ(form->frUNIDADE->text(), "UN");
  EXPECT_EQ(QApplication::focusWidget(), form->frQtd);
  // 10 - 3 is below the minimum 8: the information, and the item is added.
  Type(form->frQtd, "3");
  Click(form->BotaoAdicionaMaterial, {Box(log)});
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"ARRUELA"}));
  EXPECT_EQ(form->frNumMaterial->text(), "");
  EXPECT_EQ(form->frQtd->Value(), 1);
  EXPECT_EQ(form->frSaldo->Value(), 0);
  EXPECT_EQ(QApplication::focusWidget(), form->frNumMaterial);

  // The same material again is refused; a quantity of 0 too, with the focus in the quantity.
  AddItem(form, "3", "1", {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frNumMaterial);
  AddItem(form, "1", "0", {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frQtd);
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"ARRUELA"}));

  // 10 - 12: the information, then the question; No leaves the list, Yes adds the item.
  AddItem(form, "1", "12", {Box(log), Box(log, QMessageBox::No)});
  EXPECT_EQ(QApplication::focusWidget(), form->frNumMaterial);
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"ARRUELA"}));
  Click(form->BotaoAdicionaMaterial, {Box(log), Box(log, QMessageBox::Yes)});
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"ARRUELA", "PARAFUSO"}));

  // A deactivated material is not found: its message, "0" and the focus kept.
  TypeKey(form, "4", {Box(log)});
  EXPECT_EQ(form->frNumMaterial->text(), "0");
  EXPECT_EQ(QApplication::focusWidget(), form->frNumMaterial);

  // Picked in the search dialog, with the value typed over the cost.
  PickMaterial(form->KeyInput, "PORC");
  EXPECT_EQ(form->frNumMaterial->text(), "2");
  EXPECT_EQ(form->frMaterial->text(), "PORCA");
  EXPECT_EQ(form->frUNIDADE->text(), "PC");
  EXPECT_EQ(QApplication::focusWidget(), form->frQtd);
  Type(form->frQtd, "2");
  Type(form->frValor, "1,5");
  QTest::keyClick(form->frValor, Qt::Key_Tab);
  EXPECT_EQ(form->frTotal->Value(), 3);
  Click(form->BotaoAdicionaMaterial);
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"ARRUELA", "PARAFUSO", "PORCA"}));
  EXPECT_EQ(form->DBGrid2->TotalText(kMemTotal), "30,00"); // 3 + 24 + 3
  // The list shows quantities and values in the settings' formats, as the receipt's list does; what the
  // look-up fills in is shown, never typed.
  EXPECT_EQ(Column(form->DBGrid2, 2), QStringList({"3,00", "12,00", "2,00"}));
  EXPECT_EQ(Column(form->DBGrid2, 3), QStringList({"1,00", "2,00", "1,50"}));
  EXPECT_EQ(Column(form->DBGrid2, 4), QStringList({"3,00", "24,00", "3,00"}));
  for (QWidget* shown :
       std::initializer_list<QWidget*>{form->frMaterial, form->frUNIDADE, form->frSaldo, form->frTotal})
    EXPECT_FALSE(shown->isEnabled()) << shown->objectName().toStdString();

  // Removing an item asks: No keeps it, Yes removes the current row.
  Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::No)});
  EXPECT_EQ(form->DBGrid2->model()->rowCount(), 3);

  // A cost centre missing refuses the header and keeps everything.
  form->frNumCC->SetKeyValue(platform::TDBLookupComboBox::kNoKey);
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frNumCC);
  EXPECT_EQ(form->DBGrid2->model()->rowCount(), 3);
  EXPECT_TRUE(Issues().empty());

  Choose(form->frNumCC, "OBRAS");
  std::string note;
  Click(form->BotaoOK, {Box(log), NoteStep("Form370", note)});
  // The note of the new issue, its number in the title.
  ExpectTextsInOrder(note,
                     {"Nota de Saída: 000001", "ARRUELA", "PARAFUSO", "PORCA", "Total da Nota: 17,00 30,00"});
  EXPECT_EQ(Issues(),
            std::vector<std::string>{"1|2|1|" + Date(QDate::currentDate()) + "|NF-7|OBRA NORTE|True"});
  EXPECT_EQ(Items(), (std::vector<std::string>{"1|3|3|1|3|0|0", "1|1|12|2|24|0|0", "1|2|2|1,5|3|0|0"}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"-2", "3", "7", "3"}));

  // Ready for the next issue: header (but the date) and list empty.
  EXPECT_EQ(form->frNF->text(), "");
  EXPECT_EQ(form->frObs->text(), "");
  EXPECT_EQ(form->frNumCC->Text(), "");
  EXPECT_EQ(form->frNumFunc->Text(), "");
  EXPECT_EQ(form->DBGrid2->model()->rowCount(), 0);
  EXPECT_EQ(form->frData->Date(), QDate::currentDate());
  EXPECT_EQ(QApplication::focusWidget(), form->frNF);

  const QString notFound = QString::fromUtf8("Número do material inexistente ou desativado.");
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{kBelowMinimum, kDuplicate,
                                  QString::fromUtf8("A quantidade informada não é válida."), kBelowMinimum,
                                  kNegative, kBelowMinimum, kNegative, notFound,
                                  QString::fromUtf8("Confirma a exclusão do item ?"),
                                  QString::fromUtf8("O centro de custo precisa ser informado."), kSaved}));
}

// The two code forms: a blank code, an unknown one, and materials found by their code; the code look-up
// gives no minimum stock, so no below-minimum information.
TEST_F(IssueEntryWindows, TheCodeFormsNameMaterialsByBarCodeAndByOriginalNumber) {
  struct Case {
    const char* Action;
    const char* Caption;
    TEntryKey Key;
    const char* Blank;
    const char* NotFound;
    const char* First;
    const char* Second;
    const char* Picked;  // the code material 1 has
    const char* Balance; // material 1's balance then, as shown
  };
  const Case cases[] = {
      {"SAI_SaidaCodBarras_Inc", "Inclusão de Saídas - Por Cód. Barras", TEntryKey::BarCode,
       "O código de barras precisa ser informado.", "Código de barras do material inexistente ou desativado.",
       "789001", "789002", "789001", "10,000"},
      {"SAI_SaidaNumFabric_Inc", "Inclusão de Saídas - Por Num. Original", TEntryKey::Original,
       "O numero original precisa ser informado.", "Número original do material inexistente ou desativado.",
       "pf-10", "PC-20", "PF-10", "7,000"},
  };
  // Quantities with three decimals, values with one: the formats follow the settings on activation.
  Exec("Update T03_CONF Set T03_CasasDecQ = 3, T03_CasasDecV = 1");
  StartActive();
  int issue = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Action);
    window->Action(c.Action)->trigger();
    auto* form = ActiveForm<TIssueEntryForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(window->AdvOfficeMDITabSet1()->FindByCaption(QString::fromUtf8(c.Caption)), form);
    ASSERT_EQ(form->KeyInput, c.Key == TEntryKey::BarCode ? form->frCodBarra : form->frNumOriginal);
    EXPECT_EQ(form->frNumMaterial->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(form->frNumMaterial->isReadOnly());
    FillHeader(form);

    TBoxLog log;
    form->KeyInput->clear();
    Click(form->BotaoAdicionaMaterial, {Box(log)});
    EXPECT_EQ(QApplication::focusWidget(), form->KeyInput);
    TypeKey(form, "XYZ", {Box(log)});
    EXPECT_EQ(form->frNumMaterial->text(), "0");
    EXPECT_EQ(QApplication::focusWidget(), form->KeyInput);
    // Nothing picked in the search dialog: the code emptied and focused.
    Type(form->KeyInput, "ABC");
    Click(form->KeyInput->Button(),
          {Window("Form126", [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); })});
    EXPECT_EQ(form->KeyInput->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), form->KeyInput);
    // Material 1 (10 left, minimum 8) picked: its code and minimum stock come with it, so 10 - 3 informs.
    PickMaterial(form->KeyInput, "PARAF");
    EXPECT_EQ(form->KeyInput->text(), c.Picked);
    EXPECT_EQ(form->frNumMaterial->text(), "1");
    EXPECT_EQ(form->frSaldo->text(), c.Balance);
    EXPECT_EQ(form->frValor->text(), "2,0");
    EXPECT_EQ(QApplication::focusWidget(), form->frQtd);
    Type(form->frQtd, "3");
    Click(form->BotaoAdicionaMaterial, {Box(log)});
    AddItem(form, c.Second, "6", {Box(log, QMessageBox::Yes)});
    EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"PARAFUSO", "PORCA"}));
    EXPECT_EQ(form->KeyInput->text(), "");
    EXPECT_EQ(form->frNumMaterial->text(), "");
    // Typed, the code gives no minimum stock: 10 - 3 goes straight to the duplicate refusal.
    AddItem(form, c.First, "3", {Box(log)});
    std::string note;
    Click(form->BotaoOK, {Box(log), NoteStep("Form370", note)});
    ++issue;
    ExpectTextsInOrder(note, {"Nota de Saída: 00000" + std::to_string(issue), "PARAFUSO", "PORCA"});
    EXPECT_EQ(log.Texts, (std::vector<QString>{QString::fromUtf8(c.Blank), QString::fromUtf8(c.NotFound),
                                               kBelowMinimum, kNegative, kDuplicate, kSaved}));
    EXPECT_EQ(ItemRows("T20_NumMaterial, T20_Qtd", "Where T20_NumSaida = " + std::to_string(issue)),
              (std::vector<std::string>{"1|3", "2|6"}));
    window->AdvOfficeMDITabSet1()->CloseAll();
  }
  EXPECT_EQ(Balances(), (std::vector<std::string>{"4", "-7", "10", "3"}));
}

// With the minimum-stock warning off only the negative-balance question remains; a material without cost
// needs a value typed; a failed save keeps the form; a future date asks on leaving the date and is kept
// on Yes; an issue without items is saved as a header alone, and its note finds nothing to print.
TEST_F(IssueEntryWindows, WarningOffNoCostAFailedSaveAndAFutureDatedIssueWithoutItems) {
  Exec("Update T03_CONF Set T03_AvisoEstMin = False");
  Exec(MaterialInsert({.Name = "LIXA", .EstqAtual = 4})); // 5: no cost
  StartActive();
  auto* form = OpenTab<TForm270>("SAI_SaidaNumero_Inc", "Form270");
  ASSERT_NE(form, nullptr);
  TBoxLog log;
  FillHeader(form);
  AddItem(form, "1", "12", {Box(log, QMessageBox::No)});
  EXPECT_EQ(log.Texts, std::vector<QString>{kNegative});
  EXPECT_EQ(form->DBGrid2->model()->rowCount(), 0);
  // No cost: refused with the focus in the value until one is typed.
  AddItem(form, "5", "1", {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frValor);
  Type(form->frValor, "2");
  Click(form->BotaoAdicionaMaterial);
  EXPECT_EQ(form->DBGrid2->model()->rowCount(), 1);
  // A save that fails keeps header and list, and writes nothing.
  dm->Query1().BeforeExecute = [](qorvan::TQORVANQuery&) { throw std::runtime_error("falha injetada"); };
  Click(form->BotaoOK, {Box(log)});
  dm->Query1().BeforeExecute = nullptr;
  EXPECT_EQ(form->frNumCC->Text(), "OBRAS");
  EXPECT_EQ(form->DBGrid2->model()->rowCount(), 1);
  EXPECT_TRUE(Issues().empty());
  Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  EXPECT_EQ(form->DBGrid2->model()->rowCount(), 0);

  const QDate tomorrow = QDate::currentDate().addDays(1);
  const QString future = QString::fromUtf8("A data informada é posterior a data de hoje, que está "
                                           "\rconfigurado no seu computador. Deseja prosseguir ?");
  Type(form->frData->Edit(), tomorrow.toString("ddMMyyyy"));
  Through({Box(log, QMessageBox::No)}, [form] { QTest::keyClick(form->frData->Edit(), Qt::Key_Tab); });
  EXPECT_TRUE(form->frData->isAncestorOf(QApplication::focusWidget()));
  Through({Box(log, QMessageBox::Yes)}, [form] { QTest::keyClick(form->frData->Edit(), Qt::Key_Tab); });
  EXPECT_EQ(form->frData->Date(), tomorrow);
  TPreviewCapture empty;
  Click(form->BotaoOK, {Box(log), NoteWindow("Form370", [&empty](QWidget* note) {
                          empty = CapturePreview([] {});
                          note->close();
                        })});
  // The note of an issue without items finds nothing to print.
  EXPECT_FALSE(empty.Shown);
  EXPECT_EQ(empty.Boxes, std::vector<QString>{QString::fromUtf8("Número da saída inexistente.")});
  EXPECT_EQ(log.Texts, (std::vector<QString>{
                           kNegative, QString::fromUtf8("O valor deve ser maior que zero."),
                           QString::fromUtf8("Ocorreu um erro na gravação do registro no banco de "
                                             "dados.\rMensagem de erro original: falha injetada"),
                           QString::fromUtf8("Confirma a exclusão do item ?"), future, future, kSaved}));
  EXPECT_EQ(Issues(), std::vector<std::string>{"1|2|1|" + Date(tomorrow) + "|||True"});
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(Balances(), (std::vector<std::string>{"10", "5", "10", "3", "4"}));
  // The date survives the save; an emptied date becomes today on leaving it.
  EXPECT_EQ(form->frData->Date(), tomorrow);
  form->frData->Edit()->setFocus();
  form->frData->Clear();
  QTest::keyClick(form->frData->Edit(), Qt::Key_Tab);
  EXPECT_EQ(form->frData->Date(), QDate::currentDate());
}

// An issue saved on a full disk: every write of the program from the nth on comes up short (ENOSPC),
// for each n until the save no longer reaches it. What the window says and what a new session reads
// agree at every n: "Gravação realizada com sucesso." with the issue, its item and the balance stored,
// or the error with none of them; the window's own session reads the same, and pressing OK again once
// the disk has room saves the issue the window kept.
TEST_F(IssueEntryWindows, AnIssueSavedOnAFullDiskIsStoredExactlyWhenTheWindowSaysSo) {
  Exec("Update T04_MATE Set T04_EstqAtual = 1000 Where T04_NumMaterial = 2");
  StartActive();
  auto* form = OpenTab<TForm270>("SAI_SaidaNumero_Inc", "Form270");
  ASSERT_NE(form, nullptr);
  const std::vector<std::string> counts = {"Select Count(*) From T19_SAI1", "Select Count(*) From T20_SAI2",
                                           "Select T04_EstqAtual From T04_MATE Where T04_NumMaterial = 2"};
  // Issues, items and the balance of material 2, as a new session or the window's own reads them.
  const auto stored = [&](bool fresh) {
    std::vector<double> values;
    for (const std::string& sql : counts) {
      std::string text = (fresh ? FreshSessionRows(Folder().toStdString(), sql) : Rows(sql)).at(0);
      std::replace(text.begin(), text.end(), ',', '.');
      values.push_back(std::stod(text));
    }
    return values;
  };
  const auto withIssue = [](std::vector<double> values) {
    return std::vector<double>{values[0] + 1, values[1] + 1, values[2] - 1};
  };
  const auto closeNote = NoteWindow("Form370", [](QWidget* note) {
    (void)CapturePreview([] {});
    note->close();
  });
  int saved = 0, refused = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("writes failing from the " + std::to_string(n) + "th on");
    ASSERT_LT(n, 400) << "the save never stops reaching the failing write";
    const std::vector<double> before = stored(true);
    FillHeader(form);
    AddItem(form, "2", "1");
    ASSERT_EQ(form->DBGrid2->model()->rowCount(), 1);
    TBoxLog log;
    int fired = 0;
    {
      // The disk has room again once the window answers.
      const auto answer = [&log](QWidget* modal) {
        qorvan::OSFaultInjector::Clear();
        Box(log)(modal);
      };
      qorvan::OSFault fault;
      fault.operation = qorvan::OSFaultOperation::kWrite;
      fault.effect = qorvan::OSFaultEffect::kShort;
      fault.nth = n;
      fault.repeat = true;
      TModalScript script({answer, closeNote});
      qorvan::OSFaultInjector::Arm(fault);
      QTest::mouseClick(form->BotaoOK, Qt::LeftButton);
      qorvan::OSFaultInjector::Clear();
      fired = qorvan::OSFaultInjector::Fired();
    }
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(log.Texts.size(), 1u);
    if (fired == 0) {
      // The save needed fewer writes.
      EXPECT_EQ(log.Texts[0], kSaved);
      EXPECT_EQ(stored(true), withIssue(before));
      break;
    }
    if (log.Texts[0] == kSaved) {
      ++saved;
      EXPECT_EQ(stored(true), withIssue(before));
    } else {
      ++refused;
      EXPECT_TRUE(log.Texts[0].startsWith(QString::fromUtf8("Ocorreu um erro na gravação")))
          << log.Texts[0].toStdString();
      EXPECT_EQ(stored(true), before);
      EXPECT_EQ(stored(false), before);
      // The window kept the issue: saved now that the disk has room.
      TBoxLog again;
      Click(form->BotaoOK, {Box(again), closeNote});
      EXPECT_EQ(again.Texts, std::vector<QString>{kSaved});
    }
    EXPECT_EQ(stored(false), withIssue(before));
    EXPECT_EQ(stored(true), withIssue(before));
    EXPECT_EQ(form->DBGrid2->model()->rowCount(), 0);
  }
  std::cout << saved << " saved and " << refused << " refused at the failing write\n";
  EXPECT_GT(refused, 0);
  EXPECT_GT(saved + refused, 5);
}

} // namespace issue_entry_test
} // namespace quendor::testing
