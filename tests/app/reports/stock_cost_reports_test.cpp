// The stock-cost reports through the real main window, over the shared folder with the materials'
// stock and costs set as the register holds them: the cost basis and the order chosen, the pages read
// back from a PDF with pdftotext, the refusal, and the spreadsheets read back.

#include "tests/app/registers/material_fixture.h"
#include "tests/app/reports/stock_movements_fixture.h"
#include "tests/app/reports/stock_report_steps.h"
#include "tests/support/temp_dir.h"

#include <QGroupBox>
#include <QLabel>

namespace quendor::testing {
namespace stock_cost_reports_test {

// The register as the reports read it (stock, average cost, last cost):
//   FERRAGENS  1 PARAFUSO  10 x 2 (3), bar code 7891000000011, PF-10
//              2 PORCA      5 x 4 (1), bar code 1000000000001, PC-20
//              6 LUVA       0 (left out)
//   ELETRICOS (deleted and deactivated)  3 CABO -2 (left out), 4 TOMADA 3 x 0 (4), 5 FITA 7 (deactivated)
class StockCostReports : public StockMovements {
protected:
  // The base fixture runs first because it inserts materials 1 to 5, which the updates below
  // address by number. The updates write absolute values, so the balances and costs left by the
  // posted movements do not reach these reports.
  void SetUp() override {
    StockMovements::SetUp();
    // LUVA is inserted sixth and so gets number 6. Its cost of 9 is above zero, so only the empty
    // stock can keep it out of the reports.
    Exec(MaterialInsert({.Name = "LUVA", .EstqAtual = 0, .Custo = 9}));
    // 10 pieces are worth 20,00 at the average cost of 2 and 30,00 at the last cost of 3, so the
    // two bases cannot be mistaken for each other.
    Exec("Update T04_MATE Set T04_EstqAtual = 10, T04_CustoMedio = 2, T04_Custo = 3 Where T04_NumMaterial = "
         "1");
    // 5 pieces give 20,00 at the average cost and 5,00 at the last cost. The bar code sorts before
    // PARAFUSO's, so the bar code order reverses the order by name.
    Exec("Update T04_MATE Set T04_EstqAtual = 5, T04_CustoMedio = 4, T04_Custo = 1, T04_CodBarra = "
         "'1000000000001' Where T04_NumMaterial = 2");
    // If the negative stock were counted, it would take 2 from the group's quantity and 6,00 from
    // its value.
    Exec("Update T04_MATE Set T04_EstqAtual = -2, T04_CustoMedio = 3 Where T04_NumMaterial = 3");
    // The average cost is zero but the stock is not, so TOMADA must still be listed: 3 x 0 = 0,00
    // at the average cost and 3 x 4 = 12,00 at the last cost.
    Exec(
        "Update T04_MATE Set T04_EstqAtual = 3, T04_CustoMedio = 0, T04_Custo = 4 Where T04_NumMaterial = 4");
    // With stock and an average cost above zero, only its own deactivation keeps FITA out.
    Exec("Update T04_MATE Set T04_EstqAtual = 7, T04_CustoMedio = 1 Where T04_NumMaterial = 5");
    // The expected pages still hold ELETRICOS with TOMADA: a deleted and deactivated group does
    // not hide its active materials.
    Exec("Update T06_GRUP Set T06_Exclusao = '2024-01-01', T06_Desativado = True Where T06_NumGrupo = 2");
  }

  // Picks the radio button before the click, since the report is made from the choice standing at
  // that moment. The click is handed over as a callback, so that the capture surrounds it and can
  // take either the pages or the message boxes.
  TPreviewCapture PreviewWith(TForm960& form, int choice) {
    Choose(form, "RadioGroup1", choice);
    return CapturePreview([&form] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
  }
};

TEST_F(StockCostReports, GroupsAreValuedAtTheChosenCostAndMaterialsListedInTheChosenOrder) {
  // The part of the column heading shared by the orders of Form575; the first column's title
  // changes with the choice and is put in front of it.
  const char* const materialHeading = " Descrição do Material Qtd.Estoque Cus.Medio Valor Total";
  struct Case {
    const char* Action;
    const char* Form;
    // The index in RadioGroup1. On Form570 it picks the cost basis (0 average, 1 last cost); on
    // Form575 it picks the order (0 name, 1 number, 2 manufacturer's number, 3 bar code).
    int Choice;
    std::vector<std::string> Printed;
  };
  // FERRAGENS comes to 10 x 2 + 5 x 4 = 40,00 at the average cost and 10 x 3 + 5 x 1 = 35,00 at
  // the last cost. With TOMADA's 0,00 or 12,00 the totals are 40,00 and 47,00, over 10 + 5 + 3 =
  // 18,000 pieces.
  const Case cases[] = {
      {"REL5_CustoEstoque1",
       "Form570",
       0,
       {"Custo Total do Estoque - Mod. 1", "Nome do Grupo Qtd. de Itens Total Materiais Custo - Total",
        "ELETRICOS 1 3,000 0,00", "FERRAGENS 2 15,000 40,00", "Total ...: 3 18,000 40,00"}},
      {"REL5_CustoEstoque1",
       "Form570",
       1,
       {"ELETRICOS 1 3,000 12,00", "FERRAGENS 2 15,000 35,00", "Total ...: 3 18,000 47,00"}},
      {"REL5_CustoEstoque2",
       "Form575",
       0,
       {"Custo Total do Estoque - Mod. 2", "ELETRICOS", std::string("Número") + materialHeading,
        "4 TOMADA 3,000 0,00 0,00", "=============", "Total do Grupo ..: 3,000 0,00", "FERRAGENS",
        "1 PARAFUSO 10,000 2,00 20,00", "2 PORCA 5,000 4,00 20,00", "Total do Grupo ..: 15,000 40,00",
        "==============", "Total Geral .....: 18,000 40,00"}},
      {"REL5_CustoEstoque2",
       "Form575",
       2,
       {std::string("No.Fabricante") + materialHeading, "TOMADA 3,000", "PC-20 PORCA 5,000",
        "PF-10 PARAFUSO 10,000", "Total Geral .....: 18,000 40,00"}},
      {"REL5_CustoEstoque2",
       "Form575",
       3,
       {std::string("Cód.Barras") + materialHeading, "1000000000001 PORCA 5,000 4,00 20,00",
        "7891000000011 PARAFUSO 10,000 2,00 20,00", "Total Geral .....: 18,000 40,00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Form) + " choice " + std::to_string(c.Choice));
    WithNote(c.Action, c.Form, [&](TForm960& form) {
      // A failed ASSERT returns from the lambda only, so the remaining cases still run.
      ASSERT_TRUE(Activated(form));
      const TPreviewCapture capture = PreviewWith(form, c.Choice);
      ASSERT_TRUE(capture.Shown) << (capture.Boxes.empty() ? "" : capture.Boxes[0].toStdString());
      // The absent texts below are searched as substrings of the whole capture, so a new expected
      // figure must not contain one of them: 17,000 would match 7,000.
      ExpectTextsInOrder(capture.Text, c.Printed);
      // No stock, negative stock, deactivated: never listed nor counted.
      for (const char* absent : {"LUVA", "CABO", "FITA", "7,000", "-2,000"})
        EXPECT_EQ(capture.Text.find(absent), std::string::npos) << absent << " in:\n" << capture.Text;
    });
  }
}

TEST_F(StockCostReports, WithoutStockOnHandBothSayNothingWasFound) {
  // Without a Where clause this empties every material, including those SetUp has just stocked.
  Exec("Update T04_MATE Set T04_EstqAtual = 0");
  for (const auto& [action, name] :
       {std::pair{"REL5_CustoEstoque1", "Form570"}, {"REL5_CustoEstoque2", "Form575"}}) {
    SCOPED_TRACE(name);
    WithNote(action, name, [&](TForm960& form) {
      ASSERT_TRUE(Activated(form));
      // Choice 1 exists in both windows: the last cost on Form570, the order by number on Form575.
      const TPreviewCapture capture = PreviewWith(form, 1);
      EXPECT_FALSE(capture.Shown);
      EXPECT_EQ(capture.Boxes, std::vector<QString>{"Materiais não encontrados."});
      // Pending events are handled first, so that a focus change still queued after the box closes
      // has taken effect before the check.
      QApplication::processEvents();
      EXPECT_EQ(form.focusWidget(), form.BotaoVisualiza);
    });
  }
}

TEST_F(StockCostReports, TheWindowsOpenWithTheirChoicesAndExportTheirColumns) {
  struct Case {
    const char* Action;
    const char* Form;
    QString Caption;
    QString GroupCaption;
    std::vector<QString> Choices;
    // Texts expected in the spreadsheet's XML, in this order: column names between tag brackets,
    // then group and material names, then numbers as cell values. No choice is changed before the
    // export, so Form570's 40 is the value at the average cost.
    std::vector<std::string> Exported;
  };
  const Case cases[] = {
      {"REL5_CustoEstoque1",
       "Form570",
       "Custo Total do Estoque - Mod. 1",
       " Calcular o total do item através do: ",
       {"Custo médio", "Valor de Custo"},
       {">NOMEGRUPO<", ">ITENS<", ">ESTOQUE<", ">CUSTO<", "ELETRICOS", "FERRAGENS", "<v>2</v>", "<v>15</v>",
        "<v>40</v>"}},
      {"REL5_CustoEstoque2",
       "Form575",
       "Custo Total do Estoque - Mod. 2",
       " Classificação do relatório ",
       {"Pelo nome do material", "Pelo número do material", "Pelo número do fabricante",
        "Pelo código de barras"},
       {">NOMEGRUPO<", ">NOMEMATERIAL<", ">NUMMATERIAL<", ">ESTQATUAL<", ">CUSTOMEDIO<", ">TOTAL<",
        "ELETRICOS", "TOMADA", "FERRAGENS", "PARAFUSO", "PORCA", "<v>10</v>", "<v>20</v>"}},
  };
  // One folder serves both cases; the files do not collide because each is named after its form.
  qorvan::test::TempDir target;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Form);
    // Declared outside the lambda so that the text outlives the window. If an ASSERT ends the
    // lambda early it stays empty, and the check after it fails as well.
    std::string exported;
    WithNote(c.Action, c.Form, [&](TForm960& form) {
      ASSERT_TRUE(Activated(form));
      EXPECT_EQ(form.windowTitle(), c.Caption);
      auto* box = form.findChild<QGroupBox*>("RadioGroup1");
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->title(), c.GroupCaption);
      for (size_t i = 0; i < c.Choices.size(); ++i) {
        auto* radio = form.findChild<QRadioButton*>("RadioGroup1_" + QString::number(i));
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(radio->text(), c.Choices[i]);
        // Exactly the first button may be checked when the window opens.
        EXPECT_EQ(radio->isChecked(), i == 0);
      }
      auto* note = form.findChild<QLabel*>("Label1");
      ASSERT_NE(note, nullptr);
      EXPECT_EQ(note->text(), "Não serão considerados os itens com estoque zero ou negativo.");
      EXPECT_TRUE(form.BotaoExcel->isVisible());
      exported = ExportAndRead(form, target.File(c.Form));
    });
    ExpectTextsInOrder(exported, c.Exported);
  }
}

} // namespace stock_cost_reports_test
} // namespace quendor::testing
