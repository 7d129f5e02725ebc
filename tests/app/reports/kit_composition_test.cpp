// The kit composition report and its kit look-up through the real main window, over kits written by the
// kit controller: the kit number typed or picked in the look-up, the order chosen, the pages read back
// from a PDF with pdftotext, the refusal, and the look-up's kit and item lists as the user moves.

#include "app/movements/item_list.h"
#include "app/registers/kit_controller.h"
#include "app/registers/radio_group.h"
#include "app/reports/Prog461.h"
#include "tests/app/movements/note_windows.h"
#include "tests/app/registers/material_fixture.h"
#include "tests/support/command_output.h"
#include "tests/support/temp_dir.h"

#include <QCheckBox>
#include <QRadioButton>

namespace quendor::testing {
namespace kit_composition_test {

// Materials 1 PARAFUSO (UN, cost 2, 0.05 kg), 2 PORCA (PC, 0.5, no weight), 3 ARRUELA (UN, 1.5, 1.25 kg),
// 4 TINTA (GL, 30, 3.6 kg, deactivated). Kits:
//   1 KIT PINTURA: TINTA 2.
//   2 KIT FIXACAO: PARAFUSO 10, PORCA 10, ARRUELA 2.
//   3 KIT ANTIGO, deactivated: PORCA 1.
//   4 KIT VAZIO: no items.
//   5 KIT APAGADO, deleted: PORCA 1.
class KitComposition : public NoteWindows {
protected:
  // The order of the calls is part of the data. Materials and kits are known by number in the
  // tests, and those numbers follow the order in which they are inserted, so a new one belongs
  // after the existing ones. The data is written before the main window starts.
  void SetUp() override {
    NoteWindows::SetUp();
    PrepareFolder();
    Exec(MaterialInsert({.Name = "PARAFUSO", .EstqAtual = 100, .Custo = 2}));
    Exec(MaterialInsert({.Name = "PORCA", .EstqAtual = 100, .Custo = 0.5, .Unidade = "'PC'"}));
    Exec(MaterialInsert({.Name = "ARRUELA", .EstqAtual = 100, .Custo = 1.5}));
    Exec(MaterialInsert(
        {.Name = "TINTA", .Desativado = true, .EstqAtual = 7, .Custo = 30, .Unidade = "'GL'"}));
    // Weights are set afterwards by material number. PORCA is left out on purpose, to have an item
    // whose weight column prints nothing.
    Exec("Update T04_MATE Set T04_Peso = 0.05 Where T04_NumMaterial = 1");
    Exec("Update T04_MATE Set T04_Peso = 1.25 Where T04_NumMaterial = 3");
    Exec("Update T04_MATE Set T04_Peso = 3.6 Where T04_NumMaterial = 4");
    SaveKit("KIT PINTURA", {{4, "TINTA", 2}});
    SaveKit("KIT FIXACAO", {{1, "PARAFUSO", 10}, {2, "PORCA", 10}, {3, "ARRUELA", 2}});
    SaveKit("KIT ANTIGO", {{2, "PORCA", 1}});
    // Deactivated directly in the table, since the kit is saved as an active one.
    Exec("Update T11_KIT1 Set T11_Desativado = True Where T11_NumKit = 3");
    SaveKit("KIT VAZIO", {});
    TContrT11_KITS deletion;
    // The kit is saved first and its new number goes straight into the model of the controller
    // that deletes it, so the deletion takes the same way as in the program.
    deletion.OBJ_MODEL.F11_NUMKIT = SaveKit("KIT APAGADO", {{2, "PORCA", 1}});
    EXPECT_TRUE(deletion.Excluir()) << deletion.MSG_MENSAGEM.toStdString();
    StartActive();
    // The printed texts depend on these two settings: a quantity of 10 is expected as 10,000 and a
    // cost of 2 as 2,00.
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
  }

  // Saves a kit through its controller and returns its number. An empty list is accepted, which is
  // how KIT VAZIO comes about. A failed save is reported with the controller's message but does
  // not stop the set-up.
  static int SaveKit(const QString& name, std::initializer_list<TItemRow> items) {
    platform::TMemTable list;
    // The list needs its columns before items can be appended.
    CreateItemList(list);
    for (const TItemRow& item : items)
      AppendItem(list, item);
    TContrT11_KITS controller;
    controller.OBJ_MODEL.F11_NOMEKIT = name;
    EXPECT_TRUE(controller.Gravar(list)) << controller.MSG_MENSAGEM.toStdString();
    // The number is not set by this code, so it can be read from the model only after the save.
    return controller.OBJ_MODEL.F11_NUMKIT;
  }

  static platform::TButtonEdit* KitNumber(TForm960& form) { return NumberEdit(form, "T13_NUMKIT"); }

  // Opens the look-up with F4 in the kit number; `act` drives it and leaves it open; Esc closes it.
  static void InLookUp(TForm960& form, const std::function<void(TForm461&)>& act) {
    // Set once the right window has come up. Without this check a look-up that did not open would
    // skip everything in `act` and the test would still pass.
    bool opened = false;
    WhenModalOpens([&](QWidget* modal) {
      auto* lookup = qobject_cast<TForm461*>(modal);
      // Some other modal is reported by its class name and closed, so that it does not stay open
      // and block the test.
      if (lookup == nullptr) {
        ADD_FAILURE() << "no kit look-up but " << modal->metaObject()->className();
        modal->close();
        return;
      }
      opened = true;
      act(*lookup);
      // Runs even when an assertion inside `act` fails, because that leaves `act` alone. Closing
      // is also what hands the kit under the cursor to the number edit.
      PressEscape(lookup);
    });
    KitNumber(form)->setFocus();
    QTest::keyClick(KitNumber(form), Qt::Key_F4);
    EXPECT_TRUE(opened);
  }

  // Reads one column from the first record to the last as text; an empty set gives an empty list.
  static std::vector<std::string> Column(platform::TClientDataSet& data, const char* field) {
    std::vector<std::string> values;
    const int at = data.RecNo();
    for (data.First(); !data.Eof(); data.Next())
      values.push_back(data.FieldByName(field).AsString());
    // Puts the cursor back where it was. The kit under it decides which items are shown and which
    // number the look-up returns, so reading the list must not move it.
    data.SetRecNo(at);
    return values;
  }
};

// Shows which kits are printed for a typed number and in what order. Kits that are deactivated,
// deleted or without items are left out of the full list, and asking for one of them by number
// gives the same refusal as a number that does not exist.
TEST_F(KitComposition, TheReportListsLiveActiveKitsWithItemsInTheChosenOrderOrOneKit) {
  const char* heading = "Nome do Material No.Item Unid. Peso (kg) Quantidade Custo Total";
  // The line totals are quantity times unit cost: 2 x 1,50 = 3,00, 10 x 2,00 = 20,00 and 10 x 0,50
  // = 5,00, together 28,00. The weights 1,250 and 0,050 add up to 1,300 whatever the quantities;
  // PORCA has none, and its line goes from the unit straight to the quantity.
  const std::vector<std::string> fixacao = {"Número/Descrição do Kit: 2 KIT FIXACAO",
                                            "Custo Unit.",
                                            heading,
                                            "ARRUELA 3 UN 1,250 2,000 1,50",
                                            "3,00",
                                            "PARAFUSO 1 UN 0,050 10,000 2,00",
                                            "20,00",
                                            "PORCA 2 PC 10,000 0,50",
                                            "5,00",
                                            "1,300 28,00"};
  // The material's deactivation does not matter; the weight is the unit weight, summed as such.
  const std::vector<std::string> pintura = {"Número/Descrição do Kit: 1 KIT PINTURA",
                                            "TINTA 4 GL 3,600 2,000 30,00", "60,00", "3,600 60,00"};
  // Takes the first list by value and extends that copy, so both kits' texts can be joined in
  // either order. By name FIXACAO comes before PINTURA; by number it is the reverse.
  auto join = [](std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  struct Case {
    // Both 0 and an empty edit ask for the full list.
    const char* Typed;
    int Order; // 0 by name, 1 by number
    // Left empty, it marks a case where the message is expected instead of a preview.
    std::vector<std::string> Printed;
    std::vector<std::string> Absent;
  };
  const Case cases[] = {
      {"0", 0, join(fixacao, pintura), {"KIT ANTIGO", "KIT VAZIO", "KIT APAGADO", "Total Geral"}},
      {"", 1, join(pintura, fixacao), {"KIT ANTIGO", "KIT VAZIO", "KIT APAGADO"}},
      {"2", 0, fixacao, {"KIT PINTURA"}},
      {"3", 0, {}, {}}, // deactivated
      {"4", 0, {}, {}}, // no items
      {"5", 0, {}, {}}, // deleted
      {"99", 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kit '") + c.Typed + "' order " + std::to_string(c.Order));
    WithNote("REL_ComposicaodoKit", "Form485", [&](TForm960& form) {
      EXPECT_EQ(form.windowTitle(), "Relatório de composição do kit");
      EXPECT_EQ(KitNumber(form)->text(), "0");
      EXPECT_TRUE(form.findChild<QRadioButton*>("RadioGroup1_0")->isChecked());
      // The click goes close to the left edge, on the indicator, because a radio button wider than
      // its text does not react to a click beyond the text.
      QTest::mouseClick(form.findChild<QRadioButton*>(QString("RadioGroup1_%1").arg(c.Order)), Qt::LeftButton,
                        {}, QPoint(4, 4));
      const TPreviewCapture capture = Preview(form, "T13_NUMKIT", c.Typed);
      if (c.Printed.empty()) {
        EXPECT_FALSE(capture.Shown);
        EXPECT_EQ(capture.Boxes, std::vector<QString>{"kits não encontrados."});
        // The focus is checked after pending events have run, since it returns to the form when
        // the message box closes.
        QApplication::processEvents();
        EXPECT_EQ(form.focusWidget(), form.BotaoVisualiza);
        // Ends this case alone; the loop goes on with the next one.
        return;
      }
      // If no preview came, the text of the first message box, if there was one, says why.
      ASSERT_TRUE(capture.Shown) << (capture.Boxes.empty() ? "" : capture.Boxes[0].toStdString());
      EXPECT_EQ(Title(form), "Relatório de composição do kit");
      ExpectTextsInOrder(capture.Text, c.Printed);
      for (const std::string& absent : c.Absent)
        EXPECT_EQ(capture.Text.find(absent), std::string::npos) << absent << " in:\n" << capture.Text;
    });
  }
}

// Three visits to the look-up from the same form, with the number edit keeping what the visit
// before left in it: first 4, then 1, then nothing.
TEST_F(KitComposition, TheLookUpFindsKitsByNameOrNumberShowsTheirItemsAndGivesTheKitUnderTheCursor) {
  WithNote("REL_ComposicaodoKit", "Form485", [&](TForm960& form) {
    // Initials find deactivated kits too, never deleted ones; the items follow the cursor.
    InLookUp(form, [&](TForm461& lookup) {
      EXPECT_EQ(lookup.windowTitle(), "Consulta Cadastro de Kits de Materiais");
      EXPECT_FALSE(lookup.Panel2->isVisible());
      TypeText(lookup.frNome, "kit");
      QTest::mouseClick(lookup.BotaoOK, Qt::LeftButton);
      ASSERT_TRUE(lookup.Panel2->isVisible());
      // Unlike the report, the look-up also lists the deactivated kit and the one without items.
      // The order is by name, and the cursor starts on KIT ANTIGO, whose single item is PORCA.
      EXPECT_EQ(Column(lookup.ClientDS1, "T11_NomeKit"),
                (std::vector<std::string>{"KIT ANTIGO", "KIT FIXACAO", "KIT PINTURA", "KIT VAZIO"}));
      EXPECT_EQ(Column(lookup.ClientDS2, "T04_NomeMaterial"), std::vector<std::string>{"PORCA"});
      EXPECT_TRUE(lookup.DBGrid2->isVisible());
      // One step down reaches KIT FIXACAO, and its items replace PORCA, sorted by name and not in
      // the order they were saved.
      QTest::keyClick(lookup.DBGrid1, Qt::Key_Down);
      EXPECT_EQ(Column(lookup.ClientDS2, "T04_NomeMaterial"),
                (std::vector<std::string>{"ARRUELA", "PARAFUSO", "PORCA"}));
      EXPECT_EQ(lookup.ClientDS2.FieldByName("T12_Qtd").DisplayLabel(), "Qtd.");
      QTest::keyClick(lookup.DBGrid1, Qt::Key_Down);
      // The second of two steps, past KIT PINTURA to KIT VAZIO, the last kit. Its number, 4, is
      // what the edit must hold after closing.
      QTest::keyClick(lookup.DBGrid1, Qt::Key_Down);
      EXPECT_FALSE(lookup.DBGrid2->isVisible()); // KIT VAZIO
    });
    EXPECT_EQ(KitNumber(form)->text(), "4");
    EXPECT_EQ(form.focusWidget(), KitNumber(form));

    // A piece of the name only when asked; a number.
    InLookUp(form, [&](TForm461& lookup) {
      // No kit name begins with these letters, so the search by initials fails; the same text
      // finds KIT FIXACAO once the box for a part of the name is ticked.
      TypeText(lookup.frNome, "FIX");
      TBoxLog log;
      // Armed before the click, as the message box has to be answered while the click is still
      // being handled.
      AnswerNextBox(log, QMessageBox::Ok);
      QTest::mouseClick(lookup.BotaoOK, Qt::LeftButton);
      EXPECT_EQ(log.Texts, std::vector<QString>{"Nenhuma informação encontrada."});
      EXPECT_FALSE(lookup.Panel2->isVisible());
      QTest::mouseClick(lookup.CheckBox2, Qt::LeftButton, {}, QPoint(4, lookup.CheckBox2->height() / 2));
      EXPECT_EQ(lookup.Label11->text(), "Informe parte do nome do material");
      QTest::mouseClick(lookup.BotaoOK, Qt::LeftButton);
      EXPECT_EQ(Column(lookup.ClientDS1, "T11_NomeKit"), std::vector<std::string>{"KIT FIXACAO"});
      lookup.RadioGroup1->SetItemIndex(1);
      // The handler is called by the test after the index is set in code. Searching by number must
      // disable the box for a part of the name.
      lookup.RadioGroup1Click();
      EXPECT_FALSE(lookup.CheckBox2->isEnabled());
      // The letters of the previous search must go, so that the number stands alone in the edit.
      lookup.frNome->clear();
      TypeText(lookup.frNome, "1");
      QTest::mouseClick(lookup.BotaoOK, Qt::LeftButton);
      EXPECT_EQ(Column(lookup.ClientDS1, "T11_NomeKit"), std::vector<std::string>{"KIT PINTURA"});
    });
    EXPECT_EQ(KitNumber(form)->text(), "1");
    // The number brought by the look-up is used as it is, with nothing typed, and must limit the
    // report to that kit.
    const TPreviewCapture picked =
        CapturePreview([&form] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
    ASSERT_TRUE(picked.Shown);
    EXPECT_EQ(picked.Text.find("KIT FIXACAO"), std::string::npos);
    ExpectTextsInOrder(picked.Text, {"Número/Descrição do Kit: 1 KIT PINTURA"});

    // Closed without a search: all kits.
    InLookUp(form, [](TForm461&) {});
    // The edit held 1 from the visit before, so leaving without a search clears it, and an empty
    // number stands for the full list.
    EXPECT_EQ(KitNumber(form)->text(), "");
  });
}

TEST_F(KitComposition, TheExportWritesTheKitColumnsUnderTheirTitles) {
  // Declared outside the lambda because the file is read after the form's block has ended, and the
  // folder must still be there.
  qorvan::test::TempDir target;
  WithNote("REL_ComposicaodoKit", "Form485", [&](TForm960& form) {
    EXPECT_TRUE(form.BotaoExcel->isVisible());
    // Stands in for the save dialog and answers with a fixed path, so no dialog has to be driven.
    form.SetSaveChooser([&](QWidget*, const QString&, const QString&) {
      return QString::fromStdString(target.File("kits"));
    });
    TBoxLog log;
    AnswerNextBox(log, QMessageBox::Ok);
    QTest::mouseClick(form.BotaoExcel, Qt::LeftButton);
    // Exactly one box is expected; the assertion also protects the access to the first text below.
    ASSERT_EQ(log.Texts.size(), 1u);
    EXPECT_TRUE(log.Texts[0].startsWith("Arquivo gerado com sucesso.")) << log.Texts[0].toStdString();
  });
  // The titles come first in the file's strings, in the columns' order, then the rows by kit name.
  const std::string strings =
      qorvan::test::CommandOutput("unzip -p '" + target.File("kits") + "' xl/sharedStrings.xml");
  // The angle brackets tie a title to the whole text of a cell, so that a longer text containing
  // the same letters does not match.
  ExpectTextsInOrder(strings,
                     {">NUMKIT<", ">NOMEKIT<", ">NOMEMATERIAL<", ">NUMMATERIAL<", ">UNIDADE<", ">PESO<",
                      ">QTD<", ">VALOR<", ">TOTAL<", "KIT FIXACAO", "ARRUELA", "KIT PINTURA", "TINTA"});
  EXPECT_EQ(strings.find("KIT ANTIGO"), std::string::npos);
}

} // namespace kit_composition_test
} // namespace quendor::testing
