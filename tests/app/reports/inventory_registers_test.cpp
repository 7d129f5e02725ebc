// The inventory registers through the real main window over the shared folder of stock movements: the
// day, the material (typed or searched) or the location typed, the cost basis and the options
// clicked; the pages read back from a PDF with pdftotext, the refusals, the spreadsheets read back, and
// the materials' table unchanged by the average cost of the day.

#include "tests/app/maintenance/stock_documents.h"
#include "tests/app/reports/stock_movements_fixture.h"
#include "tests/app/reports/stock_report_steps.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_scale.h"

#include <QFile>
#include <QGuiApplication>

namespace quendor::testing {
namespace inventory_registers_test {

// The register (average cost, last cost, location): PARAFUSO 9 / 3 / A1, PORCA 0,7 / 1 / A1, CABO 3,3 /
// 2 / B2 with NCM 85444200, TOMADA 4,4 / 5 / B2, FITA (deactivated) 1 / 1 / B2. Besides the shared
// documents, an issue of 10/05/2024: CABO 20, TOMADA 10.
// Stock at the end of 31/03/2024 (receipts up to the day less issues up to the day; loans, orders and
// requisitions do not count): CABO 30-10 = 20, PARAFUSO 120-14 = 106, PORCA 52-12 = 40, TOMADA 10-3 = 7,
// FITA 5. A receipt of 01/04 follows, so the average cost is that of the receipts up to the day:
// PARAFUSO (100 x 2 + 20 x 2,5) / 120 = 2,0833, PORCA 0,50, CABO 3,00, TOMADA 4,00, FITA 1,00.
// At the end of 10/03: CABO 22, PARAFUSO 90 (at 2,00), PORCA 47, TOMADA 8. At the end of 31/05: CABO 0
// and TOMADA -3 (not listed), PARAFUSO 106, PORCA 40, and no later receipt: the register's costs.
class InventoryRegisters : public StockMovements {
protected:
  void SetUp() override {
    StockMovements::SetUp();
    const char* const costs[] = {
        "T04_CustoMedio = 9, T04_Custo = 3, T04_Local = 'A1'",
        "T04_CustoMedio = 0.7, T04_Custo = 1, T04_Local = 'A1'",
        "T04_CustoMedio = 3.3, T04_Custo = 2, T04_Local = 'B2', T04_NCM = '85444200'",
        "T04_CustoMedio = 4.4, T04_Custo = 5, T04_Local = 'B2'",
        "T04_CustoMedio = 1, T04_Custo = 1, T04_Local = 'B2'"};
    for (int material = 1; material <= 5; ++material)
      Exec(std::string("Update T04_MATE Set ") + costs[material - 1] +
           " Where T04_NumMaterial = " + std::to_string(material));
    TStockDocuments().Issue({Item(3, 20, 3), Item(4, 10, 4)});
  }

  std::string MaterialsFile() const {
    QFile file(Folder() + "T04_MATE.dat");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
  }
};

const QDate kMarch10(2024, 3, 10);
const QDate kMay31(2024, 5, 31);

struct TInventoryCase {
  const char* Name;
  const char* Action;
  const char* Form;
  QDate Day;
  QString Filter;   // the material number or the location, typed
  QString Searched; // the material found with the search instead
  int Basis = 0;
  std::vector<const char*> Ticked;
  std::vector<std::string> Printed; // empty: refused with Message
  std::vector<std::string> Absent;
  QString Message;
  QString Focus = "BotaoVisualiza";
  int Pages = 1;
};

TEST_F(InventoryRegisters, TheStockOfTheDayIsListedAtTheCostOfTheDayWithTheChosenOptions) {
  const std::string byMaterial = "Nome do Material No.Item Local Cus.Médio Estoque Valor Total";
  const std::string byLocation = "Nome do Material No.Item Cus.Médio Estoque Valor Total";
  const std::string today = QDate::currentDate().toString("dd/MM/yyyy").toStdString();
  const TInventoryCase cases[] = {
      {"31/03, average cost",
       "REL5_Inventario",
       "Form585",
       kMovementsEnd,
       "",
       "",
       0,
       {},
       {"Registro do Inventário do Saldo do Estoque Apurado em 31/03/2024", byMaterial,
        "CABO 3 B2 3,00 20,000 60,00", "PARAFUSO 1 A1 2,08 106,000 220,83", "PORCA 2 A1 0,50 40,000 20,00",
        "TOMADA 4 B2 4,00 7,000 28,00", "Total Geral: 173,000 328,83"},
       {"FITA", "Total do Grupo", "ELETRICOS", "85444200", today}},
      {"31/03, last cost",
       "REL5_Inventario",
       "Form585",
       kMovementsEnd,
       "",
       "",
       1,
       {},
       {"Nome do Material No.Item Local Val.Custo Estoque Valor Total", "CABO 3 B2 2,00 20,000 40,00",
        "PARAFUSO 1 A1 3,00 106,000 318,00", "PORCA 2 A1 1,00 40,000 40,00", "TOMADA 4 B2 5,00 7,000 35,00",
        "Total Geral: 173,000 433,00"},
       {"Cus.Médio"}},
      {"10/03",
       "REL5_Inventario",
       "Form585",
       kMarch10,
       "",
       "",
       0,
       {},
       {"Apurado em 10/03/2024", "CABO 3 B2 3,00 22,000 66,00", "PARAFUSO 1 A1 2,00 90,000 180,00",
        "PORCA 2 A1 0,50 47,000 23,50", "TOMADA 4 B2 4,00 8,000 32,00", "Total Geral: 167,000 301,50"},
       {}},
      // No receipt of PORCA after the day: the register's average cost.
      {"one material without later receipts",
       "REL5_Inventario",
       "Form585",
       kMovementsEnd,
       "2",
       "",
       0,
       {},
       {"PORCA 2 A1 0,70 40,000 28,00", "Total Geral: 40,000 28,00"},
       {"PARAFUSO", "CABO"}},
      {"one material searched",
       "REL5_Inventario",
       "Form585",
       kMovementsEnd,
       "1",
       "PARAFUSO",
       0,
       {},
       {"PARAFUSO 1 A1 2,08 106,000 220,83", "Total Geral: 106,000 220,83"},
       {"PORCA"}},
      // Nothing left and less than nothing are not listed; no later receipt: the register's costs.
      {"31/05",
       "REL5_Inventario",
       "Form585",
       kMay31,
       "",
       "",
       0,
       {},
       {"PARAFUSO 1 A1 9,00 106,000 954,00", "PORCA 2 A1 0,70 40,000 28,00", "Total Geral: 146,000 982,00"},
       {"CABO", "TOMADA"}},
      {"deactivated included",
       "REL5_Inventario",
       "Form585",
       kMovementsEnd,
       "",
       "",
       0,
       {"CheckBox4"},
       {"CABO", "FITA 5 B2 1,00 5,000 5,00", "PARAFUSO", "Total Geral: 178,000 333,83"},
       {}},
      {"by group, NCM, printing date",
       "REL5_Inventario",
       "Form585",
       kMovementsEnd,
       "",
       "",
       0,
       {"CheckBox1", "CheckBox2", "CheckBox5"},
       {today, "Nome do Material / NCM No.Item Local Cus.Médio Estoque Valor Total", "ELETRICOS",
        "CABO 3 B2 3,00 20,000 60,00", "85444200", "TOMADA 4 B2", "Total do Grupo: 27,000 88,00", "FERRAGENS",
        "PARAFUSO 1 A1", "PORCA 2 A1", "Total do Grupo: 146,000 240,83", "Total Geral: 173,000 328,83"},
       {}},
      {"blank first page",
       "REL5_Inventario",
       "Form585",
       kMovementsEnd,
       "",
       "",
       0,
       {"CheckBox3"},
       {"Página 1 de 2", "Página 2 de 2", "CABO", "Total Geral: 173,000 328,83"},
       {},
       "",
       "",
       2},
      {"nothing up to the day",
       "REL5_Inventario",
       "Form585",
       QDate(2024, 2, 28),
       "",
       "",
       0,
       {},
       {},
       {},
       "Não houve movimentação até esta data."},
      {"no day",
       "REL5_Inventario",
       "Form585",
       QDate(),
       "",
       "",
       0,
       {},
       {},
       {},
       "A data precisa ser informada.",
       "frData1"},
      {"by location",
       "REL5_InventarioLocal",
       "Form588",
       kMovementsEnd,
       "",
       "",
       0,
       {},
       {"Registro do Inventário Por Local do Saldo do Estoque Apurado em 31/03/2024", byLocation, "Local: A1",
        "PARAFUSO 1 2,08 106,000 220,83", "PORCA 2 0,50 40,000 20,00", "Total do Local: 146,000 240,83",
        "Local: B2", "CABO 3 3,00 20,000 60,00", "TOMADA 4 4,00 7,000 28,00", "Total do Local: 27,000 88,00",
        "Total Geral: 173,000 328,83"},
       {"FITA", today}},
      {"one location, last cost",
       "REL5_InventarioLocal",
       "Form588",
       kMovementsEnd,
       "b2",
       "",
       1,
       {"CheckBox4"},
       {"Nome do Material No.Item Val.Custo Estoque Valor Total", "Local: B2", "CABO 3 2,00 20,000 40,00",
        "FITA 5 1,00 5,000 5,00", "TOMADA 4 5,00 7,000 35,00", "Total Geral: 32,000 80,00"},
       {"A1", "PARAFUSO"}},
      {"a location without stock",
       "REL5_InventarioLocal",
       "Form588",
       kMovementsEnd,
       "C3",
       "",
       0,
       {},
       {},
       {},
       "Não houve movimentação até esta data."},
  };
  for (const TInventoryCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WithNote(c.Action, c.Form, [&](TForm960& form) {
      ASSERT_TRUE(Activated(form));
      const bool byMaterialForm = form.objectName() == "Form585";
      if (byMaterialForm)
        EnterMaterial(form, "T09_NUMMATERIAL", c.Filter, c.Searched);
      else
        TypeText(form.findChild<QWidget*>("T04_LOCAL"), c.Filter);
      TypeDate(form, "frData1", c.Day);
      Choose(form, "RadioGroup1", c.Basis);
      for (const char* check : c.Ticked)
        Tick(form, check, true);
      const TPreviewCapture capture = PreviewExpecting(form, c.Printed, c.Absent, c.Message, c.Focus);
      if (!capture.Shown)
        return;
      EXPECT_EQ(capture.Pages, c.Pages);
      if (c.Pages == 2) {
        const std::vector<std::string> pages = PageTexts(capture.Text);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0].find("CABO"), std::string::npos) << pages[0];
      }
    });
  }
}

TEST_F(InventoryRegisters, TheAverageCostOfTheDayChangesTheReportOnlyNeverTheMaterialsTable) {
  const std::string sql =
      "Select T04_NumMaterial, T04_CustoMedio, T04_Custo, T04_EstqAtual From T04_MATE Order "
      "By T04_NumMaterial";
  const std::vector<std::string> rows = Rows(sql);
  const std::string bytes = MaterialsFile();
  qorvan::test::TempDir target;
  std::string exported;
  WithNote("REL5_Inventario", "Form585", [&](TForm960& form) {
    ASSERT_TRUE(Activated(form));
    TypeDate(form, "frData1", kMovementsEnd);
    const TPreviewCapture capture =
        CapturePreview([&form] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
    ASSERT_TRUE(capture.Shown);
    EXPECT_NE(capture.Text.find("PARAFUSO 1 A1 2,08 106,000 220,83"), std::string::npos) << capture.Text;
    // The preview's closing activated the window again, which set the day back to today.
    TypeDate(form, "frData1", kMovementsEnd);
    exported = ExportAndRead(form, target.File("inventario"));
  });
  EXPECT_EQ(Rows(sql), rows);
  EXPECT_EQ(MaterialsFile(), bytes);
  EXPECT_EQ(Rows("Select T04_CustoMedio From T04_MATE Where T04_NumMaterial = 1"),
            std::vector<std::string>{"9"});
  ExpectTextsInOrder(exported, {">NOMEGRUPO<", ">NOMEMATERIAL<", ">NUMMATERIAL<", ">CUSTOMEDIO<", ">QTD<",
                                ">TOTAL<", "ELETRICOS", "CABO", "FERRAGENS", "PARAFUSO", "PORCA", "TOMADA",
                                "<v>2.08333", "<v>106</v>", "<v>220.83"});
  EXPECT_EQ(exported.find("FITA"), std::string::npos);
}

// A receipt item whose value overflows the average cost's sum: the computation fails, the user is told,
// the window closes and nothing is shown.
TEST_F(InventoryRegisters, AFailedAverageCostIsToldAndClosesTheWindowWithNothingShown) {
  Exec("Insert into T18_ENT2 (T18_NumEntrada, T18_NumMaterial, T18_Qtd, T18_Valor, T18_Total) Values (1, 1, "
       "10, 1e308, 0)");
  WithNote("REL5_Inventario", "Form585", [&](TForm960& form) {
    ASSERT_TRUE(Activated(form));
    TypeDate(form, "frData1", kMovementsEnd);
    const TPreviewCapture capture =
        CapturePreview([&form] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
    EXPECT_FALSE(capture.Shown);
    EXPECT_EQ(capture.Boxes, std::vector<QString>{"Ocorreu um erro no recálculo do custo médio."});
    EXPECT_TRUE(QTest::qWaitFor([&form] { return !form.isVisible(); }, qorvan::test::HangGuardMs()));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  });
}

TEST_F(InventoryRegisters, TheWindowsOpenWithTheDayOfTodayAndTheLocationExportsItsColumns) {
  qorvan::test::TempDir target;
  std::string exported;
  WithNote("REL5_Inventario", "Form585", [&](TForm960& form) {
    ASSERT_TRUE(Activated(form));
    EXPECT_EQ(form.windowTitle(), "Registro de Inventário");
    // The day is set when the window is first activated.
    EXPECT_TRUE(QTest::qWaitFor(
        [&form] { return form.findChild<platform::TDateEdit*>("frData1")->Date() == QDate::currentDate(); },
        qorvan::test::HangGuardMs()));
    EXPECT_EQ(form.findChild<platform::TDateEdit*>("frData2"), nullptr);
    for (const char* check : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5"})
      EXPECT_NE(form.findChild<QCheckBox*>(check), nullptr) << check;
    EXPECT_TRUE(form.findChild<QRadioButton*>("RadioGroup1_0")->isChecked());
    EXPECT_TRUE(form.BotaoExcel->isVisible());
  });
  WithNote("REL5_InventarioLocal", "Form588", [&](TForm960& form) {
    ASSERT_TRUE(Activated(form));
    EXPECT_EQ(form.windowTitle(), "Registro de Inventário por Local");
    EXPECT_EQ(form.findChild<QCheckBox*>("CheckBox1"), nullptr);
    EXPECT_EQ(form.findChild<QCheckBox*>("CheckBox4")->text(), "Incluir itens desativados");
    TypeDate(form, "frData1", kMovementsEnd);
    exported = ExportAndRead(form, target.File("local"));
  });
  ExpectTextsInOrder(exported, {">LOCAL<", ">NOMEMATERIAL<", ">NUMMATERIAL<", ">CUSTOMEDIO<", ">QTD<",
                                ">TOTAL<", "A1", "PARAFUSO", "PORCA", "B2", "CABO", "TOMADA"});
}

} // namespace inventory_registers_test
} // namespace quendor::testing
