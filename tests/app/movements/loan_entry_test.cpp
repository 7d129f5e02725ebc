// The three loan entry windows driven through the real main window: the ribbon's action opens the tab,
// the employee is chosen, materials are named by number, bar code or original number (and through the
// search dialog), the minimum-stock warning and the balance limit are answered, OK is pressed, and the
// loan, its items and every balance are read back from the tables; the loan note that opens after the
// save is read from its PDF.

#include "app/movements/Prog600.h"
#include "app/movements/Prog610.h"
#include "app/movements/Prog611.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_lookup_combo.h"
#include "tests/app/movements/entry_window_support.h"
#include "tests/app/movements/movement_fixture.h"
#include "tests/app/movements/note_capture.h"
#include "tests/app/registers/material_fixture.h"
#include "tests/support/test_scale.h"

#include <QDate>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace quendor::testing {
namespace loan_entry_test {

const QString kSaved = QString::fromUtf8("Gravação realizada com sucesso.");
const QString kBelowMinimum =
    QString::fromUtf8("Com este empréstimo, este material ficará com saldo abaixo do estoque mínimo.");
const QString kNoBalance = QString::fromUtf8("Não existe saldo em estoque para realizar este empréstimo.");
const QString kDuplicate = QString::fromUtf8("Este item já foi adicionado a este empréstimo.");

// The widgets of an open loan entry tab, found by name as a user's test finds them.
struct TLoanTab {
  explicit TLoanTab(QWidget* form, const char* key) : Form(form) {
    frData = Get<platform::TDateEdit>("frData");
    frNumFunc = Get<platform::TDBLookupComboBox>("frNumFunc");
    frObs1 = Get<QLineEdit>("frObs1");
    frObs2 = Get<QLineEdit>("frObs2");
    frKey = Get<platform::TButtonEdit>(key);
    frNumMaterial = Get<QLineEdit>("frNumMaterial");
    frMaterial = Get<QLineEdit>("frMaterial");
    frSaldo = Get<platform::TCalcEdit>("frSaldo");
    frUNIDADE = Get<QLineEdit>("frUNIDADE");
    frQtd = Get<platform::TCalcEdit>("frQtd");
    BotaoAdicionaMaterial = Get<QPushButton>("BotaoAdicionaMaterial");
    BotaoExcluiMaterial = Get<QPushButton>("BotaoExcluiMaterial");
    DBGrid2 = Get<platform::TDBGrid>("DBGrid2");
    BotaoOK = Get<QPushButton>("BotaoOK");
  }
  template <class T> T* Get(const char* name) {
    T* widget = Form->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  QWidget* Form;
  platform::TDateEdit* frData;
  platform::TDBLookupComboBox* frNumFunc;
  QLineEdit* frObs1;
  QLineEdit* frObs2;
  platform::TButtonEdit* frKey;
  QLineEdit* frNumMaterial;
  QLineEdit* frMaterial;
  platform::TCalcEdit* frSaldo;
  QLineEdit* frUNIDADE;
  platform::TCalcEdit* frQtd;
  QPushButton* BotaoAdicionaMaterial;
  QPushButton* BotaoExcluiMaterial;
  platform::TDBGrid* DBGrid2;
  QPushButton* BotaoOK;
};

class LoanEntryWindows : public EntryWindowFixture {
protected:
  void SetUp() override {
    EntryWindowFixture::SetUp();
    PrepareFolder();
    Exec(MaterialInsert({.Name = "PARAFUSO",
                         .CodBarra = "'7891'",
                         .NumOriginal = "'AB-1'",
                         .EstqMinimo = 5,
                         .EstqAtual = 10,
                         .Unidade = "'PC'"})); // 1
    Exec(MaterialInsert(
        {.Name = "PORCA", .CodBarra = "'7892'", .NumOriginal = "'CD-2'", .EstqAtual = 4})); // 2
    Exec(MaterialInsert({.Name = "BROCA",
                         .CodBarra = "'7893'",
                         .NumOriginal = "'EF-3'",
                         .Desativado = true,
                         .EstqAtual = 9}));                                                // 3
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('ANA', False)");  // 1
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('BETO', True)");  // 2
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('CAIO', False)"); // 3
    StartActive();
    WatchForUnansweredBoxes();
  }

  // Names the material in the tab's key input, types the quantity and presses "Adicionar item".
  void AddItem(TLoanTab& tab, const QString& key, const QString& qty, TSteps steps = {}) {
    EntryWindowFixture::AddItem(tab.frKey, tab.frQtd, tab.BotaoAdicionaMaterial, key, qty, std::move(steps));
  }

  void TearDown() override {
    if (dm)
      dm->Query1().BeforeExecute = nullptr;
    EntryWindowFixture::TearDown();
  }

  // The note of a loan without single items: it finds no row to show and says so; then it is closed.
  static TModalScript::TStep NoteWithoutRows(TBoxLog& log) {
    return [&log](QWidget* modal) {
      auto activeBox = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
      if (activeBox() != nullptr) {
        Box(log)(activeBox());
      } else {
        // The note shows its box from its first activation, in an event loop of its own that a wait
        // here sits under: a timer answers the box from inside that loop.
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
          if (QMessageBox* box = activeBox()) {
            answer.stop();
            Box(log)(box);
          }
        });
        answer.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answer.isActive(); }, qorvan::test::HangGuardMs()));
      }
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; },
                                  qorvan::test::HangGuardMs()));
      QWidget* note = QApplication::activeModalWidget();
      EXPECT_EQ(note->objectName(), "Form670");
      EXPECT_TRUE(modal == note || modal->objectName() != "Form670");
      note->close();
    };
  }

  std::vector<std::string> Balances() {
    return Rows("Select T04_NumMaterial, T04_EstqAtual From T04_MATE Order By T04_NumMaterial");
  }
  std::vector<std::string> Loans() {
    return Rows("Select T21_NumEmprest, T21_NumFunc, T21_Data, T21_Obs1, T21_Obs2 From T21_EMP1 "
                "Order By T21_NumEmprest");
  }
  std::vector<std::string> LoanItems() {
    return Rows("Select T22_NumEmprest, T22_NumMaterial, T22_Qtd, T22_NumKit, T22_QtdKit, T22_Devolucao "
                "From T22_EMP2 Order By T22_NumEmprest, T22_NumMaterial");
  }

  static std::string Today() { return QDate::currentDate().toString("dd/MM/yyyy").toStdString(); }
};

TEST_F(LoanEntryWindows, ByNumberEachItemIsGuardedByTheBalanceAndOkLendsTheListToTheEmployee) {
  auto* form = OpenTab<TForm600>("EMP_EmprestimoNumero_Inc", "Form600");
  ASSERT_NE(form, nullptr);
  TLoanTab tab(form, "frNumMaterial");
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Inclusão de Empréstimos - Por Número"));
  EXPECT_EQ(tab.frData->Date(), QDate::currentDate());
  EXPECT_EQ(tab.DBGrid2->model()->columnCount(), 3);
  EXPECT_EQ(tab.DBGrid2->model()->headerData(1, Qt::Horizontal).toString(),
            QString::fromUtf8("Itens que compõem este empréstimo"));
  // Only live, active employees are offered.
  ASSERT_EQ(tab.frNumFunc->count(), 2);
  EXPECT_EQ(tab.frNumFunc->itemText(1), "CAIO");

  TBoxLog log;
  // A deactivated material is refused as it is typed.
  TypeAndLeave(tab.frKey, "3", {Box(log)});
  EXPECT_EQ(tab.frKey->text(), "0");
  EXPECT_EQ(QApplication::focusWidget(), tab.frKey);
  // Leading zeros go; name, balance and unit are shown.
  TypeAndLeave(tab.frKey, "001");
  EXPECT_EQ(tab.frKey->text(), "1");
  EXPECT_EQ(tab.frMaterial->text(), "PARAFUSO");
  EXPECT_EQ(tab.frSaldo->Value(), 10);
  EXPECT_EQ(tab.frUNIDADE->text(), "PC");
  EXPECT_EQ(QApplication::focusWidget(), tab.frQtd);
  // 11 of a balance of 10: the minimum-stock warning, then the refusal; nothing is listed.
  Type(tab.frQtd, "11");
  Click(tab.BotaoAdicionaMaterial, {Box(log), Box(log)});
  EXPECT_EQ(Column(tab.DBGrid2, 1), QStringList());
  EXPECT_EQ(QApplication::focusWidget(), tab.frKey);
  // 6 leaves 4, below the minimum of 5: the warning, and the item is listed.
  Type(tab.frQtd, "6");
  Click(tab.BotaoAdicionaMaterial, {Box(log)});
  EXPECT_EQ(Column(tab.DBGrid2, 1), QStringList({"PARAFUSO"}));
  EXPECT_EQ(tab.frKey->text(), "");
  EXPECT_EQ(tab.frMaterial->text(), "");
  EXPECT_EQ(tab.frQtd->Value(), 1);
  EXPECT_EQ(tab.frSaldo->Value(), 0);
  EXPECT_EQ(tab.frUNIDADE->text(), "PC");
  EXPECT_EQ(QApplication::focusWidget(), tab.frKey);
  // The whole balance of a material without a minimum may be lent.
  AddItem(tab, "2", "4");
  EXPECT_EQ(Column(tab.DBGrid2, 1), QStringList({"PARAFUSO", "PORCA"}));
  // Quantities in the settings' format, as every document's list shows them.
  EXPECT_EQ(Column(tab.DBGrid2, 2), QStringList({"6,00", "4,00"}));
  // The same material again; a quantity of 0; no material at all.
  AddItem(tab, "1", "1", {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), tab.frKey);
  AddItem(tab, "2", "0", {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), tab.frQtd);
  AddItem(tab, "", "1", {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), tab.frKey);
  EXPECT_EQ(Column(tab.DBGrid2, 1), QStringList({"PARAFUSO", "PORCA"}));

  // PORCA removed from the grid (No keeps it), then listed again with 3.
  QTest::mouseClick(tab.DBGrid2->viewport(), Qt::LeftButton, Qt::NoModifier,
                    tab.DBGrid2->visualRect(tab.DBGrid2->model()->index(1, 1)).center());
  Click(tab.BotaoExcluiMaterial, {Box(log, QMessageBox::No)});
  EXPECT_EQ(Column(tab.DBGrid2, 1), QStringList({"PARAFUSO", "PORCA"}));
  Click(tab.BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  EXPECT_EQ(Column(tab.DBGrid2, 1), QStringList({"PARAFUSO"}));
  AddItem(tab, "2", "3");

  // OK without an employee is refused; with one the loan is saved.
  Click(tab.BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), tab.frNumFunc);
  Choose(tab.frNumFunc, "CAIO");
  Type(tab.frObs1, "Obra norte");
  Type(tab.frObs2, "Devolver sexta");
  std::string note;
  Click(tab.BotaoOK, {Box(log), NoteStep("Form670", note)});
  EXPECT_EQ(Loans(), std::vector<std::string>{"1|3|" + Today() + "|Obra norte|Devolver sexta"});
  EXPECT_EQ(LoanItems(), (std::vector<std::string>{"1|1|6|0|0|", "1|2|3|0|0|"}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|4", "2|1", "3|9"}));
  // A new loan starts on the same date.
  EXPECT_EQ(Column(tab.DBGrid2, 1), QStringList());
  EXPECT_EQ(tab.frNumFunc->Text(), "");
  EXPECT_EQ(tab.frObs1->text(), "");
  EXPECT_EQ(tab.frObs2->text(), "");
  EXPECT_EQ(tab.frData->Date(), QDate::currentDate());
  EXPECT_EQ(QApplication::focusWidget(), tab.frData->Edit());
  // The note of the new loan was shown at once.
  ExpectTextsInOrder(note, {"Empréstimo : 000001", "Funcionário: CAIO", "PARAFUSO 1 PC 6,00",
                            "PORCA 2 UN 3,00", "Obra norte", "Devolver sexta"});

  EXPECT_EQ(log.Texts,
            (std::vector<QString>{QString::fromUtf8("Número do material inexistente ou desativado."),
                                  kBelowMinimum, kNoBalance, kBelowMinimum, kDuplicate,
                                  QString::fromUtf8("A quantidade informada não é válida."),
                                  QString::fromUtf8("O número do material precisa ser informado."),
                                  QString::fromUtf8("Confirma a exclusão do item ?"),
                                  QString::fromUtf8("Confirma a exclusão do item ?"),
                                  QString::fromUtf8("O funcionário precisa ser informado."), kSaved}));
}

// The code kinds: a typed code finds the material without its minimum stock, so no warning; the same
// material picked in the search dialog brings its minimum and the warning.
TEST_F(LoanEntryWindows, ByBarCodeAndOriginalNumberOnlyAPickedMaterialGivesTheMinimumWarning) {
  struct Case {
    const char* action;
    const char* form;
    const char* key;
    QString parafuso, porca, unknown, notFound, remove, qty;
  };
  const Case cases[] = {
      {"EMP_EmprestimoCodBarras_Inc", "Form610", "frCodBarra", "7891", "7892", "9999",
       QString::fromUtf8("Código de barras do material inexistente ou desativado."), "Exclui item", "6"},
      {"EMP_EmprestimoNumFabric_Inc", "Form611", "frNumOriginal", "ab-1", "CD-2", "ZZ-9",
       QString::fromUtf8("Número original do material inexistente ou desativado."), "Exclui Item", "3"},
  };
  std::vector<std::string> items;
  int loan = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ++loan;
    auto* form = OpenTab<TLoanEntryForm>(c.action, c.form);
    ASSERT_NE(form, nullptr);
    TLoanTab tab(form, c.key);
    EXPECT_TRUE(tab.frNumMaterial->isReadOnly());
    EXPECT_EQ(tab.BotaoExcluiMaterial->text(), c.remove);
    TBoxLog log;

    TypeAndLeave(tab.frKey, c.unknown, {Box(log)});
    EXPECT_EQ(tab.frNumMaterial->text(), "0");
    EXPECT_EQ(QApplication::focusWidget(), tab.frKey);
    // Picked in the search dialog, the material brings its minimum stock.
    PickMaterial(tab.frKey, "PARAF");
    EXPECT_EQ(tab.frKey->text(), c.parafuso.toUpper());
    EXPECT_EQ(tab.frNumMaterial->text(), "1");
    EXPECT_EQ(QApplication::focusWidget(), tab.frQtd);
    // Its code typed (in upper case) finds it without one: below the minimum, yet no warning.
    AddItem(tab, c.parafuso, c.qty);
    EXPECT_EQ(Column(tab.DBGrid2, 1), QStringList({"PARAFUSO"}));
    EXPECT_EQ(tab.frKey->text(), "");
    // Picked again: the warning, then the duplicate.
    PickMaterial(tab.frKey, "PARAF");
    Type(tab.frQtd, c.qty);
    Click(tab.BotaoAdicionaMaterial, {Box(log), Box(log)});
    EXPECT_EQ(QApplication::focusWidget(), tab.frKey);
    // A search closed with no choice keeps the code and empties the number.
    TypeAndLeave(tab.frKey, c.porca);
    EXPECT_EQ(tab.frNumMaterial->text(), "2");
    Click(tab.frKey->Button(),
          {Window("Form126", [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); })});
    EXPECT_EQ(tab.frKey->text(), c.porca);
    EXPECT_EQ(tab.frNumMaterial->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), tab.frKey);
    // Leaving the code finds the material again; it is listed.
    Type(tab.frQtd, "1");
    Click(tab.BotaoAdicionaMaterial);
    EXPECT_EQ(Column(tab.DBGrid2, 1), QStringList({"PARAFUSO", "PORCA"}));
    // No code: the item check names the material, in the code input.
    Type(tab.frQtd, "0");
    Click(tab.BotaoAdicionaMaterial, {Box(log)});
    EXPECT_EQ(QApplication::focusWidget(), tab.frKey);

    std::string note;
    Choose(tab.frNumFunc, "ANA");
    Click(tab.BotaoOK, {Box(log), NoteStep("Form670", note)});
    EXPECT_EQ(log.Texts, (std::vector<QString>{
                             c.notFound, kBelowMinimum, kDuplicate,
                             QString::fromUtf8("O número do material precisa ser informado."), kSaved}));
    const std::string n = std::to_string(loan);
    items.push_back(n + "|1|" + c.qty.toStdString() + "|0|0|");
    items.push_back(n + "|2|1|0|0|");
    EXPECT_EQ(LoanItems(), items);
  }
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|1", "2|2", "3|9"}));
}

TEST_F(LoanEntryWindows, TheHeaderIsCheckedAndAFailedSaveKeepsTheFormAndWritesNothing) {
  dm->vAvisoEstMin = false;
  auto* form = OpenTab<TForm600>("EMP_EmprestimoNumero_Inc", "Form600");
  ASSERT_NE(form, nullptr);
  TLoanTab tab(form, "frNumMaterial");
  TBoxLog log;
  // With the warning off, 6 of PARAFUSO (left 4, minimum 5) is listed without a word.
  AddItem(tab, "1", "6");
  Choose(tab.frNumFunc, "ANA");

  // A date left empty becomes today; tomorrow asks, No keeps the focus, Yes keeps tomorrow.
  const QDate tomorrow = QDate::currentDate().addDays(1);
  TypeAndLeave(tab.frData->Edit(), "");
  EXPECT_EQ(tab.frData->Date(), QDate::currentDate());
  TypeAndLeave(tab.frData->Edit(), tomorrow.toString("ddMMyyyy"), {Box(log, QMessageBox::No)});
  EXPECT_EQ(QApplication::focusWidget(), tab.frData->Edit());
  Through({Box(log, QMessageBox::Yes)}, [&tab] { QTest::keyClick(tab.frData->Edit(), Qt::Key_Tab); });
  EXPECT_NE(QApplication::focusWidget(), tab.frData->Edit());
  EXPECT_EQ(tab.frData->Date(), tomorrow);

  // A date before 2001 is refused at OK.
  TypeAndLeave(tab.frData->Edit(), "31122000");
  Click(tab.BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), tab.frData->Edit());
  TypeAndLeave(tab.frData->Edit(), tomorrow.toString("ddMMyyyy"), {Box(log, QMessageBox::Yes)});

  // A failing write: its message, no row, no balance changed, and the form as it was.
  dm->Query1().BeforeExecute = [](qorvan::TQORVANQuery&) { throw std::runtime_error("falha injetada"); };
  Click(tab.BotaoOK, {Box(log)});
  dm->Query1().BeforeExecute = nullptr;
  std::string note;
  EXPECT_EQ(Loans(), std::vector<std::string>());
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|10", "2|4", "3|9"}));
  EXPECT_EQ(Column(tab.DBGrid2, 1), QStringList({"PARAFUSO"}));
  EXPECT_EQ(tab.frNumFunc->Text(), "ANA");

  Click(tab.BotaoOK, {Box(log), NoteStep("Form670", note)});
  EXPECT_EQ(Loans(), std::vector<std::string>{"1|1|" + tomorrow.toString("dd/MM/yyyy").toStdString() + "||"});
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|4", "2|4", "3|9"}));
  // The date stays for the next loan (leaving it asks again); one saved with no item is a header alone.
  EXPECT_EQ(tab.frData->Date(), tomorrow);
  Through({Box(log, QMessageBox::Yes)}, [&tab] { Choose(tab.frNumFunc, "CAIO"); });
  Click(tab.BotaoOK, {Box(log), NoteWithoutRows(log)});
  EXPECT_EQ(Loans().size(), 2u);
  EXPECT_EQ(LoanItems(), std::vector<std::string>{"1|1|6|0|0|"});

  const QString future =
      QString::fromUtf8("A data informada é posterior a data de hoje, que está \rconfigurado no "
                        "seu computador. Deseja prosseguir ?");
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{
                future, future, QString::fromUtf8("A data deve ser posteior a 01/01/2001."), future,
                QString::fromUtf8("Ocorreu um erro na gravação do registro no banco de dados.\r"
                                  "Mensagem de erro original: falha injetada"),
                kSaved, future, kSaved, QString::fromUtf8("Número do empréstimo inexistente.")}));
}

} // namespace loan_entry_test
} // namespace quendor::testing
