// The issue reports of a period over the shared folder of movements: which issues each lists (live issues
// by their issue date; requisitions never, but an undone conversion in the reports that do not ask for an
// issue), groups, totals and grand totals as printed, the optional criteria, the summaries of the report
// by cost centre, the kits issued, the not-found messages, the period kept or set again after a preview,
// and the spreadsheet columns written.

#include "app/registers/Prog126.h"
#include "tests/app/reports/period_report_cases.h"

namespace quendor::testing {
namespace issue_period_reports_test {

// Expected when a period holds no listed issue or the material chosen has none in it. The kit
// report words its own message, so its case spells that text out.
const QString kNotFound = "Saídas de materiais não encontradas.";

// The expected totals check one another. Issues 1, 2, 3 and 6 give 15 + 10 + 3 + 11 = 39,000 units
// and 22,50 + 32,00 + 1,50 + 20,00 = 76,00, and the reports by group and by cost centre must reach
// the same grand total by other groupings. The reports by employee and of the summary add issue 4,
// one TOMADA at 4,00, and so end at 40,000 and 80,00. A change to the shared movements therefore
// has to be carried through the whole table.
TEST_F(PeriodReports, IssueReportsListTheLiveIssuesOfThePeriodWithTheirTotals) {
  // Makes the step that types a material number into a report's form before its preview. The
  // pointer is captured by value and is given string literals here, so it stays valid until the
  // case is run.
  auto material = [](const char* number) {
    return [number](TForm960& form) { Type(form, "frNumMaterial", number); };
  };
  // A case gives the menu action, the form, the two ends of the period, an optional step that
  // fills in criteria, the texts printed in order, the texts that must be absent and the message
  // expected instead of a preview. A case with a message leaves both text lists empty. A text
  // listed twice stands for two printed lines: issue 2 has CABO twice at 4,000, and the two lines
  // must not be merged into one of 8,000.
  const std::vector<TPeriodCase> cases = {
      {"REL4_SaidaPeriodoData",
       "Form340",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Tick(form, "CheckBox1"); },
       {"Saída de Materiais no Período de 01/03/2024 a 31/03/2024",
        "02/03/2024",
        "Nome do Material Unid. No./Nota Quantidade Unitário Total",
        "PARAFUSO UN 1 10,000 2,00 20,00",
        "1 S100",
        "Obs.: PARA A OBRA",
        "PORCA PC 1 5,000 0,50 2,50",
        "Total: 15,000 22,50",
        "10/03/2024",
        "CABO M 2 4,000 3,00 12,00",
        "CABO M 2 4,000 3,00 12,00",
        "TOMADA UN 2 2,000 4,00 8,00",
        "Total: 10,000 32,00",
        "12/03/2024",
        "PORCA PC 3 3,000 0,50 1,50",
        "S300",
        "Total: 3,000 1,50",
        "31/03/2024",
        "CABO M 6 2,000 3,00 6,00",
        "PARAFUSO UN 6 4,000 2,00 8,00",
        "PORCA PC 6 4,000 0,50 2,00",
        "TOMADA UN 6 1,000 4,00 4,00",
        "Total: 11,000 20,00",
        "Total Geral: 39,000 76,00"},
       // Requisitions, the undone conversion, the deleted issue and April's.
       {"S400", "14/03/2024", "20/03/2024", "05/03/2024", "01/04/2024", "9,000 0,50"}},
      {"REL4_SaidaPeriodoData", "Form340", {2024, 3, 3}, {2024, 3, 9}, nullptr, {}, {}, kNotFound},
      {"REL4_SaidaPeriodoMaterial",
       "Form345",
       kMovementsStart,
       kMovementsEnd,
       material("3"),
       {"Saídas de Materiais por Material no Período de 01/03/2024 a 31/03/2024", "CABO", "Número: 3",
        "Data No.Saída No.Nota Unid. Quantidade Unitário Total", "10/03/2024 2 M 4,000 3,00 12,00",
        "10/03/2024 2 M 4,000 3,00 12,00", "31/03/2024 6 M 2,000 3,00 6,00", "Total: 10,000 30,00",
        "Total Geral: 10,000 30,00"},
       {"PARAFUSO"}},
      {"REL4_SaidaPeriodoMaterial",
       "Form345",
       kMovementsStart,
       kMovementsEnd,
       material("5"),
       {},
       {},
       kNotFound},
      {"REL4_SaidasGrupo",
       "Form350",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Saídas de Materiais por Grupos no Período de 01/03/2024 a 31/03/2024", "ELETRICOS", "CABO No.: 3",
        "Data No.Saída No.Nota Unid. Quantidade Unitário Total", "Total do Item: 10,000 30,00",
        "TOMADA No.: 4", "Total do Item: 3,000 12,00", "Total do Grupo: 13,000 42,00", "FERRAGENS",
        "PARAFUSO No.: 1", "02/03/2024 1 S100 UN 10,000 2,00 20,00", "Total do Item: 14,000 28,00",
        "PORCA No.: 2", "Total do Item: 12,000 6,00", "Total do Grupo: 26,000 34,00",
        "Total Geral: 39,000 76,00"}},
      {"REL4_SaidasGrupo",
       "Form350",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Choose(form, "frNumGrupo", "FERRAGENS"); },
       {"FERRAGENS", "Total Geral: 26,000 34,00"},
       {"ELETRICOS"}},
      {"REL4_SaidaCC",
       "Form355",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Saídas de Materiais por Centro de Custo no Período de 01/03/2024 a 31/03/2024", "CC: MANUTENCAO",
        "CABO No.: 3", "Data No.Saída No. Nota Unid. Quantidade Unitário Total",
        "10/03/2024 2 M 4,000 3,00 12,00", "Total do Item: 8,000 24,00", "TOMADA",
        "Total do Centro de Custo: 10,000 32,00", "CC: OBRAS", "Total do Centro de Custo: 29,000 44,00",
        "Total Geral: 39,000 76,00"}},
      // A group chosen: named on the page, and only its materials.
      {"REL4_SaidaCC",
       "Form355",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Choose(form, "frNumGrupo", "ELETRICOS"); },
       {"01/03/2024 a 31/03/2024", "ELETRICOS", "CC: MANUTENCAO", "Total do Centro de Custo: 10,000 32,00",
        "CC: OBRAS", "Total do Centro de Custo: 3,000 10,00", "Total Geral: 13,000 42,00"},
       {"PARAFUSO", "FERRAGENS"}},
      // Summed by material: the material's sums under the summary heading, no items.
      {"REL4_SaidaCC",
       "Form355",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) {
         // With the cost centre fixed, the grand total equals that centre's own: CABO 8,000 and
         // 24,00 plus TOMADA 2,000 and 8,00 make 10,000 and 32,00.
         Choose(form, "frNumCC", "MANUTENCAO");
         // This box alone drops the dated item lines but keeps a heading and sums for each
         // material.
         Tick(form, "CheckBox3");
       },
       {"CC: MANUTENCAO", "CABO No.: 3", "Quantidade Total", "8,000 24,00", "TOMADA No.: 4",
        "Quantidade Total", "2,000 8,00", "Total do Centro de Custo: 10,000 32,00",
        "Total Geral: 10,000 32,00"},
       {"10/03/2024", "Total do Item:", "CC: OBRAS"}},
      // Summed by cost centre: one line of sums each.
      {"REL4_SaidaCC",
       "Form355",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) {
         // Both boxes are ticked here, and the material headings go as well, which is why CABO is
         // among the absent texts. The totals stay those of the detailed report, 10,000 and
         // 29,000, so summing must change the layout and not the selection.
         Tick(form, "CheckBox3");
         Tick(form, "CheckBox4");
       },
       {"CC: MANUTENCAO", "Quantidade Total", "Total do Centro de Custo: 10,000 32,00", "CC: OBRAS",
        "Quantidade Total", "Total do Centro de Custo: 29,000 44,00", "Total Geral: 39,000 76,00"},
       {"CABO", "Total do Item:", "10/03/2024"}},
      // No condition on the kind: the undone conversion keeps its issue date and counts.
      {"REL4_SaidaFuncionario",
       "Form360",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Saídas de Materiais por Funcionários no Período de 01/03/2024 a 31/03/2024", "JOAO DA SILVA",
        "TOMADA No.: 4", "14/03/2024 4 S400 UN 1,000 4,00 4,00", "Total do Funcionário: 19,000 28,00",
        "MARIA SOUZA", "Total do Funcionário: 21,000 52,00", "Total Geral: 40,000 80,00"}},
      {"REL4_SaidaFuncionario",
       "Form360",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Choose(form, "frNumFunc", "MARIA SOUZA"); },
       {"MARIA SOUZA", "Total Geral: 21,000 52,00"},
       {"JOAO"}},
      {"REL4_SaidaDocumentoSaida",
       "Form365",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Saídas de Materiais por Doc. de Saída no Período de 01/03/2024 a 31/03/2024",
        "Nota de Saída: S100 No. Saída ...: 1", "Material Data Unid. Quantidade Unitário Total",
        "PARAFUSO 02/03/2024 UN 10,000 2,00 20,00", "1 PF-10", "Total da Nota: 15,000 22,50",
        "Nota de Saída: S300 No. Saída ...: 3", "Total da Nota: 3,000 1,50",
        "Nota de Saída: S400 No. Saída ...: 4", "Total da Nota: 1,000 4,00", "Total Geral: 19,000 28,00"},
       {"CABO"}},
      {"REL4_SaidaDocumentoSaida",
       "Form365",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Type(form, "frNF", " s300 "); },
       {"Nota de Saída: S300", "Total Geral: 3,000 1,50"},
       {"S100"}},
      {"REL4_ResumoSaidas",
       "Form368",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Resumo das Saídas de Materiais no Período de 01/03/2024 a 31/03/2024",
        "Material No. Unid. Saldo Atual Qtd. Saídas Total", "CABO 3 M 1.018,000 10,000 30,00",
        "PARAFUSO 1 UN 1.104,000 14,000 28,00", "PORCA 2 PC 1.038,000 12,000 6,00",
        "TOMADA 4 UN 1.006,000 4,000 16,00", "Total Geral: 40,000 80,00"}},
      {"REL4_ResumoSaidas", "Form368", kMovementsStart, kMovementsEnd, material("5"), {}, {}, kNotFound},
      // One line per issue and kit: the kit issued twice over in issue 2 is one line; issue 1 has none.
      {"REL4_SaidaPeriodoKit",
       "Form374",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Saída de Kits de Materiais no Período de 01/03/2024 a 31/03/2024", "10/03/2024",
        "Descrição do Kit / C.Custo / Funcionário No.Kit No.Saída No.Nota Quantid.", "KIT ELETRICO 1 2 2",
        "MANUTENCAO", "MARIA SOUZA", "31/03/2024", "KIT ELETRICO 1 6 1", "OBRAS", "MARIA SOUZA",
        "KIT FIXACAO 2 6 1", "OBRAS", "MARIA SOUZA"},
       {"02/03/2024", "Total"}},
      {"REL4_SaidaPeriodoKit",
       "Form374",
       {2024, 3, 1},
       {2024, 3, 9},
       nullptr,
       {},
       {},
       "Saídas de kits de materiais não encontradas."},
  };
  RunCases(cases);
}

// The row counts follow from the items of the listed issues: 2 in issue 1, 3 in issue 2, 1 in
// issue 3 and 4 in issue 6 make 10. Reports that also take in issue 4 have 11. The report by issue
// note has 4, from issues 1, 3 and 4, since issues 2 and 6 carry no note number.
TEST_F(PeriodReports, IssueReportsExportOneRowPerItemUnderTheirTitles) {
  // The order matters as much as the names, because the titles are looked for in sequence. Three
  // other reports reuse this list with their grouping column put in front.
  const std::vector<std::string> byDate = {"DATA",        "NUMSAIDA", "NUMNOTA", "NOMEMATERIAL",
                                           "NUMMATERIAL", "UNIDADE",  "QTD",     "VALOR",
                                           "TOTAL",       "OBS1",     "OBS2"};
  // Works on a copy, so the shared list stays as it is for the next case that uses it.
  auto with = [&](std::string first) {
    std::vector<std::string> titles = byDate;
    titles.insert(titles.begin(), std::move(first));
    return titles;
  };
  struct Case {
    const char* Action;
    const char* Form;
    std::vector<std::string> Titles;
    // Counts items and not printed lines: the summary prints 4 lines, one per material, but writes
    // 11 rows. The kit report has 3, one for the kit of issue 2 and two for the kits of issue 6.
    int Rows;
  };
  const Case cases[] = {
      {"REL4_SaidaPeriodoData", "Form340", byDate, 10},
      {"REL4_SaidaPeriodoMaterial",
       "Form345",
       {"DATA", "NUMSAIDA", "NUMNOTA", "NOMEMATERIAL", "NUMMATERIAL", "UNIDADE", "NUMORIGINAL", "CODBARRA",
        "QTD", "VALOR", "TOTAL", "OBS1", "OBS2"},
       10},
      {"REL4_SaidasGrupo", "Form350", with("NOMEGRUPO"), 10},
      {"REL4_SaidaCC", "Form355", with("CENTROCUSTO"), 10},
      {"REL4_SaidaFuncionario", "Form360", with("T16_FUNCIONARIO"), 11},
      {"REL4_SaidaDocumentoSaida",
       "Form365",
       {"DATA", "NUMSAIDA", "NUMNOTA", "NOMEMATERIAL", "NUMMATERIAL", "NUMORIGINAL", "UNIDADE", "QTD",
        "VALOR", "TOTAL", "OBS1", "OBS2"},
       4},
      {"REL4_ResumoSaidas",
       "Form368",
       {"NOMEMATERIAL", "NUMMATERIAL", "UNIDADE", "ESTQATUAL", "QTD", "VALOR", "TOTAL"},
       11},
      {"REL4_SaidaPeriodoKit",
       "Form374",
       {"DATA", "NOMEKIT", "NUMKIT", "NUMSAIDA", "NUMNOTA", "CENTROCUSTO", "FUNCIONARIO", "OBS1", "OBS2"},
       3},
  };
  for (const Case& c : cases) {
    // The loop runs through several forms with the same checks, so the form's name is needed to
    // tell which one failed.
    SCOPED_TRACE(c.Form);
    const TExported file = Export(c.Action, c.Form);
    ExpectTextsInOrder(file.Strings, Titles(c.Titles));
    EXPECT_EQ(DataRows(file.Sheet), c.Rows);
  }
}

// The report by date keeps the dates typed after its preview; the others set their default period again,
// also after the material search, which puts the number chosen into the edit.
TEST_F(PeriodReports, ThePeriodByDateStaysAfterAPreviewWhileTheOthersComeBackToTheirDefaults) {
  // First the report that keeps its dates: the default is read, other dates are typed, and both
  // must still be there once the preview is over.
  WithNote("REL4_SaidaPeriodoData", "Form340", [&](TForm960& form) {
    // The default dates and the first focus are checked after the window has become active, not
    // while it is still opening.
    WaitActivated(form);
    EXPECT_EQ(form.findChild<platform::TDateEdit*>("frData1")->Date(), QDate::currentDate().addDays(-15));
    // Dates far from the default, so that a period set again would show in the checks below.
    SetPeriod(form, {2024, 3, 2}, {2024, 3, 10});
    // A failed assertion here leaves just this lambda, so the second report below is still tested.
    ASSERT_TRUE(CapturePreview([&form] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); }).Shown);
    // Lets events left over from the preview run before the dates are read. Without this a late
    // reset of the period could go unnoticed.
    QApplication::processEvents();
    EXPECT_EQ(form.findChild<platform::TDateEdit*>("frData1")->Date(), QDate(2024, 3, 2));
    EXPECT_EQ(form.findChild<platform::TDateEdit*>("frData2")->Date(), QDate(2024, 3, 10));
  });
  WithNote("REL4_SaidaPeriodoMaterial", "Form345", [&](TForm960& form) {
    WaitActivated(form);
    EXPECT_EQ(form.focusWidget()->objectName(), "frNumMaterial");
    // This period is there to be lost: the search below must replace it with the default one.
    SetPeriod(form, kMovementsStart, kMovementsEnd);
    auto* edit = form.findChild<QLineEdit*>("frNumMaterial");
    // The handler has to be in place before F4 is pressed, because it is what drives and closes
    // the modal search.
    WhenModalOpens([](QWidget* modal) {
      auto* search = qobject_cast<TForm126*>(modal);
      ASSERT_NE(search, nullptr);
      TypeText(search->frNome, "TOMADA");
      QTest::mouseClick(search->BotaoFiltrar, Qt::LeftButton);
      // Escape closes the search, and the material found still goes back to the edit: filtering by
      // TOMADA must leave its number, 4, there.
      QTest::keyClick(search, Qt::Key_Escape);
    });
    // F4 belongs to the edit that has the focus, so the focus is set explicitly before the key is
    // sent.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F4);
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), "4");
    // The March period set above is gone: coming back from the search puts the start at 15 days
    // before today again.
    EXPECT_EQ(form.findChild<platform::TDateEdit*>("frData1")->Date(), QDate::currentDate().addDays(-15));
    QWidget* start = form.findChild<QWidget*>("frData1");
    // A date edit may pass the focus to an inner editor, so a focused child counts as well as the
    // date edit itself.
    EXPECT_TRUE(form.focusWidget() == start || start->isAncestorOf(form.focusWidget()));
    // The search has reset the dates, so the period is set a second time; with the default one the
    // March movements would fall outside the preview.
    SetPeriod(form, kMovementsStart, kMovementsEnd);
    const TPreviewCapture capture =
        CapturePreview([&form] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
    // TOMADA left 2,000 in issue 2 and 1,000 in issue 6, which at 4,00 makes 3,000 and 12,00. The
    // unit of issue 4 is not counted, as this report leaves out the undone conversion.
    ExpectTextsInOrder(capture.Text, {"TOMADA", "Número: 4", "Total Geral: 3,000 12,00"});
    QApplication::processEvents();
    // The second reset, this time caused by the preview and not by the search.
    EXPECT_EQ(form.findChild<platform::TDateEdit*>("frData1")->Date(), QDate::currentDate().addDays(-15));
  });
}

} // namespace issue_period_reports_test
} // namespace quendor::testing
