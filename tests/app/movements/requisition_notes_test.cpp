// The requisition notes and their look-ups through the real main window, over documents written by
// the controller: the number typed or picked with the look-up (F3), the pages read back from a PDF
// with pdftotext, and the refusals as message texts.

#include "app/movements/Prog255.h"
#include "app/movements/Prog396.h"
#include "tests/app/movements/t19_notes_fixture.h"

namespace quendor::testing {
namespace requisition_notes_test {

const QString kMissing = "O número da requisição deve ser informado.";
const QString kUnknown = "Número da requisição inexistente.";

// The documents come from the base fixture's SetUp. Requisitions 3, 5 and 7 decide most cases
// here, and their numbers follow the order of the Save calls there, so a document inserted earlier
// would shift them.
class RequisitionNotes : public T19NotesWindows {};

TEST_F(RequisitionNotes, TheNotePrintsTheSingleItemsOfTheRequisition) {
  WithNote("REL_NotaRequisicao", "Form396", [](TForm960& form) {
    EXPECT_EQ(form.windowTitle(), "Emissão da Requisição");
    EXPECT_EQ(NumberEdit(form, "frNumRequis")->Hint(), "Consulta Requisições [F3]");
    const TPreviewCapture note = Preview(form, "frNumRequis", "3");
    ASSERT_TRUE(note.Shown);
    EXPECT_EQ(Title(form), "Requisição 000003");
    // Quantities carry three decimals and values two, so "1,000 0,50 0,50" also proves that each
    // figure stands in its own column. The total counts the single PORCA row alone: with the kit's
    // ARRUELA 8 and PARAFUSO 2 the quantity would be 11,000.
    ExpectTextsInOrder(note.Text,
                       {"15/03/2024", "Requisição 000003", "Funcionário: JOAO DA SILVA",
                        "Nome do Material / No. Fabricante Número Unid. Quantidade Unitário Total",
                        "PORCA 2 PC 1,000 0,50 0,50", "Total do Pedido: 1,000 0,50", "REQUISICAO DA OBRA"});
    // The kit's rows belong to the kit note.
    EXPECT_EQ(note.Text.find("ARRUELA"), std::string::npos);
  });
}

TEST_F(RequisitionNotes, ANumberWithoutRowsOfTheNoteIsRefusedWithItsMessage) {
  WithNote("REL_NotaRequisicao", "Form396", [](TForm960& form) {
    // Text that is no number counts as missing, while -3 is read as a number and merely matches no
    // requisition. The helper moves the focus to BotaoFechar before each case, so finding it in
    // the edit afterwards shows that the refusal put it back.
    ExpectNumbersRefused(form, "frNumRequis",
                         {{"", kMissing},
                          {"X1", kMissing},
                          {"1", kUnknown}, // an issue
                          {"5", kUnknown}, // converted into an issue
                          {"7", kUnknown}, // kits only
                          {"-3", kUnknown}});
  });
}

TEST_F(RequisitionNotes, OpenedWithItsNumberTheNotePreviewsItself) {
  std::string text;
  TForm396 note(window.get());
  note.frNumRequis->setText("3");
  // exec() blocks until the form closes, so the step that reads the preview is handed over
  // beforehand. Nothing here presses a button: the number set before opening is enough.
  Through({NoteStep("Form396", text)}, [&] { note.exec(); });
  ExpectTextsInOrder(text, {"Requisição 000003", "PORCA 2 PC 1,000 0,50 0,50"});
}

TEST_F(RequisitionNotes, TheLookUpListsUnconvertedRequisitionsWithSingleItemsByTheEmployeesName) {
  TForm255 lookup(window.get());
  ASSERT_TRUE(ShowActive(lookup));
  EXPECT_EQ(lookup.windowTitle(), "Consulta Requisições de Materiais");
  EXPECT_EQ(lookup.Label11->text(), "Informe as iniciais do funcionário");
  struct Case {
    const char* typed;
    QString message;
  };
  // MARIA owns requisitions 5 and 7, each ruled out for its own reason, and SILVA only ends JOAO
  // DA SILVA.
  const Case refused[] = {{"  ", "É necessário informar o nome do funcionário."},
                          {"MARIA", "Nenhuma informação encontrada."},  // converted; kits only
                          {"SILVA", "Nenhuma informação encontrada."}}; // not the name's beginning
  for (const Case& c : refused) {
    SCOPED_TRACE(c.typed);
    lookup.frNome->clear();
    TypeText(lookup.frNome, c.typed);
    TBoxLog log;
    // The answer is arranged before the click because the message box is modal and would hold up
    // the test.
    AnswerNextBox(log, QMessageBox::Ok);
    QTest::mouseClick(lookup.BotaoFiltrar, Qt::LeftButton);
    EXPECT_EQ(log.Texts, std::vector<QString>{c.message});
    // The refusals run before the successful search, while no earlier result can have opened the
    // panel.
    EXPECT_FALSE(lookup.Panel2->isVisible());
  }
  lookup.frNome->clear();
  // Lower case must find JOAO too.
  TypeText(lookup.frNome, "jo");
  QTest::mouseClick(lookup.BotaoFiltrar, Qt::LeftButton);
  EXPECT_TRUE(lookup.Panel2->isVisible());
  std::vector<std::string> listed;
  for (lookup.MemTable1.First(); !lookup.MemTable1.Eof(); lookup.MemTable1.Next())
    listed.push_back(lookup.MemTable1.FieldByName("T19_NumSaida").AsString() + "|" +
                     lookup.MemTable1.FieldByName("T19_Obs1").AsString());
  // JOAO also has issues 1, 4 and 6, so a missing filter on the document kind would add rows here.
  EXPECT_EQ(listed, (std::vector<std::string>{"3|REQUISICAO DA OBRA"}));
}

TEST_F(RequisitionNotes, F3PicksTheRequisitionInTheLookUpAndPreviewsIt) {
  WithNote("REL_NotaRequisicao", "Form396", [](TForm960& form) {
    platform::TButtonEdit* edit = NumberEdit(form, "frNumRequis");
    const TPreviewCapture note = PickWithLookup(form, "frNumRequis", [&](QWidget* modal) {
      auto* lookup = qobject_cast<TForm255*>(modal);
      ASSERT_NE(lookup, nullptr);
      TypeText(lookup->frNome, "JOAO");
      QTest::mouseClick(lookup->BotaoFiltrar, Qt::LeftButton);
      // No row is chosen first: JOAO's search leaves requisition 3 as the only one, so OK takes
      // it.
      QTest::mouseClick(lookup->BotaoOK, Qt::LeftButton);
    });
    EXPECT_EQ(edit->text(), "3");
    ASSERT_TRUE(note.Shown);
    ExpectTextsInOrder(note.Text, {"Requisição 000003", "PORCA"});
  });
}

} // namespace requisition_notes_test
} // namespace quendor::testing
