// The movement reports through the real main window over the shared folder of stock movements: the
// period and the material typed (or found with the material search), the group chosen, the check
// boxes clicked; the pages read back from a PDF with pdftotext, the refusals as message texts, and the
// spreadsheets read back.

#include "app/reports/Prog560.h"
#include "tests/app/reports/stock_movements_fixture.h"
#include "tests/app/reports/stock_report_steps.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_scale.h"

#include <QGroupBox>

namespace quendor::testing {
namespace movement_reports_test {

// March 2024 in the folder, by material (receipts +, unreturned loans and issues -):
//   CABO      10/03 +30 (NF200), -4 and -4 (issue 2: the item and the same item from a kit), 15/03 loan -2,
//             31/03 -2: 18
//   FITA      31/03 +5 (deactivated): 5
//   PARAFUSO  01/03 +100, 02/03 -10, 05/03 loan -2, 15/03 +20 (converted order), 31/03 -4: 104
//   PORCA     01/03 +50, 02/03 -5, 12/03 -3 (converted requisition), 15/03 loan -1, 31/03 -4: 37
//   TOMADA    10/03 +10, -2, 15/03 loan -1, 31/03 -1: 6
// Signed values: CABO 60, FITA 5, TOMADA 28 (ELETRICOS 93); PARAFUSO 222, PORCA 19 (FERRAGENS 241).
class MovementReports : public StockMovements {};

// Where the heading falls depends on the opening balance. Without it the material's own line comes
// between this heading and that of the movements; with it both headings come first, then the
// balance and its total, and only then the material's line.
const char* const kMaterialHeading = "Nome do Material No.Item Cód.Barras Localização Estoq.Mínimo";
const char* const kMovementHeading = "Data Unid. Quantidade Val.Unitário Total Operação No./No.Nota";
// Both windows refuse with this same text, whether the period has no movement, the material is
// deactivated and left out, or the material does not belong to the group chosen.
const QString kNotFound = "Movimentação não encontrada para o período solicitado.";

// The cases fill these fields by position, so a new field belongs at the end with a default, or
// every row below has to change. A case that expects pages can stop after its absent texts, since
// the message and the focus then keep their defaults.
struct TMovementCase {
  const char* Name;
  const char* Action;
  const char* Form;
  // Empty and "0" both stand for all materials: the case without the deactivated types 0 and still
  // expects CABO, PARAFUSO, PORCA and TOMADA.
  QString Material; // typed
  QString Searched; // found with the material search instead
  QString Group;    // chosen in the look-up
  QDate Start, End;
  bool Deactivated = true;
  bool Opening = false;
  bool Observations = false;
  std::vector<std::string> Printed; // in this order; empty: refused with Message
  std::vector<std::string> Absent;
  QString Message;
  // The control expected to have the focus after a refusal. The default suits a search that found
  // nothing; a refused criterion names its own field, frNumMaterial for the missing material and
  // frData2 for the reversed period.
  QString Focus = "BotaoVisualiza";
};

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". An empty part would be counted once per position, the end included.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The opening balance leaves loans out while the listing subtracts those still out, so the two do
// not meet. PARAFUSO has 100 - 10 + 20 - 4 = 106 as its balance before April, but the March
// listing ends at 104 because of the loan of 2. From 06/03 the balance is 90, the period adds 20 -
// 4 = 16, and the grand total is again 106.
TEST_F(MovementReports, MovementsAreListedByMaterialAndByGroupWithTotalsAndTheOpeningBalance) {
  // The balance is dated the day before the period. Starting on 06/03 puts it on 05/03, the very
  // day of the loan, which shows that the loan is neither listed nor taken off the 90. Starting on
  // 01/03 gives 29/02, as 2024 is a leap year.
  const QDate april1(2024, 4, 1), april30(2024, 4, 30), march6(2024, 3, 6);
  // The group totals add signed quantities and values. ELETRICOS has 18 + 5 + 6 = 29 and FERRAGENS
  // 104 + 37 = 141, together 170; the values 93 and 241 give 334. Loans lower the quantity but
  // carry no value, so PARAFUSO alone is 200 - 20 + 50 - 8 = 222 for its 104 pieces.
  const TMovementCase cases[] = {
      {"by material, March",
       "REL5_Movimentacao",
       "Form560",
       "",
       "",
       "",
       kMovementsStart,
       kMovementsEnd,
       true,
       false,
       false,
       {"Movimentação de Materiais no Período de 01/03/2024 a 31/03/2024",
        kMaterialHeading,
        "CABO 3 0,000",
        kMovementHeading,
        "10/03/2024 M 30,000 3,00 90,00 Entrada 2",
        "NF200",
        "15/03/2024 M -2,000 0,00 0,00 Emprést. 2",
        "31/03/2024 M -2,000 3,00 6,00 Saída 6",
        "Total do Item: 18,000",
        "FITA 5",
        "31/03/2024 RL 5,000 1,00 5,00 Entrada 6",
        "Total do Item: 5,000",
        "PARAFUSO 1 7891000000011",
        "01/03/2024 UN 100,000 2,00 200,00 Entrada 1",
        "NF100",
        "02/03/2024 UN -10,000 2,00 20,00 Saída 1",
        "S100",
        "05/03/2024 UN -2,000 0,00 0,00 Emprést. 1",
        "15/03/2024 UN 20,000 2,50 50,00 Entrada 3",
        "NF300",
        "31/03/2024 UN -4,000 2,00 8,00 Saída 6",
        "Total do Item: 104,000",
        "PORCA 2",
        "01/03/2024 PC 50,000 0,50 25,00 Entrada 1",
        "12/03/2024 PC -3,000 0,50 1,50 Saída 3",
        "S300",
        "15/03/2024 PC -1,000 0,00 0,00 Emprést. 2",
        "Total do Item: 37,000",
        "TOMADA 4",
        "10/03/2024 UN 10,000 4,00 40,00 Entrada 2",
        "15/03/2024 UN -1,000 0,00 0,00 Emprést. 2",
        "Total do Item: 6,000"},
       // Returned loans, deleted, undone and unconverted documents, other months; no grand total.
       {"-3,000 0,00", "-8,000", "-6,000", "-99,000", "-9,000", "-7,000", "29/02/2024", "01/04/2024",
        "Obs.:", "Total Geral", "Saldo Anterior"}},
      {"observations",
       "REL5_Movimentacao",
       "Form560",
       "1",
       "",
       "",
       kMovementsStart,
       kMovementsEnd,
       true,
       false,
       true,
       {"01/03/2024 UN 100,000 2,00 200,00 Entrada 1", "NF100", "Obs.: ENTREGA PARCIAL", "CONFERIDO",
        "02/03/2024 UN -10,000", "Obs.: PARA A OBRA", "05/03/2024 UN -2,000", "Obs.: DEVOLVER LIMPO",
        "Total do Item: 104,000"},
       {"CABO", "PORCA"}},
      {"without the deactivated",
       "REL5_Movimentacao",
       "Form560",
       "0",
       "",
       "",
       kMovementsStart,
       kMovementsEnd,
       false,
       false,
       false,
       {"CABO 3", "PARAFUSO 1", "PORCA 2", "TOMADA 4"},
       {"FITA"}},
      // The balance before the period: receipts 100 less the issue of 10; the loan of 05/03 not counted.
      {"opening balance",
       "REL5_Movimentacao",
       "Form560",
       "1",
       "",
       "",
       march6,
       kMovementsEnd,
       true,
       true,
       false,
       {"Movimentação de Materiais no Período de 06/03/2024 a 31/03/2024", kMaterialHeading, kMovementHeading,
        "05/03/2024 90,000 Saldo Anterior", "Total do Item: 90,000", "PARAFUSO 1 7891000000011",
        "15/03/2024 UN 20,000 2,50 50,00 Entrada 3", "31/03/2024 UN -4,000 2,00 8,00 Saída 6",
        "Total do Item: 16,000", "Total Geral: 106,000"},
       {"02/03/2024", "05/03/2024 UN"}},
      {"opening balance of a material searched",
       "REL5_Movimentacao",
       "Form560",
       "2",
       "PORCA",
       "",
       kMovementsStart,
       kMovementsEnd,
       true,
       true,
       false,
       {"29/02/2024 2,000 Saldo Anterior", "Total do Item: 2,000", "PORCA 2",
        "01/03/2024 PC 50,000 0,50 25,00 Entrada 1", "31/03/2024 PC -4,000 0,50 2,00 Saída 6",
        "Total do Item: 37,000", "Total Geral: 39,000"},
       {"PARAFUSO"}},
      {"opening balance, April",
       "REL5_Movimentacao",
       "Form560",
       "1",
       "",
       "",
       april1,
       april30,
       true,
       true,
       false,
       {"31/03/2024 106,000 Saldo Anterior", "01/04/2024 UN 1,000 2,00 2,00 Entrada 8",
        "01/04/2024 UN -1,000 2,00 2,00 Saída 8", "Total do Item: 0,000", "Total Geral: 106,000"},
       {}},
      {"deactivated left out",
       "REL5_Movimentacao",
       "Form560",
       "5",
       "",
       "",
       kMovementsStart,
       kMovementsEnd,
       false,
       false,
       false,
       {},
       {},
       kNotFound},
      // No movement: the message, even with the opening balance asked for.
      {"no movement with an opening balance",
       "REL5_Movimentacao",
       "Form560",
       "5",
       "",
       "",
       april1,
       april30,
       true,
       true,
       false,
       {},
       {},
       kNotFound},
      {"opening balance without a material",
       "REL5_Movimentacao",
       "Form560",
       "",
       "",
       "",
       kMovementsStart,
       kMovementsEnd,
       true,
       true,
       false,
       {},
       {},
       "É obrigatório informar o número do material quando a opção de saldo anterior estiver ativada.",
       "frNumMaterial"},
      {"period reversed",
       "REL5_Movimentacao",
       "Form560",
       "",
       "",
       "",
       kMovementsEnd,
       kMovementsStart,
       true,
       false,
       false,
       {},
       {},
       "A data final tem que ser igual ou posterior à inicial.",
       "frData2"},
      {"by group, March",
       "REL5_MovimentacaoGrupo",
       "Form564",
       "",
       "",
       "",
       kMovementsStart,
       kMovementsEnd,
       true,
       false,
       false,
       {"Mov. de Materiais por Grupo no Período de 01/03/2024 a 31/03/2024", "ELETRICOS", kMaterialHeading,
        "CABO 3", kMovementHeading, "10/03/2024 M 30,000 3,00 90,00 Entrada 2",
        "15/03/2024 M -2,000 0,00 0,00 Emprést", "31/03/2024 M -2,000 3,00 6,00 Saída 6", "FITA 5",
        "TOMADA 4", "Total do Grupo: 29,000 93,00", "FERRAGENS", "PARAFUSO 1", "PORCA 2",
        "Total do Grupo: 141,000 241,00", "Total Geral: 170,000 334,00"},
       {"Total do Item", "Saldo Anterior"}},
      {"one group",
       "REL5_MovimentacaoGrupo",
       "Form564",
       "",
       "",
       "ELETRICOS",
       kMovementsStart,
       kMovementsEnd,
       true,
       false,
       false,
       {"ELETRICOS", "CABO 3", "TOMADA 4", "Total do Grupo: 29,000 93,00", "Total Geral: 29,000 93,00"},
       {"FERRAGENS", "PARAFUSO"}},
      {"one group and one material",
       "REL5_MovimentacaoGrupo",
       "Form564",
       "1",
       "",
       "FERRAGENS",
       kMovementsStart,
       kMovementsEnd,
       false,
       false,
       false,
       {"FERRAGENS", "PARAFUSO 1", "Total do Grupo: 104,000 222,00", "Total Geral: 104,000 222,00"},
       {"PORCA", "ELETRICOS"}},
      {"a group without movements",
       "REL5_MovimentacaoGrupo",
       "Form564",
       "1",
       "",
       "ELETRICOS",
       kMovementsStart,
       kMovementsEnd,
       true,
       false,
       false,
       {},
       {},
       kNotFound},
  };
  for (const TMovementCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WithNote(c.Action, c.Form, [&](TForm960& form) {
      // A fatal assertion returns only from this function, not from the test, so a window that
      // fails to activate ends its own case and the loop goes on with the next.
      ASSERT_TRUE(Activated(form));
      // The search dialog's closing activates the window again, which sets the default period.
      EnterMaterial(form, "frNumMaterial", c.Material, c.Searched);
      TypePeriod(form, c.Start, c.End);
      Tick(form, "CheckBox1", c.Observations);
      // The box is ticked when the window opens, so it is the cases with false that change it. The
      // wanted state is passed for every box instead of clicking blindly.
      Tick(form, "CheckBox2", c.Deactivated);
      // Only Form560 has CheckBox3 and only the other window is given a group. A case that sets
      // the field of the wrong window would have it silently ignored.
      if (form.objectName() == "Form560")
        Tick(form, "CheckBox3", c.Opening);
      else
        ChooseInLookup(form, "frNumGrupo", c.Group);
      PreviewExpecting(form, c.Printed, c.Absent, c.Message, c.Focus);
    });
  }
}

// Issue 2 holds CABO 4 x 3,00 twice (once alone, once from a kit): both rows are listed and counted.
TEST_F(MovementReports, EqualItemsOfOneDocumentAreAllListedAndCounted) {
  for (const char* action : {"REL5_Movimentacao", "REL5_MovimentacaoGrupo"}) {
    SCOPED_TRACE(action);
    // The action is a plain pointer, so one side is made a std::string to compare the characters
    // and not the addresses.
    WithNote(action, action == std::string("REL5_Movimentacao") ? "Form560" : "Form564", [&](TForm960& form) {
      ASSERT_TRUE(Activated(form));
      // The period can be typed before the material here because the number is typed directly and
      // no search dialog opens, so nothing activates the window again and resets the dates.
      TypePeriod(form, QDate(2024, 3, 10), QDate(2024, 3, 10));
      EnterMaterial(form, "frNumMaterial", "3");
      const TPreviewCapture capture =
          CapturePreview([&form] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
      ASSERT_TRUE(capture.Shown);
      // The text stops before the accented letter of "Saída", so the count does not depend on how
      // the PDF gives that letter back.
      EXPECT_EQ(Count(capture.Text, "10/03/2024 M -4,000 3,00 12,00 Sa"), 2u) << capture.Text;
      // The day leaves 30 - 4 - 4 = 22 and, at 3,00 each, 90 - 12 - 12 = 66. Merging the two equal
      // rows would give 26 and 78. The windows are checked on different lines because the report
      // by group prints no total per item.
      EXPECT_NE(capture.Text.find(action == std::string("REL5_Movimentacao") ? "Total do Item: 22,000"
                                                                             : "Total Geral: 22,000 66,00"),
                std::string::npos)
          << capture.Text;
    });
  }
}

TEST_F(MovementReports, TheWindowsOpenWithTheirCriteriaAndTheOpeningBalanceAsksForTheMaterial) {
  WithNote("REL5_Movimentacao", "Form560", [&](TForm960& form) {
    ASSERT_TRUE(Activated(form));
    EXPECT_EQ(form.windowTitle(), "Movimentação do Material");
    // Lets pending events run first, so that a focus change still in the queue has taken effect
    // before the focused control is read.
    QApplication::processEvents();
    ASSERT_NE(form.focusWidget(), nullptr);
    EXPECT_EQ(form.focusWidget()->objectName(), "frNumMaterial");
    // The proposed period ends today and starts 15 days earlier, so it covers 16 days with both
    // ends counted.
    EXPECT_EQ(form.findChild<platform::TDateEdit*>("frData1")->Date(), QDate::currentDate().addDays(-15));
    EXPECT_EQ(form.findChild<platform::TDateEdit*>("frData2")->Date(), QDate::currentDate());
    EXPECT_FALSE(form.findChild<QCheckBox*>("CheckBox1")->isChecked());
    EXPECT_TRUE(form.findChild<QCheckBox*>("CheckBox2")->isChecked());
    EXPECT_FALSE(form.findChild<QCheckBox*>("CheckBox3")->isChecked());
    EXPECT_TRUE(form.BotaoExcel->isVisible());
    // The caption to check belongs to the group box that directly holds the number field. If the
    // field were moved into another container, the cast would give null and the assertion below
    // would stop here.
    auto* box = qobject_cast<QGroupBox*>(form.findChild<QWidget*>("frNumMaterial")->parentWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), " Número do Material (opcional) ");
    // The caption has to follow the box both ways, so it is ticked and then cleared; the second
    // check catches a caption that stays at "obrigatório".
    Tick(form, "CheckBox3", true);
    EXPECT_EQ(box->title(), " Número do Material (obrigatório) ");
    Tick(form, "CheckBox3", false);
    EXPECT_EQ(box->title(), " Número do Material (opcional) ");
  });
  WithNote("REL5_MovimentacaoGrupo", "Form564", [&](TForm960& form) {
    ASSERT_TRUE(Activated(form));
    EXPECT_EQ(form.windowTitle(), "Mov. do Material por Grupo");
    EXPECT_EQ(form.findChild<QCheckBox*>("CheckBox3"), nullptr);
    // Every live group, the deactivated ones too.
    auto* combo = form.findChild<platform::TDBLookupComboBox*>("frNumGrupo");
    ASSERT_NE(combo, nullptr);
    // The look-up may still be filling after activation, so the count is waited for. Exactly 2
    // stands for ELETRICOS and FERRAGENS, and an extra blank entry would fail as well.
    EXPECT_TRUE(QTest::qWaitFor([combo] { return combo->count() == 2; }, qorvan::test::HangGuardMs()));
  });
}

TEST_F(MovementReports, TheExportsWriteTheirColumnsAndTheOpeningBalanceRow) {
  qorvan::test::TempDir target;
  // Declared outside the windows' functions so that the sheets are checked after each window is
  // done. If an activation fails, its string stays empty and the text checks fail too.
  std::string byMaterial, byGroup;
  WithNote("REL5_Movimentacao", "Form560", [&](TForm960& form) {
    ASSERT_TRUE(Activated(form));
    TypePeriod(form, QDate(2024, 3, 6), kMovementsEnd);
    Tick(form, "CheckBox3", true);
    EnterMaterial(form, "frNumMaterial", "1");
    byMaterial = ExportAndRead(form, target.File("movimento"));
  });
  // The angle brackets make a title match a whole cell text and not part of a longer one. "Saída"
  // is split after \xAD because a hexadecimal escape takes in every hexadecimal digit that
  // follows, and the "d" and "a" of "da" are such digits; joined, the literal would no longer
  // spell the word.
  ExpectTextsInOrder(byMaterial, {">NOMEMATERIAL<",
                                  ">NUMMATERIAL<",
                                  ">UNIDADE<",
                                  ">LOCAL<",
                                  ">ESTQMINIMO<",
                                  ">CODBARRA<",
                                  ">DATA<",
                                  ">QTD<",
                                  ">VALOR<",
                                  ">TOTAL<",
                                  ">OPERACAO<",
                                  ">NUMERO<",
                                  ">NF<",
                                  ">OBS1<",
                                  ">OBS2<",
                                  "Saldo Anterior",
                                  "PARAFUSO",
                                  "Entrada",
                                  "NF300",
                                  "Sa\xC3\xAD"
                                  "da"});
  // 90 is the balance before 06/03, 100 received less 10 issued, stored as a bare number without
  // the three decimals of the page. The -4 below is the issue of 31/03, whose sign is kept in the
  // sheet.
  EXPECT_NE(byMaterial.find("<v>90</v>"), std::string::npos) << byMaterial;
  EXPECT_NE(byMaterial.find("<v>-4</v>"), std::string::npos);
  WithNote("REL5_MovimentacaoGrupo", "Form564", [&](TForm960& form) {
    ASSERT_TRUE(Activated(form));
    TypePeriod(form, kMovementsStart, kMovementsEnd);
    byGroup = ExportAndRead(form, target.File("grupo"));
  });
  ExpectTextsInOrder(byGroup, {">NOMEGRUPO<", ">NOMEMATERIAL<", ">NUMMATERIAL<", ">OBS2<", "ELETRICOS",
                               "CABO", "FERRAGENS", "PARAFUSO"});
  // This window has no option for an opening balance, so the row must not turn up even though the
  // period starts after earlier movements.
  EXPECT_EQ(byGroup.find("Saldo Anterior"), std::string::npos);
}

} // namespace movement_reports_test
} // namespace quendor::testing
