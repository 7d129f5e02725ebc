// The issue notes and their look-ups through the real main window, over documents written by the
// controller: the number typed or picked with the look-up (F3), the pages read back from a PDF with
// pdftotext, and the refusals as message texts.

#include "app/movements/Prog275.h"
#include "app/movements/Prog370.h"
#include "tests/app/movements/t19_notes_fixture.h"

namespace quendor::testing {
namespace issue_notes_test {

// Stands for a number that never gets as far as a search: in these tests an empty field, 0 and
// letters all end here, while a non-zero number that yields no rows for the note gets kUnknown.
const QString kMissing = "O número da saída deve ser informado.";
const QString kUnknown = "Número da saída inexistente.";

// Adds nothing to the shared fixture; it gives these tests a suite name of their own over the same
// documents.
class IssueNotes : public T19NotesWindows {};

// The total line adds up the two printed items: quantities 3,000 + 2,500 = 5,500, though the units
// differ (UN and PC), and values 6,00 + 1,25 = 7,25. A kit item slipping in would change both sums
// as well as the list.
TEST_F(IssueNotes, TheNotePrintsTheSingleItemsOfTheIssueUnderItsHeader) {
  WithNote("REL4_NotaSaida", "Form370", [](TForm960& form) {
    EXPECT_EQ(form.windowTitle(), "Emissão da Nota de Saída");
    EXPECT_EQ(NumberEdit(form, "frNumSaida")->Hint(), "Consulta Saídas [F3]");
    const TPreviewCapture note = Preview(form, "frNumSaida", "1");
    ASSERT_TRUE(note.Shown);
    EXPECT_EQ(Title(form), "Nota de Saída: 000001    Doc. Saída: A-17");
    // The issue's date in place of the printing date; the kit's ARRUELA is not on this note.
    ExpectTextsInOrder(note.Text,
                       {"10/05/2024", "Nota de Saída: 000001 Doc. Saída: A-17", "Funcionário : JOAO DA SILVA",
                        "Centro Custo: MANUTENCAO", "Nome do Material Número Unid. Quantidade Unitário Total",
                        "PARAFUSO 1 UN 3,000 2,00 6,00", "PORCA 2 PC 2,500 0,50 1,25",
                        "Total da Nota: 5,500 7,25", "ENTREGA URGENTE", "CONFERIR NA SAIDA"});
    EXPECT_EQ(note.Text.find("ARRUELA"), std::string::npos);
    EXPECT_EQ(note.Text.find(QDate::currentDate().toString("dd/MM/yyyy").toStdString()), std::string::npos);
  });
}

// As an issue entry form opens it after a save: the number filled in, then shown modally.
TEST_F(IssueNotes, OpenedWithItsNumberTheNotePreviewsItselfOnceThroughTheCaptureStep) {
  // Declared outside the block because the capture step fills it while the form is running, and it
  // is read after form and script are gone.
  std::string text;
  {
    TForm370 note(window.get());
    note.frNumSaida->setText("1");
    // The script has to be in place before exec(), which blocks in its own event loop until the
    // form closes; nothing after it could answer the preview.
    TModalScript script({NoteStep("Form370", text)});
    note.exec();
    // Zero steps left proves that the form really met the capture step, not that it closed without
    // a preview.
    EXPECT_EQ(script.Remaining(), 0u);
  }
  ExpectTextsInOrder(text, {"Nota de Saída: 000001 Doc. Saída: A-17", "PARAFUSO 1 UN 3,000 2,00 6,00"});

  // Closing the preview activates the note again: no second preview.
  TForm370 note(window.get());
  note.frNumSaida->setText("1");
  int previews = 0;
  Through({NoteWindow("Form370",
                      [&](QWidget* modal) {
                        // The action passed is empty because opening the form with a number
                        // already set is what starts the preview; nothing is clicked.
                        previews += CapturePreview([] {}).Shown ? 1 : 0;
                        // Activates the form explicitly, so the second capture sees a repeated
                        // activation even if closing the preview did not cause one.
                        modal->activateWindow();
                        previews += CapturePreview([] {}, 300).Shown ? 1 : 0;
                        modal->close();
                      })},
          [&] { note.exec(); });
  // Exactly 1 rules out both failures: 0 would mean the form never previewed itself, 2 that each
  // activation starts a preview.
  EXPECT_EQ(previews, 1);

  // An issue saved without items has no note.
  TForm370 empty(window.get());
  empty.frNumSaida->setText("6");
  TPreviewCapture capture;
  Through({NoteWindow("Form370",
                      [&](QWidget* modal) {
                        capture = CapturePreview([] {});
                        modal->close();
                      })},
          [&] { empty.exec(); });
  EXPECT_FALSE(capture.Shown);
  EXPECT_EQ(capture.Boxes, std::vector<QString>{kUnknown});
}

// The two dates must not be mixed up: 21/03/2024 heads the note as the issue's date, while the
// requisition's own date, 20/03/2024, survives as text below the items.
TEST_F(IssueNotes, AConvertedRequisitionPrintsAsAnIssueUnderItsOldNumber) {
  WithNote("REL4_NotaSaida", "Form370", [](TForm960& form) {
    const TPreviewCapture note = Preview(form, "frNumSaida", "5");
    ASSERT_TRUE(note.Shown);
    ExpectTextsInOrder(note.Text, {"21/03/2024", "Nota de Saída: 000005 Doc. Saída: C-5",
                                   "Funcionário : MARIA SOUZA", "Centro Custo: OBRAS",
                                   "TINTA 4 GL 1,000 30,00 30,00", "CONVERTIDA", "Requisição de 20/03/2024"});
  });
}

// Existing documents without rows for this note (2, 3, 4 and 6) get the same message as 99, so the
// refusal depends on what the query finds and not on the header being there.
TEST_F(IssueNotes, ANumberWithoutRowsOfTheNoteIsRefusedWithItsMessage) {
  WithNote("REL4_NotaSaida", "Form370", [](TForm960& form) {
    ExpectNumbersRefused(form, "frNumSaida",
                         {{"", kMissing},
                          {"0", kMissing},
                          {"ABC", kMissing},
                          {"2", kUnknown},  // kits only
                          {"3", kUnknown},  // a requisition
                          {"4", kUnknown},  // deleted
                          {"6", kUnknown},  // saved without items
                          {"-1", kUnknown}, // passes the first check
                          {"99", kUnknown}});
  });
}

TEST_F(IssueNotes, F3PicksTheIssueInTheLookUpAndPreviewsIt) {
  WithNote("REL4_NotaSaida", "Form370", [](TForm960& form) {
    platform::TButtonEdit* edit = NumberEdit(form, "frNumSaida");
    std::vector<std::string> listed;
    const TPreviewCapture note = PickWithLookup(form, "frNumSaida", [&](QWidget* modal) {
      auto* lookup = qobject_cast<TForm275*>(modal);
      // A failed assertion here leaves the lambda, not the test; the list then stays empty and the
      // comparison below fails too.
      ASSERT_NE(lookup, nullptr);
      EXPECT_EQ(lookup->windowTitle(), "Consulta Saídas de Materiais");
      TypeText(lookup->frNome, "manut");
      QTest::mouseClick(lookup->BotaoFiltrar, Qt::LeftButton);
      for (lookup->MemTable1.First(); !lookup->MemTable1.Eof(); lookup->MemTable1.Next())
        listed.push_back(lookup->MemTable1.FieldByName("T19_NumSaida").AsString());
      // The loop ran the table to its end, and Return takes the current row, so the cursor goes
      // back to the issue to be picked.
      lookup->MemTable1.First();
      QTest::keyClick(lookup->DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(listed, (std::vector<std::string>{"1"}));
    EXPECT_EQ(edit->text(), "1");
    ASSERT_TRUE(note.Shown);
    ExpectTextsInOrder(note.Text, {"Nota de Saída: 000001 Doc. Saída: A-17", "PARAFUSO", "PORCA"});
  });
}

TEST_F(IssueNotes, TheLookUpListsLiveIssuesWithSingleItemsByEmployeeOrCostCentre) {
  TForm275 lookup(window.get());
  ASSERT_TRUE(ShowActive(lookup));
  EXPECT_EQ(lookup.Label11->text(), "Informe as iniciais do funcionário ou do centro de custo");
  struct Case {
    const char* typed;
    std::vector<std::string> listed; // empty: refused with `message`
    QString message;
  };
  // The order matters: SOUZA comes after searches that showed the result panel, so its refusal
  // also proves that the panel is hidden again. MARIA SOUZA is found by "maria" in lower case but
  // not by her surname.
  const Case cases[] = {
      {" ", {}, "É necessário informar algo a ser pesquisado."},
      {"JOAO", {"1"}},  // 3 a requisition, 4 deleted, 6 without items
      {"maria", {"5"}}, // 2 holds kits only
      {"OBRAS", {"5"}},
      {"SOUZA", {}, "Nenhuma informação encontrada."}, // not the name's beginning
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    lookup.frNome->clear();
    TypeText(lookup.frNome, c.typed);
    TBoxLog log;
    // Armed before the click, because the message box blocks inside it. Where rows are expected
    // nothing is armed.
    if (c.listed.empty())
      AnswerNextBox(log, QMessageBox::Ok);
    QTest::mouseClick(lookup.BotaoFiltrar, Qt::LeftButton);
    if (c.listed.empty()) {
      EXPECT_EQ(log.Texts, std::vector<QString>{c.message});
      EXPECT_FALSE(lookup.Panel2->isVisible());
      continue;
    }
    std::vector<std::string> listed;
    for (lookup.MemTable1.First(); !lookup.MemTable1.Eof(); lookup.MemTable1.Next())
      listed.push_back(lookup.MemTable1.FieldByName("T19_NumSaida").AsString());
    EXPECT_EQ(listed, c.listed);
    EXPECT_TRUE(lookup.Panel2->isVisible());
  }
  QStringList titles;
  // Walks every column the model has, so an added, missing or reordered column fails the
  // comparison.
  for (int column = 0; column < lookup.DBGrid1->model()->columnCount(); ++column)
    titles << lookup.DBGrid1->model()->headerData(column, Qt::Horizontal).toString();
  EXPECT_EQ(titles, (QStringList{"No. Saída", "Nome do Funcionário", "Data", "Centro de Custo"}));
}

} // namespace issue_notes_test
} // namespace quendor::testing
