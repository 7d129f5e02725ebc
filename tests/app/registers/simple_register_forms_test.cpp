// The tab forms of the three simple registers driven through the real main window, as a user reaches
// them: the ribbon's action opens the tab, names are typed, the filter searched, a grid row chosen, the
// buttons (or Enter and Del in the grid) pressed and the message boxes answered; then the table is
// read back. One table of the three registers drives every test.

#include "app/registers/simple_register_forms.h"
#include "tests/app/registers/register_test_support.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>

namespace quendor::testing {
namespace simple_register_forms_test {

// The entries below are filled by position, and many neighbouring fields have the same type. Two
// swapped texts would still compile, so a new field needs its value at the same place in the three
// entries.
struct TRegisterCase {
  const char* Name;
  QString Inclusion, Alteration, Exclusion; // actions
  // Passed to OpenTab with the action, and also used as the file names of the saved views.
  QString InclusionForm, AlterationForm, ExclusionForm;
  // Column is the name column, and Excluded the one holding the exclusion date.
  std::string Table, Key, Column, Flag, Excluded;
  QString NameLabel;
  // Compared with the edit field's maxLength: 30 for groups, 40 for the other two.
  int NameLength;
  // The filter texts are the labels over the search field; the titles are the header of the grid's
  // first column.
  QString AlterationFilter, ExclusionFilter, AlterationTitle, ExclusionTitle;
  QString EmptyName, Duplicate, InUse;
  // Must contain %N, since the exclusion test replaces it without checking that it was found.
  std::string Use; // a live row of another table that uses row %N
  // The icon of the question asked before an exclusion; employees show Critical where the others
  // show Question.
  QMessageBox::Icon ConfirmIcon;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<TRegisterCase>& Registers() {
  static const std::vector<TRegisterCase> registers = {
      {"groups",
       "CAD_Grupos_Inc",
       "CAD_Grupos_Alt",
       "CAD_Grupos_Exc",
       "Form100",
       "Form102",
       "Form104",
       "T06_GRUP",
       "T06_NumGrupo",
       "T06_NomeGrupo",
       "T06_Desativado",
       "T06_Exclusao",
       "Nome do Grupo de Materiais",
       30,
       "Filtro: Informe o grupo a ser alterado",
       "Filtro: Informe o grupo a ser excluído",
       "Selecione o grupo de contas a ser alterado",
       "Selecione o nome do grupo e clique no botão \"Exclui\"",
       "O nome do grupo precisa ser informado.",
       "Um grupo com esta descrição já foi cadastrado anteriormente.\rA gravação dos dados não pode ser "
       "efetuada.",
       "Este grupo está sendo utilizado pelo material:\rCHAVE.\rPor este motivo ele não pode ser excluído.",
       "Insert into T04_MATE (T04_NomeMaterial, T04_NumGrupo) Values ('CHAVE', %N)",
       QMessageBox::Question},
      {"employees",
       "CAD_Funcionario_Inc",
       "CAD_Funcionario_Alt",
       "CAD_Funcionario_Exc",
       "Form110",
       "Form112",
       "Form114",
       "T16_FUNC",
       "T16_NumFunc",
       "T16_Funcionario",
       "T16_Desativado",
       "T16_Exclusao",
       "Nome do Funcionário",
       40,
       "Filtro: Informe o nome do funcionário a ser alterado",
       "Filtro: Informe o nome do funcionário a ser excluído",
       "Selecione o o nome do funcionário a ser alterado",
       "Selecione o nome do funcionário e clique no botão \"Exclui\"",
       "O nome do funcionário precisa ser informado.",
       "Um funcionário com este nome já foi cadastrado anteriormente.\rA gravação dos dados não pode ser "
       "efetuada.",
       "Este funcionário foi utilizado no cadastro de saídas de materiais.\rPor este motivo ele não pode ser "
       "excluído.",
       "Insert into T19_SAI1 (T19_NumFunc, T19_NumCC, T19_Saida) Values (%N, 1, True)",
       QMessageBox::Critical},
      {"cost centres",
       "CAD_CentroCusto_Inc",
       "CAD_CentroCusto_Alt",
       "CAD_CentroCusto_Exc",
       "Form130",
       "Form132",
       "Form134",
       "T07_CC",
       "T07_NumCC",
       "T07_CentroCusto",
       "T07_Desativado",
       "T07_Exclusao",
       "Nome do Centro de Custo",
       40,
       "Filtro: Informe o centro de custo a ser alterado",
       "Filtro: Informe o centro de custo a ser excluído",
       "Selecione o centro de custo a ser alterado",
       "Selecione o nome do centro de custo e clique no botão \"Exclui\"",
       "O nome do centro de custo precisa ser informado.",
       "Um centro de custo com esta descrição já foi cadastrado anteriormente.\rA gravação dos dados não "
       "pode ser "
       "efetuada.",
       "Este centro de custo foi utilizado no cadastro de saídas de materiais.\rPor este motivo ele não pode "
       "ser "
       "excluído.",
       "Insert into T19_SAI1 (T19_NumFunc, T19_NumCC, T19_Saida) Values (1, %N, True)",
       QMessageBox::Question},
  };
  return registers;
}

class SimpleRegisterForms : public RegisterWindowFixture {
protected:
  // The name is pasted into the statement between quotes, so it must not contain one itself.
  int Add(const TRegisterCase& reg, const std::string& name) {
    Exec("Insert into " + reg.Table + " (" + reg.Column + ", " + reg.Flag + ") Values ('" + name +
         "', False)");
    // Assumes that keys ascend, so that the highest one belongs to the row just inserted.
    return std::stoi(Rows("Select Max(" + reg.Key + ") From " + reg.Table)[0]);
  }
  // Name and flag of the row, and "today" when its exclusion date is today.
  std::string Row(const TRegisterCase& reg, int number) {
    const std::string where = " From " + reg.Table + " Where " + reg.Key + " = " + std::to_string(number);
    const auto rows = Rows("Select " + reg.Column + ", " + reg.Flag + where);
    const auto today = Rows("Select " + reg.Key + where + " and " + reg.Excluded + " = CURRENT_DATE");
    // Gives for example "BETA|False|today" for a row excluded today, or "rows: 0" when the number
    // is not in the table.
    return rows.size() == 1 ? rows[0] + (today.empty() ? "" : "|today")
                            : "rows: " + std::to_string(rows.size());
  }
  // The condition is appended straight after the table's name, so it has to start with a blank, as
  // in " Where ...". Without one, soft-deleted rows are listed too.
  std::vector<std::string> Names(const TRegisterCase& reg, const std::string& where = "") {
    std::vector<std::string> names;
    for (const std::string& row :
         Rows("Select " + reg.Column + " From " + reg.Table + where + " Order By " + reg.Column))
      names.push_back(row);
    return names;
  }

  // What a person sees, kept beside the suite.
  void SaveView(const QString& name) {
    // Saving an image does not create missing folders, so the path is made first.
    QDir().mkpath(QUENDOR_APP_OUTPUT_DIR);
    // The whole main window is drawn, not just the tab. A later run overwrites the image of the
    // same name, and a failed save is reported without ending the test.
    EXPECT_TRUE(window->grab().save(QString(QUENDOR_APP_OUTPUT_DIR) + "/" + name + ".png"));
  }
};

// The three registers run in one main window and one database, one after the other. Their tables
// differ, so the first save of each register is expected to leave exactly one name.
TEST_F(SimpleRegisterForms, TheInclusionTabSavesTheTypedNameAndRefusesEmptyAndDuplicateNames) {
  StartActive();
  for (const TRegisterCase& reg : Registers()) {
    SCOPED_TRACE(reg.Name);
    auto* form = OpenTab<TSimpleInclusionForm>(reg.Inclusion, reg.InclusionForm);
    // Ends the test here rather than reading through a null pointer below.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Label1->text(), reg.NameLabel);
    EXPECT_EQ(form->frNome->maxLength(), reg.NameLength);
    // The name field has the focus as soon as the tab opens, so a user can type at once.
    EXPECT_EQ(QApplication::focusWidget(), form->frNome);

    // One log gathers the boxes of the three attempts, and their texts are compared in order at
    // the end.
    TBoxLog log;
    // Typed in small letters and expected in capitals, both in the table and in the duplicate
    // check that follows.
    TypeText(form->frNome, "novo nome");
    SaveView(reg.InclusionForm);
    ClickThrough(form->BotaoOK, {Box(log)});
    EXPECT_EQ(form->frNome->text(), ""); // ready for the next one
    EXPECT_EQ(Names(reg), std::vector<std::string>{"NOVO NOME"});
    // The only row is also the one with the highest key, and a new row has to be active.
    EXPECT_EQ(Row(reg, std::stoi(Rows("Select Max(" + reg.Key + ") From " + reg.Table)[0])),
              "NOVO NOME|False");

    TypeText(form->frNome, "NOVO NOME");
    ClickThrough(form->BotaoOK, {Box(log)});
    EXPECT_EQ(form->frNome->text(), "NOVO NOME"); // kept for correction
    form->frNome->clear();
    TypeText(form->frNome, "   ");
    // Three blanks are refused as an empty name, and the focus must be back in the field
    // afterwards.
    ClickThrough(form->BotaoOK, {Box(log)});
    EXPECT_EQ(QApplication::focusWidget(), form->frNome);

    // Cancela empties the name; nothing more was stored.
    QTest::mouseClick(form->BotaoCancela, Qt::LeftButton);
    EXPECT_EQ(form->frNome->text(), "");
    EXPECT_EQ(Names(reg), std::vector<std::string>{"NOVO NOME"});
    EXPECT_EQ(log.Texts,
              (std::vector<QString>{"Gravação realizada com sucesso.", reg.Duplicate, reg.EmptyName}));
  }
}

TEST_F(SimpleRegisterForms, TheAlterationTabChangesTheChosenRowAndComesBackToTheListOnIt) {
  StartActive();
  for (const TRegisterCase& reg : Registers()) {
    SCOPED_TRACE(reg.Name);
    const int alfa = Add(reg, "ALFA");
    // The number is kept because the row is renamed below and can then no longer be found by its
    // old name.
    const int beta = Add(reg, "BETA");
    Add(reg, "GAMA");
    Add(reg, "ZETA");
    auto* form = OpenTab<TSimpleAlterationForm>(reg.Alteration, reg.AlterationForm);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Label1->text(), reg.AlterationFilter);
    EXPECT_EQ(form->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), reg.AlterationTitle);
    EXPECT_EQ(QApplication::focusWidget(), form->frFiltro);

    // The four names all contain an A, so the small "a" has to find them despite the difference in
    // case.
    Search(form, "a");
    ASSERT_FALSE(form->DBGrid1->isHidden());
    EXPECT_EQ(GridNames(form->DBGrid1), QStringList({"ALFA", "BETA", "GAMA", "ZETA"}));

    // Rename and deactivate BETA.
    ChooseRow(form->DBGrid1, "BETA");
    // Moves from the list page to the edit page with the chosen row loaded.
    QTest::mouseClick(form->BotaoAltera, Qt::LeftButton);
    ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
    EXPECT_EQ(form->frNome->text(), "BETA");
    EXPECT_FALSE(form->frDesativado->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), form->frNome);
    SaveView(reg.AlterationForm);
    // The field still holds BETA; it is emptied so that the typed text becomes the whole name.
    form->frNome->clear();
    TypeText(form->frNome, "beta nova");
    // The box was unchecked, as asserted above, so one click stands for deactivating the row.
    form->frDesativado->click();
    TBoxLog log;
    ClickThrough(form->BotaoOK, {Box(log)});
    EXPECT_EQ(Row(reg, beta), "BETA NOVA|True");
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
    // The list is read again after saving, with the filter still in force: "BETA NOVA" contains an
    // A and keeps its place between ALFA and GAMA.
    EXPECT_EQ(GridNames(form->DBGrid1), QStringList({"ALFA", "BETA NOVA", "GAMA", "ZETA"}));
    // Compared by key, because the name by which the row was chosen has changed.
    EXPECT_EQ(form->ClientDS1.FieldByName(reg.Key).AsInteger(), beta); // on the changed row

    // Enter in the grid opens ALFA; another row's name is refused and the edit tab stays.
    ChooseRow(form->DBGrid1, "ALFA");
    // ChooseRow only selects; the key then does what BotaoAltera did for BETA.
    QTest::keyClick(form->DBGrid1, Qt::Key_Return);
    ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
    form->frNome->clear();
    TypeText(form->frNome, "GAMA");
    ClickThrough(form->BotaoOK, {Box(log)});
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
    EXPECT_EQ(Row(reg, alfa), "ALFA|False");
    // A plain click is enough, as leaving the edit page opens no box; the log compared below holds
    // just the two texts of the saves.
    QTest::mouseClick(form->BotaoCancela, Qt::LeftButton);
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
    EXPECT_EQ(form->ClientDS1.FieldByName(reg.Key).AsInteger(), alfa);
    EXPECT_EQ(log.Texts, (std::vector<QString>{"Gravação realizada com sucesso.", reg.Duplicate}));

    // A row written elsewhere shows when the tab is brought back to the front.
    Add(reg, "DELTA");
    // Opening the inclusion tab puts the alteration tab behind it, and the second trigger brings
    // it back. The same form pointer is read afterwards, so the existing tab must have reloaded
    // its list, with DELTA now in third place.
    window->Action(reg.Inclusion)->trigger();
    window->Action(reg.Alteration)->trigger();
    EXPECT_EQ(GridNames(form->DBGrid1), QStringList({"ALFA", "BETA NOVA", "DELTA", "GAMA", "ZETA"}));

    // No stored name contains XYZ, so the grid gives way to the notice.
    Search(form, "XYZ");
    EXPECT_TRUE(form->DBGrid1->isHidden());
    EXPECT_EQ(form->frAviso->text(), TListFormTemplate::kNoRowsNotice);
  }
}

TEST_F(SimpleRegisterForms, TheExclusionTabAsksAndSoftDeletesTheChosenRowUnlessAnotherTableUsesIt) {
  StartActive();
  for (const TRegisterCase& reg : Registers()) {
    SCOPED_TRACE(reg.Name);
    // One row for each outcome: ALFA is kept by answering No, ANTIGO is refused because it is
    // used, and BETA is really excluded.
    const int alfa = Add(reg, "ALFA");
    const int used = Add(reg, "ANTIGO");
    const int beta = Add(reg, "BETA");
    std::string use = reg.Use;
    // Turns %N into the number of ANTIGO, so that it alone is the row this statement puts in use.
    use.replace(use.find("%N"), 2, std::to_string(used));
    Exec(use);
    auto* form = OpenTab<TSimpleExclusionForm>(reg.Exclusion, reg.ExclusionForm);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Label1->text(), reg.ExclusionFilter);
    EXPECT_EQ(form->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), reg.ExclusionTitle);
    // An empty filter lists all live rows.
    Search(form, "");
    ASSERT_EQ(GridNames(form->DBGrid1), QStringList({"ALFA", "ANTIGO", "BETA"}));
    SaveView(reg.ExclusionForm);

    TBoxLog log;
    // Starts as an icon that no entry of the table expects, so a question that never appeared
    // cannot pass the comparison.
    QMessageBox::Icon confirmIcon = QMessageBox::NoIcon;
    // Builds a step that notes the icon of the box and then lets Box log its text and press the
    // answer. The step refers to the two locals above, so it must run before the end of this loop
    // pass.
    auto confirm = [&](QMessageBox::StandardButton answer) {
      return [&log, &confirmIcon, answer](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
          confirmIcon = box->icon();
        Box(log, answer)(modal);
      };
    };

    // A used row is refused after the question, and the refusal is shown.
    ChooseRow(form->DBGrid1, "ANTIGO");
    // Two steps for two boxes: Yes to the question, then the refusal. The use is checked only
    // after the user has confirmed.
    ClickThrough(form->BotaoExclui, {confirm(QMessageBox::Yes), Box(log)});
    EXPECT_EQ(confirmIcon, reg.ConfirmIcon);
    EXPECT_EQ(Row(reg, used), "ANTIGO|False");
    EXPECT_EQ(QApplication::focusWidget(), form->frFiltro);

    // Del in the grid asks too; No keeps the row.
    ChooseRow(form->DBGrid1, "ALFA");
    // A single step, since answering No must not open a second box. The key goes to the grid,
    // which has to have the focus again afterwards.
    ClickThrough(form->DBGrid1, {confirm(QMessageBox::No)}, Qt::Key_Delete);
    EXPECT_EQ(Row(reg, alfa), "ALFA|False");
    EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);

    // A list standing past its last row acts on that last row.
    form->ClientDS1.Last();
    // Last stands on the final row, and only the Next after it makes Eof true.
    form->ClientDS1.Next();
    ASSERT_TRUE(form->ClientDS1.Eof());
    // In name order the final row is BETA, so that is the one that must be excluded.
    ClickThrough(form->BotaoExclui, {confirm(QMessageBox::Yes), Box(log)});
    EXPECT_EQ(Row(reg, beta), "BETA|False|today");
    EXPECT_EQ(GridNames(form->DBGrid1), QStringList({"ALFA", "ANTIGO"}));

    // Five texts from three attempts: question and refusal for ANTIGO, the question alone for
    // ALFA, question and success for BETA.
    EXPECT_EQ(log.Texts, (std::vector<QString>{"Confirma a exclusão ?", reg.InUse, "Confirma a exclusão ?",
                                               "Confirma a exclusão ?", "Exclusão realizada com sucesso."}));
    // Nothing else was touched: the soft-deleted row stays in the table.
    EXPECT_EQ(Names(reg), (std::vector<std::string>{"ALFA", "ANTIGO", "BETA"}));
    // With the condition on the exclusion date BETA drops out, which is the difference between a
    // soft delete and a removed row.
    EXPECT_EQ(Names(reg, " Where " + reg.Excluded + " is Null"),
              (std::vector<std::string>{"ALFA", "ANTIGO"}));
  }
}

} // namespace simple_register_forms_test
} // namespace quendor::testing
