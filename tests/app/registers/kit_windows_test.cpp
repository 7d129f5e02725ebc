// The three kit windows driven through the real main window: the ribbon's action opens the tab, the
// name is typed, materials are added by number and through the search dialog and removed from the
// item grid, OK is pressed and the boxes answered; header and items are then read back from the
// tables. Alteration and exclusion work through their filtered lists.

#include "app/registers/Prog126.h"
#include "app/registers/Prog140.h"
#include "app/registers/Prog142.h"
#include "app/registers/Prog144.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/registers/material_fixture.h"

#include <QCheckBox>
#include <QToolButton>

namespace quendor::testing {
namespace kit_windows_test {

const QString kSaved = QString::fromUtf8("Gravação realizada com sucesso.");

class KitWindows : public MainWindowFixture {
protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    PrepareFolder();
    Exec(MaterialInsert({.Name = "PARAFUSO"}));                                         // 1
    Exec(MaterialInsert({.Name = "PORCA"}));                                            // 2
    Exec(MaterialInsert({.Name = "BROCA", .Desativado = true}));                        // 3
    Exec(MaterialInsert({.Name = "ARRUELA"}));                                          // 4
    Exec(MaterialInsert({.Name = "LIXA", .Exclusao = "'2024-01-02'"}));                 // 5
    Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('KIT A', False)"); // 1
    StartActive();
  }

  void Click(QWidget* widget, std::vector<TModalScript::TStep> steps) {
    Through(std::move(steps), [widget] { QTest::mouseClick(widget, Qt::LeftButton); });
  }

  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeText(edit, text);
  }
  // Types the material number and leaves the field with Tab, as a user does.
  void TypeMaterial(TKitItems& items, const QString& number, std::vector<TModalScript::TStep> steps = {}) {
    Type(items.frNumMaterial, number);
    Through(std::move(steps), [&items] { QTest::keyClick(items.frNumMaterial, Qt::Key_Tab); });
  }
  // Adds the material typed by number with `qty`, answering the boxes with `steps`.
  void AddItem(TKitItems& items, const QString& number, const QString& qty,
               std::vector<TModalScript::TStep> steps = {}) {
    TypeMaterial(items, number);
    Type(items.frQtd, qty);
    Click(items.BotaoAdicionaMaterial, std::move(steps));
  }

  static QStringList Column(const platform::TDBGrid* grid, int column) {
    QStringList values;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
      values << grid->model()->index(row, column).data().toString();
    return values;
  }
  static void ChooseRow(platform::TDBGrid* grid, int column, const QString& text) {
    const int row = Column(grid, column).indexOf(text);
    ASSERT_GE(row, 0) << text.toStdString();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(row, column)).center());
  }
  static void Search(TListFormTemplate* form, const QString& filter) {
    form->frFiltro->clear();
    TypeText(form->frFiltro, filter);
    QTest::mouseClick(form->BotaoFiltrar, Qt::LeftButton);
  }
  // The kit's items as material|quantity, in the order they were written.
  std::vector<std::string> Items(int kit) {
    std::vector<std::string> items;
    for (std::string row :
         Rows("Select T12_NumMaterial, T12_Qtd, T12_SEQUENCIAL From T12_KIT2 Where T12_NumKit = " +
              std::to_string(kit) + " Order By T12_SEQUENCIAL"))
      items.push_back(row.substr(0, row.rfind('|')));
    return items;
  }
};

TEST_F(KitWindows, TheInclusionTabSavesTheNameWithTheItemsAddedByNumberAndBySearch) {
  auto* form = OpenTab<TForm140>("CAD_Kit_Inc", "Form140");
  ASSERT_NE(form, nullptr);
  TKitItems& items = form->Items;
  EXPECT_EQ(QApplication::focusWidget(), form->frNome);
  EXPECT_EQ(form->frNome->maxLength(), 40);
  EXPECT_EQ(items.frQtd->Value(), 1);
  EXPECT_EQ(items.DBGrid2->model()->headerData(1, Qt::Horizontal).toString(),
            QString::fromUtf8("Itens que compõem este kit"));
  TBoxLog log;
  {
    // "Exclui item" on the empty list asks nothing (a box would be answered, and counted, at once).
    TModalScript script({Box(log)});
    QTest::mouseClick(items.BotaoExcluiMaterial, Qt::LeftButton);
    EXPECT_EQ(script.Remaining(), 1u);
  }
  TypeText(form->frNome, "kit novo");

  // A deactivated and a deleted material are refused as they are typed; the field shows "0".
  for (const QString number : {"3", "5"}) {
    TypeMaterial(items, number, {Box(log)});
    EXPECT_EQ(items.frNumMaterial->text(), "0");
    EXPECT_EQ(QApplication::focusWidget(), items.frNumMaterial);
  }
  // Leading zeros are dropped and the name shown.
  TypeMaterial(items, "002");
  EXPECT_EQ(items.frNumMaterial->text(), "2");
  EXPECT_EQ(items.frMaterial->text(), "PORCA");
  EXPECT_EQ(QApplication::focusWidget(), items.frQtd);
  Type(items.frQtd, "2,5");
  // Enter moves on to the add button, and Enter there adds the item, as a click does.
  QTest::keyClick(items.frQtd, Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), items.BotaoAdicionaMaterial);
  Through({}, [&items] { QTest::keyClick(items.BotaoAdicionaMaterial, Qt::Key_Return); });
  EXPECT_EQ(Column(items.DBGrid2, 1), QStringList({"PORCA"}));
  EXPECT_EQ(items.frNumMaterial->text(), "");
  EXPECT_EQ(items.frQtd->Value(), 1);
  EXPECT_EQ(QApplication::focusWidget(), items.frNumMaterial);

  // The same material again, then a quantity of 0, then no material.
  AddItem(items, "2", "1", {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), items.frNumMaterial);
  AddItem(items, "4", "0", {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frNome);
  items.frNumMaterial->clear();
  Type(items.frQtd, "1");
  Click(items.BotaoAdicionaMaterial, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frNome);
  EXPECT_EQ(Column(items.DBGrid2, 1), QStringList({"PORCA"}));

  // F3 opens the search dialog; the material found there is taken.
  items.frNumMaterial->setFocus();
  Through({Window("Form126",
                  [](QWidget* modal) {
                    auto* dialog = qobject_cast<TForm126*>(modal);
                    TypeText(dialog->frNome, "PARAF");
                    QTest::mouseClick(dialog->BotaoFiltrar, Qt::LeftButton);
                    QTest::keyClick(dialog, Qt::Key_Escape);
                  })},
          [&items] { QTest::keyClick(items.frNumMaterial, Qt::Key_F3); });
  EXPECT_EQ(items.frNumMaterial->text(), "1");
  EXPECT_EQ(items.frMaterial->text(), "PARAFUSO");
  EXPECT_EQ(QApplication::focusWidget(), items.frQtd);
  Type(items.frQtd, "3");
  Click(items.BotaoAdicionaMaterial, {});
  // The search button with nothing chosen leaves the number for typing.
  Click(items.frNumMaterial->Button(),
        {Window("Form126", [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); })});
  EXPECT_EQ(items.frNumMaterial->text(), "");
  EXPECT_EQ(QApplication::focusWidget(), items.frNumMaterial);

  // An item removed from the grid: No keeps it, Yes (by a double click) removes it.
  AddItem(items, "4", "1");
  ASSERT_EQ(Column(items.DBGrid2, 1), QStringList({"PORCA", "PARAFUSO", "ARRUELA"}));
  ChooseRow(items.DBGrid2, 1, "ARRUELA");
  Click(items.BotaoExcluiMaterial, {Box(log, QMessageBox::No)});
  EXPECT_EQ(Column(items.DBGrid2, 1).size(), 3);
  ChooseRow(items.DBGrid2, 1, "ARRUELA");
  Through({Box(log, QMessageBox::Yes)}, [&items] {
    const QRect cell = items.DBGrid2->visualRect(items.DBGrid2->model()->index(2, 1));
    QTest::mouseDClick(items.DBGrid2->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  });
  EXPECT_EQ(Column(items.DBGrid2, 1), QStringList({"PORCA", "PARAFUSO"}));

  // Another kit's name is refused and the items stay; a new name saves header and items.
  Type(form->frNome, "kit a");
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frNome);
  EXPECT_EQ(Column(items.DBGrid2, 1).size(), 2);
  Type(form->frNome, "kit novo");
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(form->frNome->text(), "");
  EXPECT_EQ(items.DBGrid2->model()->rowCount(), 0);
  EXPECT_EQ(Rows("Select T11_NumKit, T11_NomeKit, T11_Desativado From T11_KIT1 Order By T11_NumKit"),
            (std::vector<std::string>{"1|KIT A|False", "2|KIT NOVO|False"}));
  EXPECT_EQ(Items(2), (std::vector<std::string>{"2|2,5", "1|3"}));

  const QString notFound = QString::fromUtf8("Número do material inexistente ou foi desativado.");
  EXPECT_EQ(log.Texts, (std::vector<QString>{
                           notFound, notFound, QString::fromUtf8("Este item já foi adicionado a este kit."),
                           QString::fromUtf8("A quantidade informada não é válida."),
                           QString::fromUtf8("O nome do material precisa ser informado."),
                           QString::fromUtf8("Confirma a exclusão do item neste kit ?"),
                           QString::fromUtf8("Confirma a exclusão do item neste kit ?"),
                           QString::fromUtf8("Um Kit com esta descrição já foi cadastrado "
                                             "anteriormente.\rA gravação dos dados não pode ser "
                                             "efetuada."),
                           kSaved}));
}

TEST_F(KitWindows, TheAlterationTabReplacesTheChosenKitsItems) {
  Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('KIT B', False)"); // 2
  Exec("Insert into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values (2, 2, 2)");
  Exec("Insert into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values (2, 1, 1)");
  Exec("Insert into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values (1, 4, 7)");
  auto* form = OpenTab<TForm142>("CAD_Kit_Alt", "Form142");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Label1->text(),
            QString::fromUtf8("Filtro: Informe o nome do kit de materias a ser alterado"));
  Search(form, "kit");
  ASSERT_EQ(Column(form->DBGrid1, 0), QStringList({"KIT A", "KIT B"}));
  ChooseRow(form->DBGrid1, 0, "KIT B");
  QTest::mouseClick(form->BotaoAltera, Qt::LeftButton);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(form->frNome->text(), "KIT B");
  TKitItems& items = form->Items;
  EXPECT_EQ(Column(items.DBGrid2, 1), QStringList({"PARAFUSO", "PORCA"})); // in name order

  TBoxLog log;
  ChooseRow(items.DBGrid2, 1, "PORCA");
  Click(items.BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  // The search dialog closing must not send the tab back to its list (its activation is held off).
  Click(items.frNumMaterial->Button(), {Window("Form126", [](QWidget* modal) {
          auto* dialog = qobject_cast<TForm126*>(modal);
          TypeText(dialog->frNome, "ARRU");
          QTest::mouseClick(dialog->BotaoFiltrar, Qt::LeftButton);
          QTest::keyClick(dialog, Qt::Key_Escape);
        })});
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(items.frMaterial->text(), "ARRUELA");
  EXPECT_EQ(QApplication::focusWidget(), items.frQtd);
  Type(items.frQtd, "1,25");
  Click(items.BotaoAdicionaMaterial, {});
  Type(form->frNome, "kit b2");
  form->frDesativado->click();
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(log.Texts.back(), kSaved);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(form->ClientDS1.FieldByName("T11_NumKit").AsInteger(), 2); // back on the changed kit
  EXPECT_EQ(Rows("Select T11_NomeKit, T11_Desativado From T11_KIT1 Where T11_NumKit = 2"),
            std::vector<std::string>{"KIT B2|True"});
  EXPECT_EQ(Items(2), (std::vector<std::string>{"1|1", "4|1,25"}));
  EXPECT_EQ(Items(1), std::vector<std::string>{"4|7"});
}

TEST_F(KitWindows, TheExclusionTabRefusesAKitInUseAndSoftDeletesAnother) {
  Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('KIT B', False)"); // 2
  Exec("Insert into T19_SAI1 (T19_NumCC, T19_Saida) Values (1, True)");
  Exec("Insert into T20_SAI2 (T20_NumSaida, T20_NumMaterial, T20_Qtd, T20_NumKit, T20_QtdKit) Values (1, 1, "
       "2, 1, 1)");
  auto* form = OpenTab<TForm144>("CAD_Kit_Exc", "Form144");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
            QString::fromUtf8("Selecione o nome do kit e clique no botão \"Exclui\""));
  Search(form, "");
  ASSERT_EQ(Column(form->DBGrid1, 0), QStringList({"KIT A", "KIT B"}));

  TBoxLog log;
  ChooseRow(form->DBGrid1, 0, "KIT A");
  Click(form->BotaoExclui, {Box(log, QMessageBox::Yes), Box(log)});
  ChooseRow(form->DBGrid1, 0, "KIT B");
  Click(form->BotaoExclui, {Box(log, QMessageBox::Yes), Box(log)});
  EXPECT_EQ(log.Texts, (std::vector<QString>{"Confirma a exclusão ?",
                                             QString::fromUtf8("Este Kit foi utilizado em uma saída de "
                                                               "material.\rPor este motivo ele não pode ser "
                                                               "excluído."),
                                             "Confirma a exclusão ?",
                                             QString::fromUtf8("Exclusão realizada com sucesso.")}));
  EXPECT_EQ(Column(form->DBGrid1, 0), QStringList({"KIT A"}));
  EXPECT_EQ(Rows("Select T11_NumKit From T11_KIT1 Where T11_Exclusao = CURRENT_DATE"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(Rows("Select T11_NumKit From T11_KIT1 Where T11_Exclusao is Null"),
            std::vector<std::string>{"1"});
}

} // namespace kit_windows_test
} // namespace quendor::testing
