// The kit notes of issues and requisitions and their look-ups through the real main window, over
// documents written by the controller: the kit rows grouped under each kit's name and kept on one
// page, the number typed or picked with the look-up (F3), and the refusals as message texts.

#include "app/movements/Prog257.h"
#include "app/movements/Prog295.h"
#include "app/movements/Prog372.h"
#include "app/movements/Prog376.h"
#include "tests/app/movements/t19_notes_fixture.h"

#include <algorithm>

namespace quendor::testing {
namespace kit_notes_test {

// Checks the kit notes from both ends: the text each note prints for a document number, and the
// rows or refusals its look-up gives for a search text. The note tests open a form by its menu
// action, enter a number and compare the captured preview, while the look-up tests fill the search
// field, press the filter button and read the result table. Both look-ups are handled through
// their common base TForm945, so one pair of helpers serves issues and requisitions. The final
// test joins the two paths, letting a picked row supply the number that is previewed.
class KitNotes : public T19NotesWindows {
protected:
  // The rows a look-up lists after searching `text`: number and kit, sorted.
  static std::vector<std::string> Listed(TForm945& lookup, const QString& text) {
    // TypeText adds keystrokes to what the field holds, so a second search on the same look-up
    // needs it emptied first.
    lookup.frNome->clear();
    TypeText(lookup.frNome, text);
    QTest::mouseClick(lookup.BotaoFiltrar, Qt::LeftButton);
    std::vector<std::string> listed;
    // Reads the table behind the grid and leaves its cursor past the last row, so a caller that
    // needs a current row must move it again.
    for (lookup.MemTable1.First(); !lookup.MemTable1.Eof(); lookup.MemTable1.Next())
      listed.push_back(lookup.MemTable1.FieldByName("T19_NumSaida").AsString() + "|" +
                       lookup.MemTable1.FieldByName("T11_NomeKit").AsString());
    // Sorting makes the comparison independent of the order in which the look-up returns its rows.
    std::sort(listed.begin(), listed.end());
    return listed;
  }
  // Searches for a text that must be refused and returns the message shown. If no box or more than
  // one appeared, the result is an empty string, which matches none of the expected messages, so
  // the caller's comparison fails.
  static QString Refusal(TForm945& lookup, const QString& text) {
    lookup.frNome->clear();
    TypeText(lookup.frNome, text);
    TBoxLog log;
    // The answer is set up before the click because the box opens while the click is still being
    // handled.
    AnswerNextBox(log, QMessageBox::Ok);
    QTest::mouseClick(lookup.BotaoFiltrar, Qt::LeftButton);
    // Matters most after a successful search: the rows found earlier must not stay on view beside
    // the refusal.
    EXPECT_FALSE(lookup.Panel2->isVisible());
    return log.Texts.size() == 1 ? log.Texts[0] : QString();
  }
};

// The total line adds quantities and values over both kits: 4 + 4 + 2 = 10,000 units and 6,00 +
// 8,00 + 60,00 = 74,00.
TEST_F(KitNotes, TheIssueKitNotePrintsEachKitUnderItsName) {
  WithNote("REL4_NotaSaidaKit", "Form372", [](TForm960& form) {
    EXPECT_EQ(form.windowTitle(), "Emissão da Nota de Saída por Kit");
    const TPreviewCapture note = Preview(form, "frNumSaida", "2");
    ASSERT_TRUE(note.Shown);
    EXPECT_EQ(Title(form), "Nota de Saída por Kit: 000002");
    ExpectTextsInOrder(note.Text,
                       {"12/05/2024", "Nota de Saída por Kit: 000002", "Funcionário : MARIA SOUZA",
                        "Centro Custo: OBRAS",
                        "Kit / Nome do Material Número Unid. Quantidade Unitário Total", "KIT FIXACAO",
                        "ARRUELA 3 UN 4,000 1,50 6,00", "KIT PINTURA", "PARAFUSO 1 UN 4,000 2,00 8,00",
                        "TINTA 4 GL 2,000 30,00 60,00", "Total da Nota: 10,000 74,00"});

    // Issue 1: its kit only, with the document number in the title.
    const TPreviewCapture first = Preview(form, "frNumSaida", "1");
    ASSERT_TRUE(first.Shown);
    EXPECT_EQ(Title(form), "Nota de Saída por Kit: 000001    Doc. Saída: A-17");
    ExpectTextsInOrder(first.Text, {"KIT FIXACAO", "ARRUELA 3 UN 4,000 1,50 6,00",
                                    "Total da Nota: 4,000 6,00", "ENTREGA URGENTE", "CONFERIR NA SAIDA"});
    // Finding the expected texts in order would not reveal an extra row, so the absence of PORCA
    // is checked separately.
    EXPECT_EQ(first.Text.find("PORCA"), std::string::npos);

    ExpectNumbersRefused(form, "frNumSaida",
                         {{"", "O número da saída por kit deve ser informado."},
                          {"5", "Número da saída por kit inexistente."},   // no kits
                          {"3", "Número da saída por kit inexistente."},   // a requisition
                          {"6", "Número da saída por kit inexistente."}}); // no items
  });
}

// The second kit must move as a whole, its name together with its rows, instead of being split at
// the page end. The total still covers both pages: 50 + 12 = 62 units, and 50 x 1,50 + 12 x 30,00
// = 435,00.
TEST_F(KitNotes, AKitThatDoesNotFitOnThePageStartsTheNextOne) {
  // Fifty rows of the first kit leave too little of page 1 for the twelve of the second.
  platform::TMemTable items;
  CreateItemList(items);
  for (int i = 0; i < 50; ++i)
    AppendItem(items, {3, "ARRUELA", 1, 1.5, 1.5, 1, 1});
  for (int i = 0; i < 12; ++i)
    AppendItem(items, {4, "TINTA", 1, 30, 30, 2, 1});
  TContrT19_SAID controller;
  controller.OBJ_MODEL = Issue(1, 1, QDate(2024, 6, 1), "", "", "");
  ASSERT_TRUE(controller.Gravar(items)) << controller.MSG_MENSAGEM.toStdString();
  // The number is read back from the model after saving instead of being assumed, so the test does
  // not depend on how many documents the fixture stored.
  const QString number = QString::number(controller.OBJ_MODEL.T19_NUMSAIDA);

  WithNote("REL4_NotaSaidaKit", "Form372", [&](TForm960& form) {
    const TPreviewCapture note = Preview(form, "frNumSaida", number);
    ASSERT_TRUE(note.Shown);
    // Must stop here on a wrong page count: without a form feed in the text, the substr for page 2
    // would start at npos and throw.
    ASSERT_EQ(note.Pages, 2);
    const std::string page1 = note.Text.substr(0, note.Text.find('\f'));
    const std::string page2 = note.Text.substr(note.Text.find('\f'));
    EXPECT_EQ(page1.find("KIT PINTURA"), std::string::npos);
    EXPECT_EQ(page1.find("TINTA"), std::string::npos);
    ExpectTextsInOrder(page2,
                       {"KIT PINTURA", "TINTA 4 GL 1,000 30,00 30,00", "Total da Nota: 62,000 435,00"});
  });
}

// Here too the total adds up the printed rows: 8 + 2 = 10,000 units and 12,00 + 4,00 = 16,00. A
// typed 0 counts as no number given and gets a different message from a number that matches no kit
// requisition.
TEST_F(KitNotes, TheRequisitionKitNotePrintsItsKitsAndRefusesOtherDocuments) {
  WithNote("REL_NotaRequisicaoKit", "Form376", [](TForm960& form) {
    EXPECT_EQ(form.windowTitle(), "Emissão da Nota de Requisição por Kit");
    const TPreviewCapture note = Preview(form, "frNumRequis", "3");
    ASSERT_TRUE(note.Shown);
    EXPECT_EQ(Title(form), "Nota de Requisição por Kit 000003");
    ExpectTextsInOrder(note.Text,
                       {"15/03/2024", "Nota de Requisição por Kit 000003", "Funcionário : JOAO DA SILVA",
                        "Kit / Nome do Material Número Unid. Quantidade Unitário Total", "KIT FIXACAO",
                        "ARRUELA 3 UN 8,000 1,50 12,00", "PARAFUSO 1 UN 2,000 2,00 4,00",
                        "Total da Nota: 10,000 16,00", "REQUISICAO DA OBRA"});
    EXPECT_EQ(note.Text.find("PORCA"), std::string::npos);

    ExpectNumbersRefused(form, "frNumRequis",
                         {{"0", "O número da requisição por kit deve ser informado."},
                          {"2", "Número da requisição por kit inexistente."},   // an issue
                          {"5", "Número da requisição por kit inexistente."}}); // converted
  });
}

TEST_F(KitNotes, TheKitLookUpsMatchEmployeeCostCentreOrKitNamesOneLinePerKit) {
  // The look-up is a local object with the main window as parent. It must be destroyed before that
  // window, which would otherwise delete it as a child.
  TForm295 issues(window.get());
  ASSERT_TRUE(ShowActive(issues));
  EXPECT_EQ(issues.windowTitle(), "Consulta Saídas por Kit de Materiais");
  EXPECT_EQ(issues.Label11->text(), "Informe as iniciais do funcionário/centro de custo/Nome do Kit");
  EXPECT_EQ(Refusal(issues, " "), "É necessário informar algo a ser pesquisado.");
  // KIT FIXACAO exists, yet FIXACAO finds nothing: the text has to match from the beginning of a
  // name, as KIT P does below.
  EXPECT_EQ(Refusal(issues, "FIXACAO"), "Nenhuma informação encontrada.");
  // Issue 2 holds two kits and so gives two lines when matched by employee, but only the matching
  // kit's line when searched by kit name.
  EXPECT_EQ(Listed(issues, "MARIA"), (std::vector<std::string>{"2|KIT FIXACAO", "2|KIT PINTURA"}));
  EXPECT_EQ(Listed(issues, "manut"), (std::vector<std::string>{"1|KIT FIXACAO"}));
  EXPECT_EQ(Listed(issues, "KIT P"), (std::vector<std::string>{"2|KIT PINTURA"}));
  issues.close();

  TForm257 requisitions(window.get());
  ASSERT_TRUE(ShowActive(requisitions));
  EXPECT_EQ(requisitions.windowTitle(), "Consulta Requisições por Kit de Materiais");
  EXPECT_EQ(requisitions.Label11->text(), "Informe as iniciais do funcionário ou do nome do kit");
  EXPECT_EQ(Refusal(requisitions, ""), "É necessário informar o nome do funcionário.");
  EXPECT_EQ(Listed(requisitions, "JOAO"), (std::vector<std::string>{"3|KIT FIXACAO"}));
  EXPECT_EQ(Listed(requisitions, "KIT"), (std::vector<std::string>{"3|KIT FIXACAO", "7|KIT PINTURA"}));
  // OBRAS is the cost centre printed on issue 2, so this shows that the requisition look-up does
  // not search that name.
  EXPECT_EQ(Refusal(requisitions, "OBRAS"), "Nenhuma informação encontrada."); // no cost centre here
  requisitions.close();
}

// Each search text leads to a single document line, so Return can take the current row without
// moving the cursor. The number must then arrive in the note's own field and the preview must show
// that document.
TEST_F(KitNotes, F3PicksTheDocumentsKitInTheLookUpAndPreviewsIt) {
  struct Case {
    const char* action;
    const char* form;
    const char* field;
    const char* search;
    const char* number;
    const char* title;
  };
  const Case cases[] = {
      {"REL4_NotaSaidaKit", "Form372", "frNumSaida", "KIT P", "2", "Nota de Saída por Kit: 000002"},
      {"REL_NotaRequisicaoKit", "Form376", "frNumRequis", "MARIA", "7", "Nota de Requisição por Kit 000007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    WithNote(c.action, c.form, [&](TForm960& form) {
      platform::TButtonEdit* edit = NumberEdit(form, c.field);
      const TPreviewCapture note = PickWithLookup(form, c.field, [&](QWidget* modal) {
        auto* lookup = qobject_cast<TForm945*>(modal);
        // A failed assertion leaves only this inner function, so the checks after the look-up
        // still run and report their own failures.
        ASSERT_NE(lookup, nullptr);
        TypeText(lookup->frNome, c.search);
        QTest::mouseClick(lookup->BotaoFiltrar, Qt::LeftButton);
        QTest::keyClick(lookup->DBGrid1, Qt::Key_Return);
      });
      EXPECT_EQ(edit->text(), c.number);
      ASSERT_TRUE(note.Shown);
      ExpectTextsInOrder(note.Text, {c.title, "KIT PINTURA", "TINTA"});
    });
  }
}

} // namespace kit_notes_test
} // namespace quendor::testing
