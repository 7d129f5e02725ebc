// The loan reports of a period over the shared folder of movements: live loans by their loan date, every
// item whether out or returned (with its return date), the kit label under kit rows, groups and totals as
// printed, the optional criteria, the kits lent, the not-found messages, and the spreadsheet columns
// written (the report by date with a real return date and five decimals of quantity).

#include "tests/app/reports/period_report_cases.h"

namespace quendor::testing {
namespace loan_period_reports_test {

// The refusal is worded per report: the report by material ends it in "encontradas", while the
// cases of Form640 and Form668 write out "encontrados" in place. Pointing those at this constant
// would make them fail.
const QString kNotFound = "Empréstimos de materiais não encontradas.";

// The reports read the same loans, so their totals check one another. By day the items give 3 + 2
// = 5, 2 + 1 + 1 = 4 and 8 + 8 = 16, in all 25; by group 6 + 19, by employee 5 + 20 and by
// material in the summary 5 + 10 + 9 + 1 come to the same 25. A live loan added to March in the
// shared folder therefore moves the figures of several cases at once.
TEST_F(PeriodReports, LoanReportsListEveryItemOfTheLiveLoansOfThePeriod) {
  auto material = [](const char* number) {
    // The inner function keeps a copy of the pointer, because the parameter is gone by the time
    // the case runs. The characters stay valid only because the callers pass string literals.
    return [number](TForm960& form) { Type(form, "frNumMaterial", number); };
  };
  // A null criteria step leaves the window as it opens, and a row without expected texts expects
  // its message instead of pages. A text ending in "\n" pins the end of a printed line: "PARAFUSO
  // 1 UN 1 2,000\n" holds only if nothing follows the quantity, so it proves that an item still
  // out shows no return date, and "MARIA SOUZA\n" that no kit label stands beside the name.
  const std::vector<TPeriodCase> cases = {
      {"REL6_EmprestPeriodoData",
       "Form640",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Tick(form, "CheckBox1"); },
       {"Empréstimos de Materiais no Período de 01/03/2024 a 31/03/2024",
        "05/03/2024",
        "Nome do Material / Funcionário Número Unid. Emprést Quantidade Devolução",
        "CABO 3 M 1 3,000 20/03/2024",
        "JOAO DA SILVA",
        "Obs.: DEVOLVER LIMPO",
        "PARAFUSO 1 UN 1 2,000\n",
        "JOAO DA SILVA",
        "Total: 5,000",
        "15/03/2024",
        "CABO 3 M 2 2,000\n",
        "MARIA SOUZA Kit 1",
        "PORCA 2 PC 2 1,000\n",
        "MARIA SOUZA\n",
        "TOMADA 4 UN 2 1,000\n",
        "MARIA SOUZA Kit 1",
        "Total: 4,000",
        "31/03/2024",
        "PARAFUSO 1 UN 4 8,000 02/04/2024",
        "MARIA SOUZA Kit 2",
        "PORCA 2 PC 4 8,000 02/04/2024",
        "Total: 16,000",
        "Total Geral: 25,000"},
       // The deleted loan and April's.
       {"PORCA 2 PC 3", "01/04/2024"}},
      {"REL6_EmprestPeriodoData",
       "Form640",
       {2024, 3, 6},
       {2024, 3, 14},
       nullptr,
       {},
       {},
       "Empréstimos de materiais não encontrados."},
      {"REL6_EmprestPeriodoMaterial",
       "Form645",
       kMovementsStart,
       kMovementsEnd,
       material("3"),
       {"Empréstimos de Materiais por Material no Período de 01/03/2024 a 31/03/2024", "CABO", "Número: 3",
        "Data Emprést. Unid. Quantidade Devolução Funcionário",
        "05/03/2024 1 M 3,000 20/03/2024 JOAO DA SILVA", "15/03/2024 2 M 2,000 MARIA SOUZA", "Total: 5,000",
        "Total Geral: 5,000"},
       {"PARAFUSO", "Kit"}},
      {"REL6_EmprestPeriodoMaterial",
       "Form645",
       kMovementsStart,
       kMovementsEnd,
       material("5"),
       {},
       {},
       kNotFound},
      {"REL6_EmprestPeriodoGrupo",
       "Form650",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Empréstimos de Materiais por Grupos no Período de 01/03/2024 a 31/03/2024", "ELETRICOS",
        "CABO No.: 3", "05/03/2024 1 M 3,000 20/03/2024 JOAO DA SILVA", "15/03/2024 2 M 2,000 MARIA SOUZA",
        "Kit 1", "Total do Item: 5,000", "TOMADA No.: 4", "Total do Item: 1,000", "Total do Grupo: 6,000",
        "FERRAGENS", "PARAFUSO No.: 1", "Total do Item: 10,000", "PORCA No.: 2", "Total do Item: 9,000",
        "Total do Grupo: 19,000", "Total Geral: 25,000"}},
      {"REL6_EmprestPeriodoGrupo",
       "Form650",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Choose(form, "frNumGrupo", "ELETRICOS"); },
       {"ELETRICOS", "Total Geral: 6,000"},
       {"FERRAGENS"}},
      {"REL6_EmprestPeriodoFuncionario",
       "Form655",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Empréstimos de Materiais no Período de 01/03/2024 a 31/03/2024", "JOAO DA SILVA",
        "Data/Dev. Nome do Material Número Unid. Emprést Quantidade", "05/03/2024 CABO 3 M 1 3,000",
        "20/03/2024", "05/03/2024 PARAFUSO 1 UN 1 2,000", "Total: 5,000", "MARIA SOUZA",
        "15/03/2024 CABO 3 M 2 2,000", "Kit 1", "31/03/2024 PORCA 2 PC 4 8,000", "02/04/2024 Kit 2",
        "Total: 20,000", "Total Geral: 25,000"}},
      {"REL6_EmprestPeriodoFuncionario",
       "Form655",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Choose(form, "frNumFunc", "JOAO DA SILVA"); },
       {"JOAO DA SILVA", "Total Geral: 5,000"},
       {"MARIA"}},
      {"REL6_ResumoEmprestimos",
       "Form668",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Resumo dos Empréstimos de Materiais no Período de 01/03/2024 a 31/03/2024",
        "Material No. Unid. Saldo Atual Qtd.Emprést.", "CABO 3 M 1.018,000 5,000",
        "PARAFUSO 1 UN 1.104,000 10,000", "PORCA 2 PC 1.038,000 9,000", "TOMADA 4 UN 1.006,000 1,000",
        "Total Geral: 25,000"}},
      {"REL6_ResumoEmprestimos",
       "Form668",
       kMovementsStart,
       kMovementsEnd,
       material("9"),
       {},
       {},
       "Empréstimos de materiais não encontrados."},
      // One line per loan, kit, number of kits and return: kit 1's two rows are one, and so are kit 2's.
      {"REL6_EmprestimoPeriodoKit",
       "Form674",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Empréstimos de Kits de Materiais no Período de 01/03/2024 a 31/03/2024", "15/03/2024",
        "Descrição do Kit / Funcionário No.Kit Quantid. Devolução", "KIT ELETRICO 1 1\n", "MARIA SOUZA",
        "31/03/2024", "KIT FIXACAO 2 2 02/04/2024", "MARIA SOUZA"},
       {"05/03/2024", "Total", "KIT ELETRICO 1 1 \n"}},
      {"REL6_EmprestimoPeriodoKit",
       "Form674",
       {2024, 3, 5},
       {2024, 3, 5},
       nullptr,
       {},
       {},
       "Empréstimos de kits de materiais não encontradas."},
  };
  // The criteria functions hold no reference to a local of this test, so they can be called at
  // whatever moment the window is ready for them.
  RunCases(cases);
}

// The summary shows that a sheet need not have the rows of its page: it prints four materials with
// summed quantities, yet exports seven rows, one per item lent.
TEST_F(PeriodReports, LoanReportsExportOneRowPerItemUnderTheirTitles) {
  struct Case {
    const char* Action;
    const char* Form;
    // A title's place in the list is its column in the sheet. In Form640 "Devolução" is second and
    // "Qtd" ninth, hence the cells B3 and I3 checked below.
    std::vector<std::string> Titles;
    // The three live loans of March hold 2, 3 and 2 items, which makes 7. The report of kits has
    // 2, one for each kit lent.
    int Rows;
  };
  const Case cases[] = {
      {"REL6_EmprestPeriodoData",
       "Form640",
       {"Data", "Devolução", "Funcionario", "NumEmprest", "NomeMaterial", "NumMaterial", "NumKit", "Unidade",
        "Qtd", "Obs1", "Obs2"},
       7},
      {"REL6_EmprestPeriodoMaterial",
       "Form645",
       {"NomeMaterial", "NumMaterial", "NumFabricante", "CodBarrras", "DATA", "NUMEMPREST", "UNIDADE", "QTD",
        "DEVOLUÇÃO", "FUNCIONARIO", "OBS1", "OBS2"},
       7},
      {"REL6_EmprestPeriodoGrupo",
       "Form650",
       {"NOMEGRUPO", "NOMEMATERIAL", "NumMaterial", "NUMKIT", "DATA", "NUMEMPREST", "UNIDADE", "QTD",
        "DEVOLUÇÃO", "FUNCIONARIO", "OBS1", "OBS2"},
       7},
      {"REL6_EmprestPeriodoFuncionario",
       "Form655",
       {"FUNCIONARIO", "NOMEMATERIAL", "NumMaterial", "NUMKIT", "DATA", "NUMEMPREST", "UNIDADE", "QTD",
        "DEVOLUÇÃO", "OBS1", "OBS2"},
       7},
      {"REL6_ResumoEmprestimos",
       "Form668",
       {"NOMEMATERIAL", "NumMaterial", "UNIDADE", "ESTQATUAL", "QTD"},
       7},
      {"REL6_EmprestimoPeriodoKit",
       "Form674",
       {"DATA", "NOMEKIT", "NUMKIT", "QTDKIT", "DEVOLUÇÃO", "FUNCIONARIO", "OBS1", "OBS2"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Form);
    const TExported file = Export(c.Action, c.Form);
    ExpectTextsInOrder(file.Strings, Titles(c.Titles));
    EXPECT_EQ(DataRows(file.Sheet), c.Rows);
    // The conversion makes this a comparison of characters; two plain pointers would be compared
    // by address.
    if (std::string(c.Form) == "Form640") {
      // The first row, CABO lent on 05/03 and back on 20/03/2024: the return is the serial day 45371 in a
      // date format, the quantity a number in a format of five decimals; the loan date stays text.
      EXPECT_NE(file.Sheet.find("<c r=\"A3\" t=\"s\""), std::string::npos) << file.Sheet;
      // The style attribute directly after the reference means that the cell carries no t="s", the
      // mark of a text. A return date written as text would fail here even if it looked the same.
      EXPECT_NE(file.Sheet.find("<c r=\"B3\" s=\""), std::string::npos) << file.Sheet;
      // Serial day 45292 is 01/01/2024, and 20/03 comes 79 days later: 45371. The value is sought
      // in the whole sheet, so it is the check on B3 above that ties the date format to the cell.
      EXPECT_NE(file.Sheet.find("<v>45371</v>"), std::string::npos) << file.Sheet;
      EXPECT_NE(file.Sheet.find("<c r=\"I3\" s=\""), std::string::npos) << file.Sheet;
      // Row 4 is PARAFUSO of the same loan, not returned. The cell has to be left out altogether:
      // one written empty, with only a style, would also be found and fail.
      EXPECT_EQ(file.Sheet.find("<c r=\"B4\""), std::string::npos) << "an item still out has no return";
    }
  }
}

} // namespace loan_period_reports_test
} // namespace quendor::testing
