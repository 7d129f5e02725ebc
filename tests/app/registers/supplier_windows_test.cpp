// The three supplier windows driven through the real main window, as a user reaches them: the ribbon's
// action opens the tab, the two pages are filled by typing, OK pressed and the boxes answered (the
// duplicate-name question among them), then the table is read back; the alteration and exclusion work
// through their filtered grids.

#include "app/registers/Prog150.h"
#include "app/registers/Prog152.h"
#include "app/registers/Prog154.h"
#include "tests/app/registers/register_test_support.h"

#include <QHeaderView>
#include <QTabBar>

namespace quendor::testing {
namespace supplier_windows_test {

// Drives the inclusion, alteration and exclusion windows by typed keys and mouse clicks, then
// compares widgets, focus and table rows with what a user should see. The inclusion and alteration
// forms expose the same TSupplierFields, so both tests work through a reference to it. Every
// message box met is recorded in one TBoxLog per test and compared at the end, which proves the
// wording and order of the boxes. The steps inside a test build on each other, since the rows
// saved by one are the duplicates of the next.
const QString kSaved = "Gravação realizada com sucesso.";
const QString kQuestion =
    "Um fornecedor com este nome já foi cadastrado anteriormente.\rDeseja prosseguir com o cadastramento ?";

// Adds to the shared register fixture what the supplier windows need: seeding, switching pages,
// overwriting a field and reading the table.
class SupplierWindows : public RegisterWindowFixture {
protected:
  // The number is left to the table, so suppliers count from 1 in the order of the calls. No
  // exclusion date is given, which makes them live.
  void Add(const std::string& name, const std::string& cnpj, const std::string& state) {
    Exec("Insert into T08_FORN (T08_Fornecedor, T08_CNPJ2, T08_Estado, T08_Desativado) Values ('" + name +
         "', '" + cnpj + "', '" + state + "', False)");
  }

  // Clicks the page tab of `fields` titled `caption`.
  static void ShowPage(TSupplierFields& fields, const QString& caption) {
    // Clicks the middle of the tab instead of setting the index, so the page changes the way it
    // does for a user.
    QTabBar* bar = fields.PageControl2->tabBar();
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i) == caption)
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
    // Fails when no tab has this caption. A fatal check leaves just this helper; the calling test
    // goes on.
    ASSERT_EQ(fields.PageControl2->tabText(fields.PageControl2->currentIndex()), caption);
  }
  // For fields that already hold text; the plain TypeText calls in these tests go to empty ones.
  static void Retype(QLineEdit* edit, const QString& text) {
    edit->clear();
    TypeText(edit, text);
  }

  // The last column is a comparison with today, so expected rows need no date: it reads False for
  // a supplier that was not deleted and True for one deleted during the test.
  std::vector<std::string> Suppliers() {
    return Rows("Select T08_NumFornec, T08_Fornecedor, T08_CNPJ2, T08_Estado, T08_Desativado, "
                "T08_Exclusao = CURRENT_DATE From T08_FORN Order By T08_NumFornec");
  }
};

// One form stays open for the whole test, so it also covers what each save or refusal leaves in
// the fields for the next attempt.
TEST_F(SupplierWindows, TheInclusionTabSavesBothPagesAndAsksAboutADuplicateName) {
  // Nothing is seeded, so the first supplier saved here gets number 1.
  StartActive();
  auto* form = OpenTab<TForm150>("CAD_Fornecedor_Inc", "Form150");
  ASSERT_NE(form, nullptr);
  TSupplierFields& f = form->Fields;
  EXPECT_EQ(f.PageControl2->tabText(0), "Principal");
  EXPECT_EQ(f.PageControl2->tabText(1), "Endereço");
  // The blank first entry stands for no state; the other 28 fill indexes 1 to 28.
  EXPECT_EQ(f.frEstado->count(), 29);
  EXPECT_EQ(f.frEstado->itemText(0), "");
  EXPECT_EQ(f.frEstado->itemText(28), "RO");
  EXPECT_EQ(QApplication::focusWidget(), f.frNome);

  // Typed in lower case and stored as "NOVA LTDA", while the next field keeps its mixed case.
  TypeText(f.frNome, "nova ltda");
  TypeText(f.frRazaoSocial, "Nova Comércio Ltda");
  TypeText(f.frContato, "Ana");
  TypeText(f.frCNPJ, "11444777000161");
  TypeText(f.frTelefone1, "(11) 1111-1111");
  ShowPage(f, "Endereço");
  TypeText(f.frEndereco, "Rua A, 1");
  TypeText(f.frCidade, "Santos");
  f.frEstado->setFocus();
  // RO also begins with R, so both keys must count together for the list to land on RJ.
  QTest::keyClicks(f.frEstado, "RJ");
  EXPECT_EQ(f.frEstado->currentText(), "RJ");
  TypeText(f.frInternet, "Ana@Nova.COM");
  EXPECT_EQ(f.frInternet->text(), "ana@nova.com");
  TypeText(f.frObs2, "segunda linha");
  TBoxLog log;
  // The table is still empty, so the name raises no question and the saved message is the single
  // box.
  ClickThrough(form->BotaoOK, {Box(log)});
  EXPECT_EQ(
      Rows("Select T08_Fornecedor, T08_RazaoSocial, T08_CONTATO, T08_CNPJ2, T08_TELEFONE1, "
           "T08_ENDERECO, T08_Cidade, T08_Estado, T08_INTERNET, T08_OBS2, T08_Desativado From T08_FORN"),
      std::vector<std::string>({"NOVA LTDA|Nova Comércio Ltda|Ana|11.444.777/0001-61|(11) 1111-1111|"
                                "Rua A, 1|Santos|RJ|ana@nova.com|segunda linha|False"}));
  // Ready for the next supplier, on the first page.
  EXPECT_EQ(f.frNome->text(), "");
  // This field is on the second page: clearing must reach both pages.
  EXPECT_EQ(f.frObs2->text(), "");
  EXPECT_EQ(f.frEstado->currentIndex(), 0);
  EXPECT_EQ(f.PageControl2->currentWidget(), f.TabSheet3);

  // The same name: No leaves the window as it was, Yes saves a second supplier.
  TypeText(f.frNome, "NOVA LTDA");
  TypeText(f.frContato, "Beto");
  // The box list gives the expected boxes in order with the answer for each. After No there is no
  // second box, because nothing is saved.
  ClickThrough(form->BotaoOK, {Box(log, QMessageBox::No)});
  EXPECT_EQ(f.frContato->text(), "Beto");
  EXPECT_EQ(Suppliers().size(), 1u);
  // The question comes again, since the earlier No was not remembered, and Yes leads on to the
  // saved message.
  ClickThrough(form->BotaoOK, {Box(log, QMessageBox::Yes), Box(log)});
  EXPECT_EQ(Rows("Select T08_NumFornec, T08_CONTATO From T08_FORN Where T08_Fornecedor = 'NOVA LTDA'"),
            std::vector<std::string>({"1|Ana", "2|Beto"}));
  EXPECT_EQ(f.frNome->text(), "");

  // A wrong check digit is refused on the first page, with the focus on the CNPJ.
  TypeText(f.frNome, "OUTRA");
  TypeText(f.frCNPJ, "11.444.777/0001-62");
  // Leaves the CNPJ's page before pressing OK, so the form itself has to bring that page back
  // before it can put the focus there.
  ShowPage(f, "Endereço");
  ClickThrough(form->BotaoOK, {Box(log)});
  EXPECT_EQ(f.PageControl2->currentWidget(), f.TabSheet3);
  EXPECT_EQ(QApplication::focusWidget(), f.frCNPJ);

  // Another supplier's name and CNPJ: the refusal, naming it, and no question.
  Retype(f.frNome, "NOVA LTDA");
  Retype(f.frCNPJ, "11.444.777/0001-61");
  // Both values belong to saved suppliers, yet a single box is expected: the CNPJ refusal replaces
  // the question.
  ClickThrough(form->BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), f.frCNPJ);
  EXPECT_EQ(f.frNome->text(), "NOVA LTDA");
  // Still the two from before, so neither refusal saved anything.
  EXPECT_EQ(Suppliers().size(), 2u);

  // Of the two questions in a row, the first was answered No and the second Yes.
  EXPECT_EQ(log.Texts, (std::vector<QString>{
                           kSaved, kQuestion, kQuestion, kSaved, "O CNPJ informado não é válido.",
                           "O CNPJ informado já foi cadastrado para o fornecedor \rNOVA LTDA\rA gravação "
                           "dos dados não pode ser efetuada."}));
}

// Two alterations follow each other in the same tab, the first started by the button and the
// second by Enter, so the fields must be loaded afresh each time.
TEST_F(SupplierWindows, TheAlterationTabChangesTheChosenSupplierAndComesBackToTheListOnIt) {
  // Comes before the inserts, and the application is started after them.
  PrepareFolder();
  Add("ACME", "11.222.333/0001-81", "XX"); // a state not in the list
  Add("BETA", "", "SP");
  Add("ZETA", "", "MG");
  StartActive();
  auto* form = OpenTab<TForm152>("CAD_Fornecedor_Alt", "Form152");
  ASSERT_NE(form, nullptr);
  TSupplierFields& f = form->Fields;
  EXPECT_EQ(form->Label1->text(), "Filtro: Informe o nome do fornecedor a ser alterado");
  EXPECT_EQ(form->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
            "Selecione o fornecedor a ser alterado");
  // One lower-case letter finds all three: BETA and ZETA have it at the end, so the filter looks
  // anywhere in the name and ignores case.
  Search(form, "a");
  ASSERT_EQ(GridNames(form->DBGrid1), QStringList({"ACME", "BETA", "ZETA"}));

  ChooseRow(form->DBGrid1, "ACME");
  QTest::mouseClick(form->BotaoAltera, Qt::LeftButton);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(f.frNome->text(), "ACME");
  EXPECT_EQ(f.frCNPJ->text(), "11.222.333/0001-81");
  EXPECT_EQ(f.frEstado->currentText(), ""); // "XX" is no item
  EXPECT_FALSE(f.frDesativado->isChecked());
  // Qt gives such a widget focus by mouse only, so Tab passes over the check box.
  EXPECT_EQ(f.frDesativado->focusPolicy(), Qt::ClickFocus);
  EXPECT_EQ(f.PageControl2->currentWidget(), f.TabSheet3);
  EXPECT_EQ(QApplication::focusWidget(), f.frNome);
  TypeText(f.frContato, "Caio");
  // Toggles the box loaded as unchecked, so True is expected in the row.
  f.frDesativado->click();
  TBoxLog log;
  ClickThrough(form->BotaoOK, {Box(log)});
  // The state comes back empty: "XX" could not be shown in the list, and saving writes what the
  // list shows.
  EXPECT_EQ(Rows("Select T08_Fornecedor, T08_CONTATO, T08_CNPJ2, T08_Estado, T08_Desativado From T08_FORN "
                 "Where T08_NumFornec = 1"),
            std::vector<std::string>({"ACME|Caio|11.222.333/0001-81||True"}));
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(form->ClientDS1.FieldByName("T08_NumFornec").AsInteger(), 1); // on the changed row

  // Enter in the grid opens BETA; ACME's name is asked: No keeps the edit tab, Yes saves.
  ChooseRow(form->DBGrid1, "BETA");
  // Enter in the grid must open the same edit page as the button.
  QTest::keyClick(form->DBGrid1, Qt::Key_Return);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(f.frEstado->currentText(), "SP");
  Retype(f.frNome, "ACME");
  // No must keep the edit page open with its text; the next steps go on from there without
  // retyping the name.
  ClickThrough(form->BotaoOK, {Box(log, QMessageBox::No)});
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(Rows("Select T08_Fornecedor From T08_FORN Where T08_NumFornec = 2"),
            std::vector<std::string>({"BETA"}));
  // ACME's CNPJ typed bare is refused.
  TypeText(f.frCNPJ, "11222333000181");
  // The name is still a duplicate, but only the refusal appears, as in the inclusion window.
  ClickThrough(form->BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), f.frCNPJ);
  // BETA had no CNPJ and an empty one is accepted, so the name question is all that is left.
  f.frCNPJ->clear();
  ClickThrough(form->BotaoOK, {Box(log, QMessageBox::Yes), Box(log)});
  EXPECT_EQ(Rows("Select T08_Fornecedor, T08_Estado From T08_FORN Where T08_NumFornec = 2"),
            std::vector<std::string>({"ACME|SP"}));
  // Two suppliers are now called ACME, so only the number shows that the list came back to the
  // right one.
  EXPECT_EQ(form->ClientDS1.FieldByName("T08_NumFornec").AsInteger(), 2);
  EXPECT_EQ(GridNames(form->DBGrid1), QStringList({"ACME", "ACME", "ZETA"}));

  EXPECT_EQ(log.Texts, (std::vector<QString>{kSaved, kQuestion,
                                             "O CNPJ informado já foi cadastrado para o fornecedor \rACME\rA "
                                             "gravação dos dados não pode ser efetuada.",
                                             kQuestion, kSaved}));
}

// Three deletions are tried: one refused because the supplier is in use, one cancelled and one
// carried out.
TEST_F(SupplierWindows, TheExclusionTabAsksAndSoftDeletesUnlessALiveOrderOrReceiptNamesTheSupplier) {
  PrepareFolder();
  Add("ALFA", "", "");
  Add("USADO", "", "");
  Add("BETA", "", "");
  // Names supplier 2, USADO, and has no exclusion date, so it counts as live.
  Exec("Insert into T17_ENT1 (T17_NumFornec, T17_Entrada) Values (2, True)");
  StartActive();
  auto* form = OpenTab<TForm154>("CAD_Fornecedor_Exc", "Form154");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Label1->text(), "Filtro: Informe o nome do fornecedor a ser excluído");
  EXPECT_EQ(form->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
            "Selecione o fornecedor e clique no botão \"Exclui\"");
  // An empty filter lists everyone, sorted by name and not by number: BETA was added last but
  // stands second.
  Search(form, "");
  ASSERT_EQ(GridNames(form->DBGrid1), QStringList({"ALFA", "BETA", "USADO"}));

  TBoxLog log;
  ChooseRow(form->DBGrid1, "USADO");
  // The confirmation comes before the check for use, so even a supplier that cannot be deleted
  // gives two boxes.
  ClickThrough(form->BotaoExclui, {Box(log, QMessageBox::Yes), Box(log)});
  ChooseRow(form->DBGrid1, "ALFA");
  // The Delete key in the grid asks the same question as the button; after No, no other box
  // follows.
  ClickThrough(form->DBGrid1, {Box(log, QMessageBox::No)}, Qt::Key_Delete);
  ChooseRow(form->DBGrid1, "BETA");
  ClickThrough(form->BotaoExclui, {Box(log, QMessageBox::Yes), Box(log)});
  // BETA leaves the grid at once although its row stays in the table, as the check of all
  // suppliers below shows.
  EXPECT_EQ(GridNames(form->DBGrid1), QStringList({"ALFA", "USADO"}));
  EXPECT_EQ(QApplication::focusWidget(), form->frFiltro);

  EXPECT_EQ(Suppliers(), std::vector<std::string>(
                             {"1|ALFA|||False|False", "2|USADO|||False|False", "3|BETA|||False|True"}));
  // Five boxes: two for USADO, one for the cancelled ALFA and two for BETA.
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{"Confirma a exclusão ?",
                                  "Este fornecedor foi utilizado no cadastro de entradas.\rPor este "
                                  "motivo ele não pode ser excluído.",
                                  "Confirma a exclusão ?", "Confirma a exclusão ?",
                                  "Exclusão realizada com sucesso."}));
}

} // namespace supplier_windows_test
} // namespace quendor::testing
