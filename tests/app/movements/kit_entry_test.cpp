// The kit look-up and the new issues and requisitions made of kits, driven through the real main
// window: kits found and chosen in the look-up (F3), typed and checked, added with their count and
// removed; OK saves, the note opens; the rows, their kit columns and the balances are read back.

#include "app/movements/Prog256.h"
#include "app/movements/Prog290.h"
#include "app/movements/Prog291.h"
#include "app/registers/radio_group.h"
#include "tests/app/movements/kit_window_fixture.h"

namespace quendor::testing {
namespace kit_entry_test {

// The values a client dataset's column holds, top to bottom; the cursor ends where it was.
std::vector<std::string> Values(platform::TDataSet& data, const char* field) {
  std::vector<std::string> values;
  const int at = data.RecNo();
  for (data.First(); !data.Eof(); data.Next())
    values.push_back(data.FieldByName(field).AsString());
  data.SetRecNo(at);
  return values;
}

class KitEntry : public KitWindowFixture {
protected:
  // F3 in the kit number opens the look-up, which `act` drives and closes; `after` answers the boxes
  // that follow its closing.
  void InLookUp(TKitBlock* block, const std::function<void(TForm291&)>& act, TSteps after = {}) {
    TSteps steps{Window("Form291", [act](QWidget* modal) {
      auto* lookup = qobject_cast<TForm291*>(modal);
      ASSERT_NE(lookup, nullptr);
      act(*lookup);
      if (lookup->isVisible())
        lookup->close();
    })};
    for (auto& step : after)
      steps.push_back(std::move(step));
    Press(block->frNumKit, Qt::Key_F3, std::move(steps));
  }
  static void Search(TForm291& lookup, const QString& text) {
    lookup.frNome->clear();
    TypeText(lookup.frNome, text);
    QTest::mouseClick(lookup.BotaoOK, Qt::LeftButton);
  }
  static TKitBlock* Block(QWidget* form) { return form->findChild<TKitBlock*>("GroupBox2"); }
};

TEST_F(KitEntry, TheLookUpFindsKitsByPartOfTheNameOrByNumberShowsTheCompositionAndGivesTheKit) {
  StartActive();
  auto* form = OpenTab<TForm290>("SAI_SaidaPorKit_Inc", "Form290");
  ASSERT_NE(form, nullptr);
  TKitBlock* block = Block(form);
  ASSERT_NE(block, nullptr);
  TBoxLog log;

  InLookUp(block, [&](TForm291& lookup) {
    EXPECT_EQ(lookup.windowTitle(), "Consulta Cadastro de Kits de Materiais");
    EXPECT_EQ(lookup.Label11->text(), "Digite as iniciais do kit material");
    EXPECT_FALSE(lookup.Panel2->isVisible());
    // Nothing typed: every live kit by name, the deactivated one too, never the deleted one.
    QTest::mouseClick(lookup.BotaoOK, Qt::LeftButton);
    ASSERT_TRUE(lookup.Panel2->isVisible());
    EXPECT_EQ(Values(lookup.ClientDS1, "T11_NomeKit"),
              (std::vector<std::string>{"KIT ANTIGO", "KIT FIXACAO", "KIT PINTURA", "KIT VAZIO"}));
    EXPECT_EQ(Values(lookup.ClientDS2, "T04_NomeMaterial"), std::vector<std::string>{"PORCA"});
    // The composition follows the cursor: by material name, with stock and sale value.
    QTest::keyClick(lookup.DBGrid1, Qt::Key_Down);
    EXPECT_EQ(Values(lookup.ClientDS2, "T04_NomeMaterial"),
              (std::vector<std::string>{"ARRUELA", "PARAFUSO", "PORCA"}));
    QTest::keyClick(lookup.DBGrid1, Qt::Key_Down);
    EXPECT_EQ(Column(lookup.DBGrid2, 0), (QStringList{"PINCEL", "TINTA"}));
    QStringList titles;
    for (int column = 0; column < lookup.DBGrid2->model()->columnCount(); ++column)
      titles << lookup.DBGrid2->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{QString::fromUtf8("Descrição do Item"), "No.Item", "Qtd.", "Unid.",
                                   "Local", "Estoque", "Valor"}));
    EXPECT_EQ(Column(lookup.DBGrid2, 6), (QStringList{"", "45,00"}));
    EXPECT_TRUE(lookup.DBGrid2->isVisible());
    // A kit without items hides the composition; Down past the last kit still gives it.
    QTest::keyClick(lookup.DBGrid1, Qt::Key_Down);
    EXPECT_FALSE(lookup.DBGrid2->isVisible());
    QTest::keyClick(lookup.DBGrid1, Qt::Key_Down);
    QTest::keyClick(&lookup, Qt::Key_Escape);
  });
  EXPECT_EQ(block->frNumKit->text(), "3");
  EXPECT_EQ(block->frNomeKit->text(), "KIT VAZIO");
  EXPECT_EQ(QApplication::focusWidget(), block->frQtdKit);

  InLookUp(block, [&](TForm291& lookup) {
    // A piece of the name anywhere; a number; letters as a number search for kit 0.
    Search(lookup, "pint");
    EXPECT_EQ(Values(lookup.ClientDS1, "T11_NomeKit"), std::vector<std::string>{"KIT PINTURA"});
    ChooseKey(lookup.RadioGroup1, 1);
    EXPECT_EQ(lookup.Label11->text(), QString::fromUtf8("Digite o número do kit de materila"));
    Search(lookup, "1");
    EXPECT_EQ(Values(lookup.ClientDS1, "T11_NomeKit"), std::vector<std::string>{"KIT FIXACAO"});
    TBoxLog found;
    AnswerNextBox(found, QMessageBox::Ok);
    Search(lookup, "AB");
    AnswerNextBox(found, QMessageBox::Ok);
    Search(lookup, "5"); // deleted
    const QString none = QString::fromUtf8("Nenhuma informação encontrada.");
    EXPECT_EQ(found.Texts, (std::vector<QString>{none, none}));
    EXPECT_FALSE(lookup.Panel2->isVisible());
    ChooseKey(lookup.RadioGroup1, 0);
    EXPECT_EQ(lookup.Label11->text(), "Digite as iniciais do kit de materiall");
    Search(lookup, "fixa");
    QTest::keyClick(lookup.DBGrid1, Qt::Key_Return);
  });
  EXPECT_EQ(block->frNumKit->text(), "1");
  EXPECT_EQ(block->frNomeKit->text(), "KIT FIXACAO");

  // The deactivated kit is listed but refused when taken; a look-up closed without a search gives none.
  InLookUp(block,
           [&](TForm291& lookup) {
             Search(lookup, "ANTIGO");
             QTest::mouseDClick(lookup.DBGrid1->viewport(), Qt::LeftButton, {},
                                lookup.DBGrid1->visualRect(lookup.DBGrid1->model()->index(0, 0)).center());
           },
           {Box(log)});
  EXPECT_EQ(block->frNumKit->text(), "0");
  EXPECT_EQ(QApplication::focusWidget(), block->frNumKit);
  InLookUp(block, [](TForm291&) {});
  EXPECT_EQ(block->frNumKit->text(), "0");
  EXPECT_EQ(log.Texts, std::vector<QString>{kKitNotFound});
}

TEST_F(KitEntry, AKitIssueExplodesEachKitIntoItsMaterialsAndLowersTheirBalances) {
  StartActive();
  auto* form = OpenTab<TForm290>("SAI_SaidaPorKit_Inc", "Form290");
  ASSERT_NE(form, nullptr);
  TKitBlock* block = Block(form);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(),
            QString::fromUtf8("Inclusão de Saídas - Por Kit"));
  EXPECT_EQ(QApplication::focusWidget(), form->frNF);
  EXPECT_EQ(block->frQtdKit->Value(), 1);
  EXPECT_EQ(block->DBGrid2->model()->headerData(1, Qt::Horizontal).toString(),
            QString::fromUtf8("Kits que compõem esta saída"));
  TBoxLog log;
  TypeText(form->frNF, "nf-9");
  Choose(form->frNumCC, "OBRAS");
  Choose(form->frNumFunc, "MARIA");

  // Refusals: no number; unknown, deactivated and deleted kits; letters become 0 without a word.
  Click(block->BotaoAdicionaKit, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), block->frNumKit);
  for (const QString kit : {"9", "4", "5"}) {
    TypeAndLeave(block->frNumKit, kit, {Box(log)});
    EXPECT_EQ(block->frNumKit->text(), "0");
    EXPECT_EQ(QApplication::focusWidget(), block->frNumKit);
  }
  TypeAndLeave(block->frNumKit, "x1");
  EXPECT_EQ(block->frNumKit->text(), "0");
  EXPECT_EQ(KitRows(block), std::vector<std::string>{});

  AddKit(block, "1", "2");
  EXPECT_EQ(block->frNumKit->text(), "");
  EXPECT_EQ(block->frNomeKit->text(), "");
  EXPECT_EQ(block->frQtdKit->Value(), 0);
  EXPECT_EQ(QApplication::focusWidget(), block->frNumKit);
  AddKit(block, "2", "");  // the count left at 0 is taken as 1; a deleted material is taken too
  AddKit(block, "3", "1"); // no items: a kit row alone
  AddKit(block, "1", "1"); // the same kit again
  EXPECT_EQ(KitRows(block), (std::vector<std::string>{"1|KIT FIXACAO|2", "2|KIT PINTURA|1", "3|KIT VAZIO|1",
                                                      "1|KIT FIXACAO|1"}));

  std::string note;
  Click(form->BotaoOK, {Box(log), NoteStep("Form372", note)});
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{kKitMissing, kKitNotFound, kKitNotFound, kKitNotFound, kKitSaved}));
  EXPECT_EQ(Headers(),
            std::vector<std::string>{"1|1|2|" + QDate::currentDate().toString("dd/MM/yyyy").toStdString() +
                                     "||NF-9||True"});
  EXPECT_EQ(Items(), (std::vector<std::string>{"1|1|4|2|8|1|2", "1|2|2|0,5|1|1|2", "1|3|6|1|6|1|2",
                                               "1|4|1|30|30|2|1", "1|5|2|3|6|2|1", "1|1|2|2|4|1|1",
                                               "1|2|1|0,5|0,5|1|1", "1|3|3|1|3|1|1"}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"4", "2", "11", "3", "-1"}));
  ExpectTextsInOrder(note, {"Nota de Saída por Kit: 000001", "KIT FIXACAO", "KIT PINTURA", "TINTA"});
  // A new issue: both lists empty, the focus in the document number.
  EXPECT_EQ(KitRows(block), std::vector<std::string>{});
  EXPECT_EQ(form->MemTable1.RecordCount(), 0);
  EXPECT_EQ(QApplication::focusWidget(), form->frNF);
}

TEST_F(KitEntry, RemovingAKitRemovesEveryItemOfItsNumberAndAnIssueWithoutKitsHasNoItems) {
  StartActive();
  auto* form = OpenTab<TForm290>("SAI_SaidaPorKit_Inc", "Form290");
  ASSERT_NE(form, nullptr);
  TKitBlock* block = Block(form);
  TBoxLog log;
  Click(block->BotaoExcluiMaterial); // nothing listed: no question
  AddKit(block, "1", "1");
  AddKit(block, "2", "1");
  AddKit(block, "1", "2");
  Click(block->BotaoExcluiMaterial, {Box(log, QMessageBox::No)});
  EXPECT_EQ(KitRows(block).size(), 3u);
  // The last kit added is the current one: both additions of kit 1 lose their items.
  Click(block->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  EXPECT_EQ(KitRows(block), (std::vector<std::string>{"1|KIT FIXACAO|1", "2|KIT PINTURA|1"}));
  Choose(form->frNumCC, "OBRAS");
  Choose(form->frNumFunc, "JOAO");
  std::string note;
  Click(form->BotaoOK, {Box(log), NoteStep("Form372", note)});
  EXPECT_EQ(Items(), (std::vector<std::string>{"1|4|1|30|30|2|1", "1|5|2|3|6|2|1"}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"10", "5", "20", "3", "-1"}));

  // Another kit can be removed at once, by a double click; with none left the issue has no items.
  AddKit(block, "1", "1");
  AddKit(block, "2", "1");
  Click(block->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  const QRect first = block->DBGrid2->visualRect(block->DBGrid2->model()->index(0, 0));
  Through({Box(log, QMessageBox::Yes)}, [&] {
    // The view acts on a double click only on the row pressed before.
    QTest::mouseClick(block->DBGrid2->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(block->DBGrid2->viewport(), Qt::LeftButton, {}, first.center());
  });
  EXPECT_EQ(KitRows(block), std::vector<std::string>{});
  Choose(form->frNumCC, "OBRAS");
  Choose(form->frNumFunc, "JOAO");
  TPreviewCapture empty;
  Click(form->BotaoOK, {Box(log), NoteWindow("Form372", [&empty](QWidget* emptyNote) {
                          empty = CapturePreview([] {});
                          emptyNote->close();
                        })});
  EXPECT_FALSE(empty.Shown);
  EXPECT_EQ(empty.Boxes, std::vector<QString>{QString::fromUtf8("Número da saída por kit inexistente.")});
  EXPECT_EQ(log.Texts, (std::vector<QString>{kKitRemoveQuestion, kKitRemoveQuestion, kKitSaved,
                                             kKitRemoveQuestion, kKitRemoveQuestion, kKitSaved}));
  EXPECT_EQ(Rows("Select Count(*) From T19_SAI1"), std::vector<std::string>{"2"});
  EXPECT_EQ(Items().size(), 2u);
  EXPECT_EQ(Balances(), (std::vector<std::string>{"10", "5", "20", "3", "-1"}));
}

TEST_F(KitEntry, AKitRequisitionKeepsTheKitRowsWithoutMovingStockAndNeedsAnEmployee) {
  StartActive();
  auto* form = OpenTab<TForm256>("REQ_RequisPorKit_Inc", "Form256");
  ASSERT_NE(form, nullptr);
  TKitBlock* block = Block(form);
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(),
            QString::fromUtf8("Inclusão de Requisições - Por Kit"));
  EXPECT_EQ(block->DBGrid2->model()->headerData(1, Qt::Horizontal).toString(),
            QString::fromUtf8("Kits que compõem esta requisição"));
  TBoxLog log;
  Type(form->frData->Edit(), "05032024");
  AddKit(block, "1", "2");
  AddKit(block, "3", "-4"); // a count below 1 is taken as 1
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frNumFunc);
  Choose(form->frNumFunc, "JOAO");
  TypeText(form->frObs, "obra");
  std::string note;
  Click(form->BotaoOK, {Box(log), NoteStep("Form376", note)});
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{QString::fromUtf8("O funcionário precisa ser informado."), kKitSaved}));
  EXPECT_EQ(Headers(), std::vector<std::string>{"1|-1|1||05/03/2024||OBRA|False"});
  EXPECT_EQ(Items(), (std::vector<std::string>{"1|1|4|2|8|1|2", "1|2|2|0,5|1|1|2", "1|3|6|1|6|1|2"}));
  EXPECT_EQ(Balances(), kStock);
  ExpectTextsInOrder(note, {"KIT FIXACAO", "PARAFUSO"});
  EXPECT_EQ(KitRows(block), std::vector<std::string>{});
  EXPECT_EQ(form->frData->Date(), QDate(2024, 3, 5));
}

} // namespace kit_entry_test
} // namespace quendor::testing
