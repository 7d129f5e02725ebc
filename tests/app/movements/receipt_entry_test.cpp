// The six order and receipt entry tabs driven through the real main window: the ribbon's action opens
// the tab, the header is filled, items are added by number, bar code or original number (typed or
// picked in the search dialog), the refusals and questions are answered, OK saves, and the document,
// its items and every material's balance and cost are read back from the tables; after a save the
// document's printout opens with the new number.

#include "app/registers/Prog126.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_lookup_combo.h"
#include "tests/app/movements/entry_window_support.h"
#include "tests/app/movements/note_capture.h"
#include "tests/app/registers/material_fixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <stdexcept>

namespace quendor::testing {
namespace receipt_entry_test {

const QString kSaved = QString::fromUtf8("Gravação realizada com sucesso.");
const char* const kHeader =
    "Select T17_NumEntrada, T17_NumFornec, T17_Data, T17_DataPedido, T17_NF, T17_Obs1, "
    "T17_Obs2, T17_Entrada, T17_Exclusao From T17_ENT1 Order By T17_NumEntrada";
const char* const kItems =
    "Select T18_NumEntrada, T18_NumMaterial, T18_Qtd, T18_Valor, T18_Total From T18_ENT2 "
    "Order By T18_NumEntrada, T18_NumMaterial";
const char* const kStock =
    "Select T04_NumMaterial, T04_EstqAtual, T04_Custo From T04_MATE Order By T04_NumMaterial";

// The child of `form` named `name`, as `T`; a failure when there is none.
template <class T> T* Child(QWidget* form, const char* name) {
  T* child = form->findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i)
    items << combo->itemText(i);
  return items;
}

class ReceiptEntryWindows : public EntryWindowFixture {
protected:
  // The success box, then the printout that opens after a save: its number field `numberField` read
  // into `number` and the text of the preview it shows at once into `text`.
  static TSteps SavedThenNote(TBoxLog& log, const QString& formName, const char* numberField, QString& number,
                              std::string& text) {
    return {Box(log), NoteWindow(formName, [numberField, &number, &text](QWidget* note) {
              number = Child<QLineEdit>(note, numberField)->text();
              const TPreviewCapture capture = CapturePreview([] {});
              EXPECT_TRUE(capture.Shown);
              text = capture.Text;
              note->close();
            })};
  }

  void SetUp() override {
    EntryWindowFixture::SetUp();
    PrepareFolder();
    for (const char* supplier : {"'ACO FORTE', False", "'BETA PECAS', False", "'VELHO', True"}) // 1 to 3
      Exec(std::string("Insert into T08_FORN (T08_Fornecedor, T08_Desativado) Values (") + supplier + ")");
    Exec(MaterialInsert({.Name = "PARAFUSO",
                         .CodBarra = "'7891'",
                         .NumOriginal = "'PF-10'",
                         .EstqAtual = 10,
                         .Custo = 2.5,
                         .Unidade = "'PC'"})); // 1
    Exec(MaterialInsert({.Name = "PORCA",
                         .CodBarra = "'7892'",
                         .NumOriginal = "'PC-20'",
                         .EstqAtual = 5,
                         .Custo = 0,
                         .Unidade = "'UN'"})); // 2
    Exec(MaterialInsert({.Name = "BROCA",
                         .CodBarra = "'7893'",
                         .NumOriginal = "'BR-30'",
                         .Desativado = true,
                         .EstqAtual = 1,
                         .Custo = 9})); // 3
    Exec(MaterialInsert({.Name = "ARRUELA",
                         .CodBarra = "'7894'",
                         .NumOriginal = "'AR-40'",
                         .EstqAtual = 0,
                         .Custo = 0.1})); // 4
    StartActive();
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
  }

  // Opens the tab of `action` and checks its caption.
  QWidget* Open(const QString& action, const QString& formName, const QString& caption) {
    QWidget* form = OpenTab<QWidget>(action, formName);
    EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(), caption);
    return form;
  }

  // Types `date` into the emptied date and leaves it with Tab; `steps` answer its question.
  void TypeDate(QWidget* form, const QDate& date, TSteps steps = {}) {
    auto* frData = Child<platform::TDateEdit>(form, "frData");
    frData->Edit()->setFocus();
    frData->Clear();
    TypeText(frData->Edit(), date.toString("ddMMyyyy"));
    Press(frData->Edit(), Qt::Key_Tab, std::move(steps));
  }
  static void ChooseSupplier(QWidget* form, const QString& name) {
    Choose(Child<platform::TDBLookupComboBox>(form, "frNumFornec"), name);
  }
  // Types `key` into the form's key field and leaves it, then the quantity (and the unit value when
  // given) and presses the add button, answering its boxes with `steps`.
  void AddItem(QWidget* form, const char* keyField, const QString& key, const QString& qty,
               const QString& value = {}, TSteps steps = {}) {
    TypeAndLeave(Child<QLineEdit>(form, keyField), key);
    Type(Child<QLineEdit>(form, "frQtd"), qty);
    if (!value.isEmpty())
      Type(Child<QLineEdit>(form, "frValor"), value);
    Click(Child<QPushButton>(form, "BotaoAdicionaMaterial"), std::move(steps));
  }
  // Ticks `box` by a click on its indicator, as a user does.
  static void Tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
  }
  static double Value(QWidget* form, const char* name) {
    return Child<platform::TCalcEdit>(form, name)->Value();
  }
  static QString Text(QWidget* form, const char* name) { return Child<QLineEdit>(form, name)->text(); }
  static QWidget* Focused() { return QApplication::focusWidget(); }
  static QWidget* Focus(QWidget* form, const char* name) {
    QWidget* child = Child<QWidget>(form, name);
    return child == nullptr ? nullptr : (child->focusProxy() != nullptr ? child->focusProxy() : child);
  }
};

TEST_F(ReceiptEntryWindows, AReceiptByNumberPostsItsItemsAndCostsAndOpensItsNoteWithTheNewNumber) {
  QWidget* form = Open("ENT_EntradaNumero_Inc", "Form220", "Inclusão de Entradas - Por Número");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Focused(), Focus(form, "frNF"));
  EXPECT_EQ(Items(Child<QComboBox>(form, "frNumFornec")), QStringList({"ACO FORTE", "BETA PECAS"}));
  auto* grid = Child<platform::TDBGrid>(form, "DBGrid2");
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Itens que compõem esta entrada");
  EXPECT_EQ(Value(form, "frQtd"), 1);
  EXPECT_EQ(Child<platform::TCalcEdit>(form, "frQtd")->DisplayFormat(), ",0.000");
  EXPECT_EQ(Child<platform::TCalcEdit>(form, "frValor")->DisplayFormat(), ",0.00");

  TBoxLog log;
  TypeAndLeave(Child<QLineEdit>(form, "frNF"), "nf-77");
  TypeDate(form, QDate(2024, 5, 10));
  ChooseSupplier(form, "ACO FORTE");
  Type(Child<QLineEdit>(form, "frObs"), "entrega parcial");

  // The number is looked up as it is left: name, cost as the proposed value, balance and unit.
  TypeAndLeave(Child<QLineEdit>(form, "frNumMaterial"), "01");
  EXPECT_EQ(Text(form, "frNumMaterial"), "1");
  EXPECT_EQ(Text(form, "frMaterial"), "PARAFUSO");
  EXPECT_EQ(Value(form, "frValor"), 2.5);
  EXPECT_EQ(Value(form, "frSaldo"), 10);
  EXPECT_EQ(Text(form, "frUNIDADE"), "PC");
  EXPECT_EQ(Focused(), Focus(form, "frQtd"));
  Type(Child<QLineEdit>(form, "frQtd"), "4");
  TypeAndLeave(Child<QLineEdit>(form, "frValor"), "3");
  EXPECT_EQ(Value(form, "frTotal"), 12);
  Click(Child<QPushButton>(form, "BotaoAdicionaMaterial"));
  EXPECT_EQ(Column(grid, 1), QStringList({"PARAFUSO"}));
  EXPECT_EQ(Text(form, "frNumMaterial"), "");
  EXPECT_EQ(Text(form, "frMaterial"), "");
  EXPECT_EQ(Value(form, "frQtd"), 1);
  EXPECT_EQ(Value(form, "frValor"), 0);
  EXPECT_EQ(Value(form, "frSaldo"), 0);
  EXPECT_EQ(Text(form, "frUNIDADE"), "PC"); // the last unit stays
  EXPECT_EQ(Focused(), Focus(form, "frNumMaterial"));

  // Refusals, each with its focus; the list keeps its one row.
  AddItem(form, "frNumMaterial", "1", "2", {}, {Box(log)}); // the same material again
  EXPECT_EQ(Focused(), Focus(form, "frNumMaterial"));
  AddItem(form, "frNumMaterial", "2", "2", {}, {Box(log)}); // PORCA has no cost: value 0
  EXPECT_EQ(Focused(), Focus(form, "frValor"));
  AddItem(form, "frNumMaterial", "4", "0", {}, {Box(log)});
  EXPECT_EQ(Focused(), Focus(form, "frQtd"));
  // A deactivated material is refused as it is left and becomes "0", which the item check refuses.
  TypeAndLeave(Child<QLineEdit>(form, "frNumMaterial"), "3", {Box(log)});
  EXPECT_EQ(Text(form, "frNumMaterial"), "0");
  EXPECT_EQ(Focused(), Focus(form, "frNumMaterial"));
  Click(Child<QPushButton>(form, "BotaoAdicionaMaterial"), {Box(log)});
  EXPECT_EQ(Focused(), Focus(form, "frNumMaterial"));
  EXPECT_EQ(Column(grid, 1), QStringList({"PARAFUSO"}));

  AddItem(form, "frNumMaterial", "2", "2", "1,5");
  AddItem(form, "frNumMaterial", "4", "10", "0,2");
  EXPECT_EQ(Column(grid, 1), QStringList({"PARAFUSO", "PORCA", "ARRUELA"}));
  EXPECT_EQ(grid->TotalText("MEM_TOTAL"), "17,00");
  // "Exclui item" asks first: No keeps the row, Yes removes it.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->visualRect(grid->model()->index(2, 1)).center());
  Click(Child<QPushButton>(form, "BotaoExcluiMaterial"), {Box(log, QMessageBox::No)});
  EXPECT_EQ(Column(grid, 1).size(), 3);
  Click(Child<QPushButton>(form, "BotaoExcluiMaterial"), {Box(log, QMessageBox::Yes)});
  EXPECT_EQ(Column(grid, 1), QStringList({"PARAFUSO", "PORCA"}));
  EXPECT_EQ(grid->TotalText("MEM_TOTAL"), "15,00");

  // The costs become the unit values: tick the box and save.
  Tick(Child<QCheckBox>(form, "CheckBox1"));
  QString noteNumber;
  std::string note;
  Click(Child<QPushButton>(form, "BotaoOK"), SavedThenNote(log, "Form315", "frNumEntrada", noteNumber, note));
  EXPECT_EQ(noteNumber, "1");
  ExpectTextsInOrder(note, {"Nota de Entrada: 000001 Doc. Compra: NF-77", "Fornecedor: ACO FORTE", "PARAFUSO",
                            "PORCA", "Total da Nota: 6,000 15,00", "ENTREGA PARCIAL"});
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{
                "Este item já foi adicionado a esta entrada.", "O valor deve ser maior que zero.",
                "A quantidade informada não é válida.", "Número do material inexistente ou desativado.",
                "O número do material precisa ser informado.", "Confirma a exclusão do item nesta entrada ?",
                "Confirma a exclusão do item nesta entrada ?", kSaved}));
  EXPECT_EQ(Rows(kHeader), std::vector<std::string>{"1|1|10/05/2024||NF-77|ENTREGA PARCIAL||True|"});
  EXPECT_EQ(Rows(kItems), (std::vector<std::string>{"1|1|4|3|12", "1|2|2|1,5|3"}));
  EXPECT_EQ(Rows(kStock), (std::vector<std::string>{"1|14|3", "2|7|1,5", "3|1|9", "4|0|0,1"}));

  // Ready for the next receipt, on the same day.
  EXPECT_TRUE(Column(grid, 1).isEmpty());
  EXPECT_EQ(Text(form, "frNF"), "");
  EXPECT_EQ(Text(form, "frObs"), "");
  EXPECT_EQ(Child<platform::TDBLookupComboBox>(form, "frNumFornec")->Text(), "");
  EXPECT_EQ(Child<platform::TDateEdit>(form, "frData")->Date(), QDate(2024, 5, 10));
  EXPECT_EQ(Focused(), Focus(form, "frNF"));
}

TEST_F(ReceiptEntryWindows, TheOrderFormsSaveAnOrderFoundByTheirKeyAndMoveNoBalance) {
  struct Case {
    const char* action;
    const char* form;
    const char* caption;
    const char* keyField;
    QString key;          // PARAFUSO by the form's key
    QString unknown;      // a key no live material has
    QString notFound;     // the material controller's message for it
    QString blankRefusal; // the refusal of an empty key before the item check
  };
  const Case cases[] = {
      {"PED_PedidoNumero_Inc", "Form200", "Inclusão de Pedidos - Por Número", "frNumMaterial", "1", "99",
       "Número do material inexistente ou desativado.", "O número do material precisa ser informado."},
      {"PED_PedidoCodBarra_Inc", "Form210", "Inclusão de Pedidos - Por Cód. Barras", "frCodBarra", "7891",
       "7893", "Código de barras do material inexistente ou desativado.",
       "O código de barras precisa ser informado."},
      {"PED_PedidoNumFabric_Inc", "Form211", "Inclusão de Pedidos - Por No. Original", "frNumOriginal",
       "PF-10", "XX-1", "Número original do material inexistente ou desativado.",
       "O numero original precisa ser informado."},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    ++number;
    QWidget* form = Open(c.action, c.form, c.caption);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Focused(), Focus(form, "frData"));
    EXPECT_EQ(form->findChild<QWidget*>("frNF"), nullptr);
    EXPECT_EQ(form->findChild<QWidget*>("CheckBox1"), nullptr);
    QWidget* saldo = form->findChild<QWidget*>("frSaldo");
    EXPECT_TRUE(saldo == nullptr || !saldo->isVisibleTo(form));
    auto* grid = Child<platform::TDBGrid>(form, "DBGrid2");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Itens que compõem este pedido");
    EXPECT_EQ(Child<QPushButton>(form, "BotaoAdicionaMaterial")->text(), "Adicionar item ao pedido");

    TBoxLog log;
    TypeDate(form, QDate(2024, 4, 15));
    ChooseSupplier(form, "BETA PECAS");
    Type(Child<QLineEdit>(form, "frObs"), "urgente");
    Click(Child<QPushButton>(form, "BotaoOK"), {Box(log)});
    EXPECT_EQ(Focused(), Focus(form, c.keyField));
    // An empty key, then one of a deactivated or unknown material.
    Child<QLineEdit>(form, c.keyField)->clear();
    Click(Child<QPushButton>(form, "BotaoAdicionaMaterial"), {Box(log)});
    EXPECT_EQ(Focused(), Focus(form, c.keyField));
    TypeAndLeave(Child<QLineEdit>(form, c.keyField), c.unknown, {Box(log)});
    EXPECT_EQ(Text(form, "frNumMaterial"), "0");
    EXPECT_EQ(Focused(), Focus(form, c.keyField));

    TypeAndLeave(Child<QLineEdit>(form, c.keyField), c.key);
    EXPECT_EQ(Text(form, "frNumMaterial"), "1");
    EXPECT_EQ(Text(form, "frMaterial"), "PARAFUSO");
    EXPECT_EQ(Value(form, "frValor"), 2.5);
    Type(Child<QLineEdit>(form, "frQtd"), "3");
    Click(Child<QPushButton>(form, "BotaoAdicionaMaterial"));
    EXPECT_EQ(Text(form, c.keyField), "");
    EXPECT_EQ(Text(form, "frNumMaterial"), "");
    AddItem(form, c.keyField, c.key, "1", {}, {Box(log)});
    EXPECT_EQ(Column(grid, 1), QStringList({"PARAFUSO"}));

    QString noteNumber;
    std::string note;
    Click(Child<QPushButton>(form, "BotaoOK"),
          SavedThenNote(log, "Form386", "frNumPedido", noteNumber, note));
    EXPECT_EQ(noteNumber, QString::number(number));
    ExpectTextsInOrder(note,
                       {"15/04/2024", "Pedido de Compra 00000" + std::to_string(number),
                        "Fornecedor: BETA PECAS", "PARAFUSO", "Total do Pedido: 3,000 7,50", "URGENTE"});
    EXPECT_EQ(log.Texts, (std::vector<QString>{
                             "É necessário incluir pelos menos um item ao pedido de compra.", c.blankRefusal,
                             c.notFound, "Este item já foi adicionado a este pedido.", kSaved}));
    EXPECT_EQ(Rows(kHeader).back(), std::to_string(number) + "|2||15/04/2024||URGENTE||False|");
    EXPECT_EQ(Rows(kItems).back(), std::to_string(number) + "|1|3|2,5|7,5");
    EXPECT_TRUE(Column(grid, 1).isEmpty());
    EXPECT_EQ(Focused(), Focus(form, "frData"));
    QTest::keyClick(form, Qt::Key_Escape);
  }
  EXPECT_EQ(Rows(kStock), (std::vector<std::string>{"1|10|2,5", "2|5|0", "3|1|9", "4|0|0,1"}));
}

TEST_F(ReceiptEntryWindows, AReceiptByBarCodeIsRefusedOnItsHeaderUntilItsInputsAreRight) {
  // A live receipt of supplier 1 holds the note "NF-5".
  Exec("Insert into T17_ENT1 (T17_NumFornec, T17_Data, T17_NF, T17_Entrada) Values (1, '2024-03-01', 'NF-5', "
       "True)");
  QWidget* form = Open("ENT_EntradaCodBarra_Inc", "Form230", "Inclusão de Entradas - Por Cód. Barras");
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(Child<QWidget>(form, "frNumMaterial")->isEnabled());
  TBoxLog log;
  Click(Child<QPushButton>(form, "BotaoOK"), {Box(log)});
  EXPECT_EQ(Focused(), Focus(form, "frCodBarra"));
  // No bar code: the item check refuses the number 0.
  Click(Child<QPushButton>(form, "BotaoAdicionaMaterial"), {Box(log)});
  EXPECT_EQ(Focused(), Focus(form, "frCodBarra"));
  AddItem(form, "frCodBarra", "7892", "3", "4");
  EXPECT_EQ(Column(Child<platform::TDBGrid>(form, "DBGrid2"), 0), QStringList({"2"}));

  TypeAndLeave(Child<QLineEdit>(form, "frNF"), "nf-5");
  // A future date asks whenever the date is left: No goes back to the date, Yes keeps it.
  const QDate tomorrow = QDate::currentDate().addDays(1);
  TypeDate(form, tomorrow, {Box(log, QMessageBox::No)});
  EXPECT_EQ(Focused(), Focus(form, "frData"));
  Through({Box(log, QMessageBox::Yes)}, [&] { QTest::keyClick(Focused(), Qt::Key_Tab); });
  EXPECT_EQ(Child<platform::TDateEdit>(form, "frData")->Date(), tomorrow);
  EXPECT_EQ(Focused(), Focus(form, "frNumFornec"));
  Click(Child<QPushButton>(form, "BotaoOK"), {Box(log)}); // no supplier
  EXPECT_EQ(Focused(), Focus(form, "frNumFornec"));
  ChooseSupplier(form, "ACO FORTE");
  Click(Child<QPushButton>(form, "BotaoOK"), {Box(log)}); // the supplier's note again
  EXPECT_EQ(Focused(), Focus(form, "frNF"));
  ChooseSupplier(form, "BETA PECAS"); // the same note of another supplier passes
  QString noteNumber;
  std::string note;
  Click(Child<QPushButton>(form, "BotaoOK"), SavedThenNote(log, "Form315", "frNumEntrada", noteNumber, note));
  EXPECT_EQ(noteNumber, "2");
  ExpectTextsInOrder(note, {"Nota de Entrada: 000002 Doc. Compra: NF-5", "Fornecedor: BETA PECAS", "PORCA"});
  const QString future = "A data informada é posterior a data de hoje, que está \rconfigurado no seu "
                         "computador. Deseja prosseguir ?";
  EXPECT_EQ(log.Texts, (std::vector<QString>{
                           "É necessário incluir pelos menos um item à nota de entrada.",
                           "O número do material precisa ser informado.", future, future,
                           "O fornecedor precisa ser informado.",
                           "A nota de saída informada já foi cadastrada para este fornecedor.", kSaved}));
  EXPECT_EQ(Rows(kHeader).back(), "2|2|" + tomorrow.toString("dd/MM/yyyy").toStdString() + "||NF-5|||True|");
  EXPECT_EQ(Rows(kItems), std::vector<std::string>{"2|2|3|4|12"});
  // Unticked: the balance moves, the cost stays.
  EXPECT_EQ(Rows(kStock), (std::vector<std::string>{"1|10|2,5", "2|8|0", "3|1|9", "4|0|0,1"}));
}

TEST_F(ReceiptEntryWindows, AReceiptByOriginalNumberTakesThePickedMaterialAndKeepsTheEntryWhenTheSaveFails) {
  QWidget* form = Open("ENT_EntradaNumFabric_Inc", "Form231", "Inclusão de Entradas - Por No. Original");
  ASSERT_NE(form, nullptr);
  auto* key = Child<platform::TButtonEdit>(form, "frNumOriginal");
  EXPECT_EQ(key->maxLength(), 20);
  // Nothing chosen empties the key and keeps the focus there.
  key->setFocus();
  TypeText(key, "ZZ");
  Press(key, Qt::Key_F3, {Window("Form126", [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); })});
  EXPECT_EQ(key->text(), "");
  EXPECT_EQ(Focused(), key);
  // A chosen row fills the key, the number, name, value, balance and unit.
  PickMaterial(key, "PORC");
  EXPECT_EQ(key->text(), "PC-20");
  EXPECT_EQ(Text(form, "frNumMaterial"), "2");
  EXPECT_EQ(Text(form, "frMaterial"), "PORCA");
  EXPECT_EQ(Value(form, "frSaldo"), 5);
  EXPECT_EQ(Text(form, "frUNIDADE"), "UN");
  EXPECT_EQ(Focused(), Focus(form, "frQtd"));
  Type(Child<QLineEdit>(form, "frQtd"), "2,5");
  Type(Child<QLineEdit>(form, "frValor"), "2");
  Click(Child<QPushButton>(form, "BotaoAdicionaMaterial"));
  EXPECT_EQ(key->text(), "");
  EXPECT_EQ(Text(form, "frNumMaterial"), "");

  TypeAndLeave(Child<QLineEdit>(form, "frNF"), "a-1");
  ChooseSupplier(form, "ACO FORTE");
  Tick(Child<QCheckBox>(form, "CheckBox1"));
  TBoxLog log;
  // A save that fails at the balance's posting writes nothing and keeps the whole entry for a retry.
  dm->Query1().BeforeExecute = [](qorvan::TQORVANQuery& query) {
    if (query.SQL().Text().find("Update T04_MATE") != std::string::npos)
      throw std::runtime_error("falha injetada");
  };
  Click(Child<QPushButton>(form, "BotaoOK"), {Box(log)});
  dm->Query1().BeforeExecute = nullptr;
  EXPECT_TRUE(Rows(kHeader).empty());
  EXPECT_TRUE(Rows(kItems).empty());
  EXPECT_EQ(Rows(kStock), (std::vector<std::string>{"1|10|2,5", "2|5|0", "3|1|9", "4|0|0,1"}));
  EXPECT_EQ(Column(Child<platform::TDBGrid>(form, "DBGrid2"), 1), QStringList({"PORCA"}));
  EXPECT_EQ(Text(form, "frNF"), "A-1");
  EXPECT_EQ(Child<platform::TDBLookupComboBox>(form, "frNumFornec")->Text(), "ACO FORTE");

  QString noteNumber;
  std::string note;
  Click(Child<QPushButton>(form, "BotaoOK"), SavedThenNote(log, "Form315", "frNumEntrada", noteNumber, note));
  EXPECT_EQ(noteNumber, "1");
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{"Ocorreu um erro na gravação do registro no banco de dados.\rMensagem "
                                  "de erro original: falha injetada",
                                  kSaved}));
  EXPECT_EQ(Rows(kItems), std::vector<std::string>{"1|2|2,5|2|5"});
  EXPECT_EQ(Rows(kStock), (std::vector<std::string>{"1|10|2,5", "2|7,5|2", "3|1|9", "4|0|0,1"}));
}

} // namespace receipt_entry_test
} // namespace quendor::testing
