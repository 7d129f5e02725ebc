// The material search dialog as its callers use it: each of the six keys typed and searched, the
// minimum-stock option, the refusals, and the row the caller reads from ClientDS1 after the dialog
// closed by each way out (nothing chosen when no search found rows).

#include "app/registers/Prog126.h"
#include "app/registers/radio_group.h"
#include "tests/app/registers/material_fixture.h"
#include "tests/support/test_scale.h"

#include <QRadioButton>

namespace quendor::testing {
namespace material_search_test {

// Tests a search dialog against five materials, two of which, one deactivated and one excluded,
// must stay out of the results. The helpers work the dialog's own controls with mouse and keys,
// then read back the grid's first column and the row on which ClientDS1 stands. Tests that inspect
// the open dialog show it modeless; those that check what a caller receives run exec() and act
// from a script inside the modal loop. The expected numbers depend on the order of the inserts in
// SetUp, so a new material belongs at the end.
class MaterialSearch : public MaterialFolderTest {
protected:
  void SetUp() override {
    MaterialFolderTest::SetUp();
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
    AddMaterial({.Name = "PARAFUSO SEXTAVADO",
                 .CodBarra = "'1234'",
                 .NumOriginal = "'AB-123'",
                 .EstqMinimo = 10,
                 .EstqAtual = 5,
                 .Ncm = "'7318'",
                 .Obs = "'ZINCADO A FOGO'",
                 .Custo = 12.5}); // 1
    // Stock equal to the minimum, 5 and 5, keeps this one out of the below-minimum searches. Its
    // codes contain 123, AB and 7318 but do not start with them, which tells a match at the
    // beginning from a match anywhere in the text.
    AddMaterial({.Name = "PORCA",
                 .CodBarra = "'0123'",
                 .NumOriginal = "'XAB-1'",
                 .EstqMinimo = 5,
                 .EstqAtual = 5,
                 .Ncm = "'07318'",
                 .Obs = "'LATAO'"}); // 2
    // Matches the name, bar code, NCM and note searches that find the first material, so only the
    // deactivation can keep it out.
    AddMaterial({.Name = "PARAFUSO DESATIVADO",
                 .CodBarra = "'12345'",
                 .NumOriginal = "'AB-9'",
                 .Desativado = true,
                 .Ncm = "'7318'",
                 .Obs = "'FOGO'"}); // 3
    AddMaterial({.Name = "PARAFUSO EXCLUIDO",
                 .CodBarra = "'1239'",
                 .NumOriginal = "'AB-8'",
                 .Exclusao = "'2024-01-02'",
                 .Ncm = "'7318'",
                 .Obs = "'FOGO'"});                                                           // 4
    // The bar code 12399 sorts after 1234 although this name sorts first, so a bar code search
    // shows which of the two orders the result.
    AddMaterial({.Name = "ALICATE", .CodBarra = "'12399'", .EstqMinimo = 3, .EstqAtual = 1}); // 5
  }

  // Chooses the key, types the text and presses the search button, as a user does.
  static void Search(TForm126& dialog, int key, const QString& text, bool belowMinimum = false) {
    ChooseKey(dialog.RadioGroup1, key);
    dialog.frNome->clear();
    TypeText(dialog.frNome, text);
    // The click toggles the option, so it is sent only when the box is not yet in the wanted
    // state.
    if (dialog.CheckBox1->isChecked() != belowMinimum)
      QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
    QTest::mouseClick(dialog.BotaoFiltrar, Qt::LeftButton);
  }
  // The names the grid lists, top to bottom (none while the result area is hidden).
  static QStringList Names(const TForm126& dialog) {
    QStringList names;
    // Rows that the model may still hold from an earlier search do not count once the panel itself
    // is hidden.
    if (dialog.Panel2->isHidden())
      return names;
    for (int row = 0; row < dialog.DBGrid1->model()->rowCount(); ++row)
      names << dialog.DBGrid1->model()->index(row, 0).data().toString();
    return names;
  }
  // The material the caller takes: 0 when ClientDS1 is at its end (nothing chosen).
  static int Chosen(TForm126& dialog) {
    if (dialog.ClientDS1.Eof())
      return 0;
    return dialog.ClientDS1.FieldByName("T04_NumMaterial").AsInteger();
  }
  // Shows the dialog without its modal loop, so the test can answer its message boxes.
  static void ShowModeless(TForm126& dialog) {
    // Qt applies a change of modality only when the window is next shown, so this comes before
    // ShowActive.
    dialog.setWindowModality(Qt::NonModal);
    ASSERT_TRUE(ShowActive(dialog));
  }
};

TEST_F(MaterialSearch, EachKeyFindsLiveActiveMaterialsByItsRule) {
  struct Case {
    int key;
    QString text;
    bool belowMinimum;
    QStringList names;
  };
  // The texts separate the rules. Name and note match anywhere and in either case: fuso finds
  // PARAFUSO SEXTAVADO. Original number AB does not find XAB-1, nor does bar code 123 find 0123.
  // Number 3 exists but is deactivated, so it counts as not found.
  const Case cases[] = {
      {TForm126::kNome, "fuso", false, {"PARAFUSO SEXTAVADO"}},
      {TForm126::kNome, "", false, {"ALICATE", "PARAFUSO SEXTAVADO", "PORCA"}},
      {TForm126::kNome, "", true, {"ALICATE", "PARAFUSO SEXTAVADO"}},
      {TForm126::kNumOriginal, "AB", false, {"PARAFUSO SEXTAVADO"}},
      {TForm126::kNumero, "2", false, {"PORCA"}},
      {TForm126::kNumero, "3", false, {}},
      {TForm126::kCodBarras, "123", false, {"ALICATE", "PARAFUSO SEXTAVADO"}},
      {TForm126::kCodBarras, "123", true, {"ALICATE", "PARAFUSO SEXTAVADO"}},
      {TForm126::kNCM, "7318", false, {"PARAFUSO SEXTAVADO"}},
      {TForm126::kObservacoes, "fogo", false, {"PARAFUSO SEXTAVADO"}},
      {TForm126::kObservacoes, "fogo", true, {"PARAFUSO SEXTAVADO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((QString::number(c.key) + " " + c.text).toStdString());
    TForm126 dialog;
    ShowModeless(dialog);
    TBoxLog log;
    // The box holds up the click that opens it, so its answer has to be arranged before the
    // search.
    if (c.names.isEmpty())
      AnswerNextBox(log, QMessageBox::Ok);
    Search(dialog, c.key, c.text, c.belowMinimum);
    EXPECT_EQ(Names(dialog), c.names);
    if (c.names.isEmpty()) {
      EXPECT_EQ(log.Texts, std::vector<QString>({"Nenhuma informação encontrada."}));
      EXPECT_EQ(dialog.focusWidget(), dialog.frNome);
      EXPECT_EQ(Chosen(dialog), 0);
    } else {
      EXPECT_EQ(dialog.focusWidget(), dialog.DBGrid1);
      EXPECT_TRUE(log.Texts.empty());
    }
  }
}

TEST_F(MaterialSearch, TheResultShowsLabelsAndTheDecimalsOfTheSettings) {
  TForm126 dialog;
  ShowModeless(dialog);
  Search(dialog, TForm126::kNome, "SEXTAVADO");
  QStringList titles, values;
  for (int column = 0; column < dialog.DBGrid1->model()->columnCount(); ++column) {
    titles << dialog.DBGrid1->model()->headerData(column, Qt::Horizontal).toString();
    values << dialog.DBGrid1->model()->index(0, column).data().toString();
  }
  EXPECT_EQ(titles, QStringList({"Nome do Material", "Número", "Cód.Barras", "Num.Original", "Saldo",
                                 "Valor Custo", "Estq.Mínimo", "Local", "Observações", "NCM"}));
  EXPECT_EQ(values, QStringList({"PARAFUSO SEXTAVADO", "1", "1234", "AB-123", "5,000", "12,50", "10,000", "",
                                 "ZINCADO A FOGO", "7318"}));
  EXPECT_EQ(dialog.ClientDS1.FieldByName("T04_EstqAtual").DisplayLabel(), "Saldo");
}

TEST_F(MaterialSearch, TheKeyChangesThePromptAndANumberSearchNeedsANumber) {
  TForm126 dialog;
  ShowModeless(dialog);
  // Key 0 is already chosen on opening, yet the prompt is not the one that a click on it gives.
  EXPECT_EQ(dialog.Label11->text(), "Digite as iniciais do material");
  EXPECT_EQ(dialog.RadioGroup1->ItemIndex(), TForm126::kNome);
  const QStringList prompts = {"Informe o nome do material",
                               "Informe o número original do fabric.",
                               "Informe o número do material",
                               "Informe o código de Barras",
                               "Informe o NCM",
                               "Informe a observação"};
  // Runs downwards so that kNome, chosen from the start, comes last and its click is a real
  // change.
  for (int key = 5; key >= 0; --key) {
    ChooseKey(dialog.RadioGroup1, key);
    EXPECT_EQ(dialog.Label11->text(), prompts[key]);
    EXPECT_EQ(dialog.focusWidget(), dialog.frNome);
  }

  // An earlier result stays when a number search has no number.
  Search(dialog, TForm126::kNome, "PORCA");
  ASSERT_EQ(Names(dialog), QStringList({"PORCA"}));
  // Zero is refused like an empty text or letters, and ClientDS1 stays on PORCA, number 2.
  for (const QString& text : {QString("0"), QString(""), QString("ABC")}) {
    SCOPED_TRACE(text.toStdString());
    TBoxLog log;
    AnswerNextBox(log, QMessageBox::Ok);
    Search(dialog, TForm126::kNumero, text);
    EXPECT_EQ(log.Texts, std::vector<QString>({"Valor inválido."}));
    EXPECT_EQ(dialog.focusWidget(), dialog.frNome);
    EXPECT_EQ(Names(dialog), QStringList({"PORCA"}));
    EXPECT_EQ(Chosen(dialog), 2);
  }
}

// The caller's protocol through the modal loop: what ClientDS1 holds after each way out.
TEST_F(MaterialSearch, TheCallerReadsTheRowCurrentWhenTheDialogClosed) {
  struct Case {
    const char* what;
    std::function<void(TForm126&)> act;
    int chosen;
  };
  // Keys go to whatever widget has the focus, as from a real keyboard, so these cases also depend
  // on where the dialog puts the focus.
  auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  };
  // An empty name lists ALICATE 5, PARAFUSO SEXTAVADO 1 and PORCA 2 in that order, so one Down
  // moves from 5 to 1.
  const Case cases[] = {
      {"closed before a search", [&](TForm126&) { press(Qt::Key_Escape); }, 0},
      {"the close box before a search", [](TForm126& d) { d.close(); }, 0},
      {"Enter on the second row",
       [&](TForm126& d) {
         Search(d, TForm126::kNome, "");
         press(Qt::Key_Down);
         press(Qt::Key_Return);
       },
       1},
      {"Esc after a search",
       [&](TForm126& d) {
         // 12 begins the bar codes 12399 and 1234; ALICATE comes first, and Esc leaves its row
         // current.
         Search(d, TForm126::kCodBarras, "12");
         press(Qt::Key_Escape);
       },
       5},
      {"a double click on the last row",
       [](TForm126& d) {
         Search(d, TForm126::kNome, "");
         const QPoint at = d.DBGrid1->visualRect(d.DBGrid1->model()->index(2, 0)).center();
         QTest::mouseClick(d.DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
         QTest::mouseDClick(d.DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
       },
       2},
      {"one row, Down, then Enter",
       [&](TForm126& d) {
         Search(d, TForm126::kNumero, "5");
         press(Qt::Key_Down);
         press(Qt::Key_Return);
       },
       5},
      {"one row left past its end",
       [](TForm126& d) {
         Search(d, TForm126::kNumero, "5");
         // Moves the data set to its end, where Chosen() would give 0. Closing must bring it back
         // to the last row, so the caller still gets 5.
         d.ClientDS1.Next();
         ASSERT_TRUE(d.ClientDS1.Eof());
         d.close();
       },
       5},
      {"several rows left past their end",
       [](TForm126& d) {
         Search(d, TForm126::kNome, "");
         d.ClientDS1.Last();
         d.ClientDS1.Next();
         ASSERT_TRUE(d.ClientDS1.Eof());
         d.close();
       },
       2},
      {"a search sorted by a column title",
       [&](TForm126& d) {
         Search(d, TForm126::kNome, "");
         QHeaderView* header = d.DBGrid1->horizontalHeader();
         const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                         header->height() / 2);
         // The first click sorts ascending and the second descending, giving 5, 2, 1. Ctrl+Home
         // goes to 5 and Down to 2, the row expected; unsorted, Down would have reached 1.
         QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
         QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at); // by number, descending
         d.DBGrid1->setFocus();
         press(Qt::Key_Home, Qt::ControlModifier);
         press(Qt::Key_Down);
         press(Qt::Key_Return);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TForm126 dialog;
    TModalScript script({Window("Form126", [&](QWidget* modal) {
      // A loaded machine shows the dialog a moment before it takes the focus the keys go to.
      ASSERT_TRUE(QTest::qWaitForWindowActive(modal, qorvan::test::HangGuardMs()));
      c.act(dialog);
    })});
    dialog.exec();
    // Without this check, a case that expects 0 could pass although its action never ran.
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(Chosen(dialog), c.chosen);
  }
}

// Unlike a refused number, a search that runs and finds nothing replaces the earlier result: PORCA
// must no longer be there for the caller.
TEST_F(MaterialSearch, ASearchThatFindsNothingAfterRowsReturnsNothing) {
  TForm126 dialog;
  TBoxLog log;
  TModalScript script({Window("Form126", [&](QWidget*) {
    Search(dialog, TForm126::kNome, "PORCA");
    ASSERT_EQ(Names(dialog), QStringList({"PORCA"}));
    // The box opens inside the dialog's loop, the next modal window.
    AnswerNextBox(log, QMessageBox::Ok);
    Search(dialog, TForm126::kNome, "ZZZ");
    dialog.close();
  })});
  dialog.exec();
  EXPECT_EQ(log.Texts, std::vector<QString>({"Nenhuma informação encontrada."}));
  EXPECT_TRUE(dialog.Panel2->isHidden());
  EXPECT_EQ(Chosen(dialog), 0);
}

} // namespace material_search_test
} // namespace quendor::testing
