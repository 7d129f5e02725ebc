// The printed loan notes (single items, and kit items grouped by kit) and their look-ups through the real
// main window, over loans written by the loan controller: the number typed or picked with the look-up
// (F3), the pages read back from a PDF with pdftotext, and the refusals as message texts.

#include "app/movements/Prog670.h"
#include "app/movements/Prog672.h"
#include "app/movements/Prog675.h"
#include "app/movements/Prog677.h"
#include "app/movements/item_list.h"
#include "app/movements/loan_controller.h"
#include "platform/ui/date_convert.h"
#include "tests/app/movements/note_windows.h"
#include "tests/app/registers/material_fixture.h"

#include <cstdio>

namespace quendor::testing {
namespace loan_notes_test {

// Employees 1 JOAO DA SILVA, 2 MARIA SOUZA; kits 1 KIT FIXACAO, 2 KIT PINTURA; materials 1 PARAFUSO
// (UN), 2 PORCA (PC), 3 ARRUELA (UN), 4 TINTA (GL), then 5 to 69 named M05 to M69.
//   1: JOAO, 10/05/2024, "DEVOLVER NA SEXTA" / "SETOR B": PARAFUSO 3, PORCA 2 (returned 12/05/2024),
//      KIT FIXACAO x1 (ARRUELA 4).
//   2: MARIA, 12/05/2024: kits only, KIT PINTURA x2 (TINTA 2, PARAFUSO 4), KIT FIXACAO x1 (ARRUELA 4).
//   3: JOAO, 11/05/2024, deleted: PARAFUSO 1.
//   4: MARIA, 13/05/2024: KIT FIXACAO with M05 to M44 (40 rows), KIT PINTURA with M45 to M69 (25 rows).
class LoanNotes : public NoteWindows {
protected:
  // The inserts give no record numbers, yet the tests name employees, kits, materials and loans by
  // number. Numbering follows insertion order, so a new record placed among these would shift the
  // ones after it.
  void SetUp() override {
    NoteWindows::SetUp();
    PrepareFolder();
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('JOAO DA SILVA', False)");
    Exec("Insert into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('MARIA SOUZA', False)");
    Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('KIT FIXACAO', False)");
    Exec("Insert into T11_KIT1 (T11_NomeKit, T11_Desativado) Values ('KIT PINTURA', False)");
    Exec(MaterialInsert({.Name = "PARAFUSO", .EstqAtual = 100}));
    Exec(MaterialInsert({.Name = "PORCA", .EstqAtual = 100, .Unidade = "'PC'"}));
    Exec(MaterialInsert({.Name = "ARRUELA", .EstqAtual = 100}));
    Exec(MaterialInsert({.Name = "TINTA", .EstqAtual = 100, .Unidade = "'GL'"}));
    // Four materials come before these, so each number matches its name: M05 is material 5, which
    // the kit note test expects as "M05 5 UN".
    for (int material = 5; material <= 69; ++material)
      Exec(MaterialInsert({.Name = Name(material), .EstqAtual = 100}));

    // A row gives material, name and quantity first, and its last two values are the kit and how
    // many of that kit were lent. PARAFUSO and PORCA leave the kit out and so count as single
    // items.
    const int first = Save(1, QDate(2024, 5, 10), "DEVOLVER NA SEXTA", "SETOR B",
                           {{1, "PARAFUSO", 3}, {2, "PORCA", 2}, {3, "ARRUELA", 4, 0, 0, 1, 1}});
    Return(first, 2, QDate(2024, 5, 12));
    // The rows go in with KIT PINTURA before KIT FIXACAO and TINTA before PARAFUSO, the reverse of
    // the printed order the test expects, so a note that merely followed the stored order would
    // fail.
    Save(2, QDate(2024, 5, 12), "", "",
         {{4, "TINTA", 2, 0, 0, 2, 2}, {1, "PARAFUSO", 4, 0, 0, 2, 2}, {3, "ARRUELA", 4, 0, 0, 1, 1}});
    // The loan must be saved before it can be deleted. It still uses up number 3, which is why the
    // next loan is number 4.
    TContrT21_EMPR deletion;
    deletion.OBJ_MODEL.T21_NUMEMPREST = Save(1, QDate(2024, 5, 11), "", "", {{1, "PARAFUSO", 1}});
    EXPECT_TRUE(deletion.Excluir()) << deletion.MSG_MENSAGEM.toStdString();
    // The rows come from a loop, so the table is filled directly and passed to the Save overload
    // that takes a table.
    platform::TMemTable big;
    CreateItemList(big);
    for (int material = 5; material <= 69; ++material)
      AppendItem(big, {material, Name(material), 1, 0, 0, material <= 44 ? 1 : 2, 1});
    Save(2, QDate(2024, 5, 13), "", "", big);
    StartActive();
    // The expected texts depend on three decimals: a quantity of 3 prints as "3,000".
    dm->vCasasDecQtd = 3;
  }

  // Two digits with a leading zero keep name order equal to number order: 5 gives M05, which sorts
  // before M44. The longest name used here takes four of the eight bytes, terminator included.
  static std::string Name(int material) {
    char name[8];
    std::snprintf(name, sizeof name, "M%02d", material);
    return name;
  }

  // The loan number is left unset: a new loan gets its number from the controller, while Return
  // fills in that of an existing loan.
  static TModelT21_EMPR Header(int employee, const QDate& date, const QString& obs1, const QString& obs2) {
    TModelT21_EMPR model;
    model.T21_NUMFUNC = employee;
    model.T21_DATA = date;
    model.T21_OBS1 = obs1;
    model.T21_OBS2 = obs2;
    return model;
  }
  // The number is read from the controller's model after Gravar. A refused save is reported but
  // does not stop the test, so the number returned is meaningful only when the save succeeded.
  static int Save(int employee, const QDate& date, const QString& obs1, const QString& obs2,
                  platform::TMemTable& items) {
    TContrT21_EMPR controller;
    controller.OBJ_MODEL = Header(employee, date, obs1, obs2);
    EXPECT_TRUE(controller.Gravar(items)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T21_NUMEMPREST;
  }
  // Lets a test write its rows in braces. The list is turned into an item table and handed to the
  // other overload, so both kinds of call are saved the same way.
  static int Save(int employee, const QDate& date, const QString& obs1, const QString& obs2,
                  std::initializer_list<TItemRow> rows) {
    platform::TMemTable items;
    CreateItemList(items);
    for (const TItemRow& row : rows)
      AppendItem(items, row);
    return Save(employee, date, obs1, obs2, items);
  }
  // Returns, on `date`, the row of `material` of the loan, as the return form does.
  void Return(int loan, int material, const QDate& date) {
    // The return names the stored row by its key, not by its material, so the key is looked up
    // first.
    const std::vector<std::string> found =
        Rows("Select T22_SEQUENCIAL From T22_EMP2 Where T22_NumEmprest = " + std::to_string(loan) +
             " and T22_NumMaterial = " + std::to_string(material));
    // Stops here unless exactly one row matches, since found[0] below would not exist for an empty
    // result, and two rows would leave the choice open.
    ASSERT_EQ(found.size(), 1u);
    platform::TMemTable list;
    CreateItemList(list);
    AppendItem(list, {.NumMaterial = material,
                      .Qtd = 2,
                      .Devolucao = platform::ToDateTime(date),
                      .Sequencial = std::stoi(found[0])});
    TContrT21_EMPR controller;
    // A return stores the observations as well, so those of loan 1 are passed again and its note
    // can still print them. These values and the quantity of 2 fit only that loan's PORCA.
    controller.OBJ_MODEL = Header(1, QDate(2024, 5, 10), "DEVOLVER NA SEXTA", "SETOR B");
    controller.OBJ_MODEL.T21_NUMEMPREST = loan;
    EXPECT_TRUE(controller.Devolver(list)) << controller.MSG_MENSAGEM.toStdString();
  }
};

TEST_F(LoanNotes, TheLoanNotePrintsTheSingleItemsOutAndReturnedUnderTheEmployee) {
  WithNote("REL6_NotaEmprestimo", "Form670", [](TForm960& form) {
    EXPECT_EQ(form.windowTitle(), "Emissão da Nota de Empréstimos");
    EXPECT_EQ(NumberEdit(form, "frNumEmprest")->Hint(), "Consulta Empréstimos [F3]");
    EXPECT_FALSE(form.BotaoExcel->isVisible());
    // The PARAFUSO text expected below ends in a line break, so nothing may follow its quantity,
    // while the PORCA line goes on with its return date.
    const TPreviewCapture note = Preview(form, "frNumEmprest", "1");
    // Leaves only this lambda when no preview appeared, before its text is examined.
    ASSERT_TRUE(note.Shown);
    EXPECT_EQ(Title(form), "Empréstimo : 000001");
    // The loan's date in place of the printing date; the kit's ARRUELA is not on this note.
    ExpectTextsInOrder(note.Text,
                       {"10/05/2024", "Empréstimo : 000001", "Funcionário: JOAO DA SILVA",
                        "Nome do Material Número Unid. Quantidade Devolução", "PARAFUSO 1 UN 3,000\n",
                        "PORCA 2 PC 2,000 12/05/2024", "DEVOLVER NA SEXTA", "SETOR B"});
    EXPECT_EQ(note.Text.find("ARRUELA"), std::string::npos);
    // The loan's own dates are fixed in 2024, so today's date could only come from the time of
    // printing.
    EXPECT_EQ(note.Text.find(QDate::currentDate().toString("dd/MM/yyyy").toStdString()), std::string::npos);
  });
}

TEST_F(LoanNotes, TheKitNotePrintsEachKitUnderItsNameAndKeepsAKitOnOnePage) {
  WithNote("REL6_NotaEmprestimoKit", "Form672", [](TForm960& form) {
    EXPECT_EQ(form.windowTitle(), "Emissão da Nota de Empréstimo por Kit");
    // Quantities print as stored, not multiplied by the number of kits: PARAFUSO was saved as 4
    // with two kits and must read 4,000.
    const TPreviewCapture note = Preview(form, "frNumEmprest", "2");
    ASSERT_TRUE(note.Shown);
    EXPECT_EQ(Title(form), "Empréstimo por Kit 000002");
    ExpectTextsInOrder(note.Text,
                       {"12/05/2024", "Empréstimo por Kit 000002", "Funcionário: MARIA SOUZA",
                        "Kit / Nome do Material Número Unid. Quantidade Devolução", "KIT FIXACAO",
                        "ARRUELA 3 UN 4,000", "KIT PINTURA", "PARAFUSO 1 UN 4,000", "TINTA 4 GL 2,000"});
  });
  WithNote("REL6_NotaEmprestimoKit", "Form672", [](TForm960& form) {
    const TPreviewCapture note = Preview(form, "frNumEmprest", "4");
    ASSERT_TRUE(note.Shown);
    const std::vector<std::string> pages = PageTexts(note.Text);
    // Both pages are indexed below, so a different page count has to stop the check here; the
    // whole text is shown to help find the cause.
    ASSERT_EQ(pages.size(), 2u) << note.Text;
    // KIT PINTURA would start on the first page's last lines: it goes whole to the second page.
    ExpectTextsInOrder(pages[0], {"KIT FIXACAO", "M05 5 UN 1,000", "M44 44 UN 1,000"});
    EXPECT_EQ(pages[0].find("KIT PINTURA"), std::string::npos);
    ExpectTextsInOrder(pages[1],
                       {"Empréstimo por Kit 000004", "KIT PINTURA", "M45 45 UN 1,000", "M69 69 UN 1,000"});
  });
}

TEST_F(LoanNotes, ANumberWithoutRowsOfTheNotesKindIsRefusedWithItsMessage) {
  struct Case {
    const char* action;
    const char* form;
    const char* typed;
    QString message;
  };
  const QString missing = "O número do empréstimo deve ser informado.";
  const QString unknown = "Número do empréstimo inexistente.";
  const QString kitMissing = "O número do empréstimo por kit deve ser informado.";
  const QString kitUnknown = "Número do empréstimo por kit inexistente.";
  // Zero and text that is not a number get the same answer as an empty field, while a real number
  // is refused as unknown when the note finds no rows for it.
  const Case cases[] = {
      {"REL6_NotaEmprestimo", "Form670", "0", missing},
      {"REL6_NotaEmprestimo", "Form670", "EMP", missing},
      {"REL6_NotaEmprestimo", "Form670", "2", unknown}, // kits only
      {"REL6_NotaEmprestimo", "Form670", "3", unknown}, // deleted
      {"REL6_NotaEmprestimo", "Form670", "99", unknown},
      {"REL6_NotaEmprestimoKit", "Form672", "", kitMissing},
      {"REL6_NotaEmprestimoKit", "Form672", "3", kitUnknown}, // deleted
  };
  for (const Case& c : cases)
    ExpectRefused(c.action, c.form, "frNumEmprest", c.typed, c.message);
}

TEST_F(LoanNotes, TheLookUpsFindLoansByEmployeeAndTheKitOneByKitName) {
  struct Case {
    bool kits;
    const char* typed;
    std::vector<std::string> listed; // empty: the message
    QString message;
  };
  // A single blank counts as no name. "KIT PIN" finds loans 4 and 2 because both hold KIT PINTURA;
  // loan 1 holds only KIT FIXACAO.
  const Case cases[] = {
      {false, "JO", {"1"}, ""},                               // the deleted loan 3 is not listed
      {false, "MARIA", {}, "Nenhuma informação encontrada."}, // her loans hold kits only
      {false, " ", {}, "É necessário informar o nome do funcionário."},
      {true, "KIT PIN", {"4", "2"}, ""}, // by the kit's name, newest first
      {true, "JOAO", {"1"}, ""},
      {true, "", {}, "É necessário informar o nome do funcionário."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kits ? "kits " : "loans ") + c.typed);
    // Both look-ups are held through their common base, so the same steps and checks serve either
    // kind.
    std::unique_ptr<TForm945> lookup;
    if (c.kits)
      lookup = std::make_unique<TForm677>(window.get());
    else
      lookup = std::make_unique<TForm675>(window.get());
    EXPECT_EQ(lookup->windowTitle(),
              c.kits ? "Consulta Empréstimos de Kit de Materiais" : "Consulta Empréstimos de Materiais");
    EXPECT_EQ(lookup->Label11->text(), c.kits ? "Informe as iniciais do funcionário ou nome do kit"
                                              : "Informe as iniciais do funcionário");
    EXPECT_EQ(Search(*lookup, c.typed, "T21_NumEmprest", c.message), c.listed);
    // The column heading is checked only where a list is expected.
    if (c.message.isEmpty()) {
      EXPECT_EQ(lookup->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "No. Emprést.");
    }
  }
}

TEST_F(LoanNotes, ALookUpTellsADatabaseFailureAndShowsNoList) {
  TForm675 lookup(window.get());
  // The hook runs before the query does, so the search meets the exception as if the database had
  // failed, and its text must end the message shown.
  dm->QueryR().BeforeExecute = [](qorvan::TQORVANQuery&) { throw std::runtime_error("falha injetada"); };
  const std::vector<std::string> listed =
      Search(lookup, "JO", "T21_NumEmprest",
             "Ocorreu um erro na consulta ao banco de dados.\rMensagem de erro original: falha injetada");
  // Removed once the search is over, or every later statement on this query would raise the same
  // error.
  dm->QueryR().BeforeExecute = nullptr;
  EXPECT_TRUE(listed.empty());
}

TEST_F(LoanNotes, F3PicksTheLoanAndANoteOpenedWithItsNumberPreviewsAtOnce) {
  WithNote("REL6_NotaEmprestimoKit", "Form672", [](TForm960& form) {
    const TPreviewCapture note = PickWithLookup(form, "frNumEmprest", [](QWidget* modal) {
      auto* lookup = qobject_cast<TForm677*>(modal);
      // The script receives a plain widget; a different window gives null here, and the lambda
      // ends before using it.
      ASSERT_NE(lookup, nullptr);
      // Typed in lower case although the name is stored in capitals; the search must still find
      // loan 1.
      TypeText(lookup->frNome, "joao");
      QTest::mouseClick(lookup->BotaoFiltrar, Qt::LeftButton);
      QTest::keyClick(lookup->DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(NumberEdit(form, "frNumEmprest")->text(), "1");
    ASSERT_TRUE(note.Shown);
    ExpectTextsInOrder(note.Text, {"Empréstimo por Kit 000001", "KIT FIXACAO", "ARRUELA 3 UN 4,000"});
  });

  // As the loan forms do after a save.
  TForm670 note(window.get());
  // The number is set before the form is shown, which is the condition for the preview to open by
  // itself.
  note.frNumEmprest->setText("1");
  TPreviewCapture first;
  bool stayedOpen = false;
  // Prepared before exec, which blocks until the form closes; the step runs meanwhile and leaves
  // its results in the variables captured by reference.
  TModalScript script({[&](QWidget*) {
    // The action is empty because nothing is pressed: the preview has to come from opening the
    // form.
    first = CapturePreview([] {});
    // Gives a delayed close time to happen before the form is checked.
    QTest::qWait(300);
    stayedOpen = note.isVisible() && QApplication::activeModalWidget() == &note;
    // Without this close, exec would not return and the test would hang.
    note.close();
  }});
  note.exec();
  // Confirms that the step really ran; otherwise the values checked below would still be their
  // initial ones.
  EXPECT_EQ(script.Remaining(), 0u);
  ASSERT_TRUE(first.Shown);
  ExpectTextsInOrder(first.Text, {"Empréstimo : 000001", "PARAFUSO", "PORCA"});
  EXPECT_TRUE(stayedOpen);
}

} // namespace loan_notes_test
} // namespace quendor::testing
