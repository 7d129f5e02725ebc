// The receipt reports of a period over the shared folder of movements: which receipts each lists (live
// receipts by their receipt date only: no order, deleted, undone or out-of-period document), their
// groups, totals and grand totals as printed, the optional criteria, the not-found message, and the
// spreadsheet columns written.

#include "tests/app/reports/period_report_cases.h"

namespace quendor::testing {
namespace receipt_period_reports_test {

const QString kNotFound = "Entradas de materiais não encontradas.";

TEST_F(PeriodReports, ReceiptReportsListTheLiveReceiptsOfThePeriodWithTheirTotals) {
  auto material = [](const char* number) {
    return [number](TForm960& form) { Type(form, "frNumMaterial", number); };
  };
  const std::vector<TPeriodCase> cases = {
      {"REL3_EntradasPeriodoData",
       "Form300",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Tick(form, "CheckBox1"); },
       {"Entradas de Materiais no Período de 01/03/2024 a 31/03/2024",
        "01/03/2024",
        "Nome do Material No. Unid. No./Nota Quantidade Unitário Total",
        "PARAFUSO 1 UN 1 100,000 2,00 200,00",
        "NF100",
        "PORCA 2 PC 1 50,000 0,50 25,00",
        "Obs.: ENTREGA PARCIAL",
        "CONFERIDO",
        "Total: 150,000 225,00",
        "10/03/2024",
        "CABO 3 M 2 30,000 3,00 90,00",
        "TOMADA 4 UN 2 10,000 4,00 40,00",
        "Total: 40,000 130,00",
        "15/03/2024",
        "PARAFUSO 1 UN 3 20,000 2,50 50,00",
        "NF300",
        "Total: 20,000 50,00",
        "31/03/2024",
        "FITA 5 RL 6 5,000 1,00 5,00",
        "Total: 5,000 5,00",
        "Total Geral: 215,000 410,00"},
       // Orders, the deleted receipt, the undone conversion and receipts outside the period.
       {"99,000", "7,000", "TOMADA 4 UN 7", "29/02/2024", "01/04/2024", "NF500"}},
      // Observations only when asked; both ends of the period are in it.
      {"REL3_EntradasPeriodoData",
       "Form300",
       {2024, 3, 10},
       {2024, 3, 15},
       nullptr,
       {"10/03/2024", "CABO", "15/03/2024", "PARAFUSO 1 UN 3 20,000", "Total Geral: 60,000 180,00"},
       {"Obs.:", "01/03/2024"}},
      // The converted order counts by its receipt date, never by its order date.
      {"REL3_EntradasPeriodoData", "Form300", {2024, 2, 1}, {2024, 2, 10}, nullptr, {}, {}, kNotFound},
      {"REL3_EntradasPeriodoMaterial",
       "Form305",
       kMovementsStart,
       kMovementsEnd,
       material("1"),
       {"Entradas de Materiais por Material no Período de 01/03/2024 a 31/03/2024", "PARAFUSO",
        "Número: 1 No. Fabricante: PF-10 Cód. Barras: 7891000000011",
        "Fornecedor Data Unid. Quantidade Unitário Total", "ABC PARAFUSOS 01/03/2024 UN 100,000 2,00 200,00",
        "ABC PARAFUSOS 15/03/2024 UN 20,000 2,50 50,00", "Total: 120,000 250,00",
        "Total Geral: 120,000 250,00"},
       {"PORCA", "CABO"}},
      {"REL3_EntradasPeriodoMaterial",
       "Form305",
       kMovementsStart,
       kMovementsEnd,
       material("0"),
       {"CABO", "ZETA COMERCIO 10/03/2024 M 30,000 3,00 90,00", "FITA", "PARAFUSO", "PORCA", "TOMADA",
        "Total Geral: 215,000 410,00"}},
      {"REL3_EntradasPeriodoMaterial",
       "Form305",
       {2024, 1, 1},
       {2024, 1, 31},
       material("4"),
       {},
       {},
       kNotFound},
      {"REL3_EntradasGrupo",
       "Form310",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Entradas de Materiais por Grupo no Período de 01/03/2024 a 31/03/2024",
        "ELETRICOS",
        "CABO",
        "Data No. /No.Nota Unid. Quantidade Unitário Total",
        "10/03/2024 2 M 30,000 3,00 90,00",
        "NF200",
        "Total do Item: 30,000 90,00",
        "FITA",
        "31/03/2024 6 RL 5,000 1,00 5,00",
        "TOMADA",
        "Total do Item: 10,000 40,00",
        "Total do Grupo: 45,000 135,00",
        "FERRAGENS",
        "PARAFUSO",
        "01/03/2024 1 UN 100,000 2,00 200,00",
        "15/03/2024 3 UN 20,000 2,50 50,00",
        "Total do Item: 120,000 250,00",
        "PORCA",
        "Total do Grupo: 170,000 275,00",
        "Total Geral: 215,000 410,00"}},
      {"REL3_EntradasGrupo",
       "Form310",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Choose(form, "frNumGrupo", "ELETRICOS"); },
       {"ELETRICOS", "Total do Grupo: 45,000 135,00", "Total Geral: 45,000 135,00"},
       {"FERRAGENS", "PARAFUSO"}},
      {"REL3_EntradasGrupo",
       "Form310",
       {2024, 3, 2},
       {2024, 3, 9},
       [](TForm960& form) { Choose(form, "frNumGrupo", "FERRAGENS"); },
       {},
       {},
       kNotFound},
      {"REL3_RelacaoEntradas",
       "Form312",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Relação das Entradas no Período de 01/03/2024 a 31/03/2024", "1 ABC PARAFUSOS",
        "Material Data Unid. Quantidade Unitário Total", "PARAFUSO 01/03/2024 UN 100,000 2,00 200,00", "1",
        "PORCA 01/03/2024 PC 50,000 0,50 25,00", "Total da Nota: 150,000 225,00", "2 ZETA COMERCIO",
        "Total da Nota: 40,000 130,00", "3 ABC PARAFUSOS", "Total da Nota: 20,000 50,00", "6 ZETA COMERCIO",
        "FITA 31/03/2024 RL 5,000 1,00 5,00", "Total Geral: 215,000 410,00"},
       // The manufacturer's number only with the observations.
       {"PF-10", "PC-20", "Obs.:"}},
      {"REL3_RelacaoEntradas",
       "Form312",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Tick(form, "CheckBox1"); },
       {"PARAFUSO 01/03/2024", "1 PF-10", "PORCA 01/03/2024", "2 PC-20", "Obs.: ENTREGA PARCIAL"}},
      {"REL3_EntradasFornecedor",
       "Form320",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Entradas de Materiais por Fornecedor no Período de 01/03/2024 a 31/03/2024", "ABC PARAFUSOS",
        "PARAFUSO", "Data No./No.Nota Unid.", "Total do Item: 120,000 250,00", "PORCA",
        "Total do Item: 50,000 25,00", "Total do Fornecedor: 170,000 275,00", "ZETA COMERCIO", "CABO", "FITA",
        "TOMADA", "Total do Fornecedor: 45,000 135,00", "Total Geral: 215,000 410,00"}},
      {"REL3_EntradasFornecedor",
       "Form320",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Choose(form, "frNumFornec", "ZETA COMERCIO"); },
       {"ZETA COMERCIO", "Total Geral: 45,000 135,00"},
       {"ABC PARAFUSOS"}},
      // Only receipts with a note number; a number typed in lower case with blanks around finds its one.
      {"REL3_EntradasDocumentoEntrada",
       "Form325",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Entradas de Materiais por Doc. de Entrada no Período de 01/03/2024 a 31/03/2024",
        "NF100 ABC PARAFUSOS", "Total da Nota: 150,000 225,00", "NF200 ZETA COMERCIO",
        "Total da Nota: 40,000 130,00", "NF300 ABC PARAFUSOS", "Total Geral: 210,000 405,00"},
       {"FITA"}},
      {"REL3_EntradasDocumentoEntrada",
       "Form325",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Type(form, "frNF", " nf200 "); },
       {"NF200 ZETA COMERCIO", "CABO", "TOMADA", "Total Geral: 40,000 130,00"},
       {"NF100"}},
      {"REL3_EntradasDocumentoEntrada",
       "Form325",
       kMovementsStart,
       kMovementsEnd,
       [](TForm960& form) { Type(form, "frNF", "NF500"); },
       {},
       {},
       kNotFound},
      // One line per material with its current stock.
      {"REL3_ResumoEntradas",
       "Form330",
       kMovementsStart,
       kMovementsEnd,
       nullptr,
       {"Resumo das Entradas de Materiais no Período de 01/03/2024 a 31/03/2024",
        "Material No. Unid. Saldo Atual Qtd.Comprada Total", "CABO 3 M 1.018,000 30,000 90,00",
        "FITA 5 RL 1.005,000 5,000 5,00", "PARAFUSO 1 UN 1.104,000 120,000 250,00",
        "PORCA 2 PC 1.038,000 50,000 25,00", "TOMADA 4 UN 1.006,000 10,000 40,00",
        "Total Geral: 215,000 410,00"}},
      {"REL3_ResumoEntradas",
       "Form330",
       kMovementsStart,
       kMovementsEnd,
       material("2"),
       {"PORCA 2 PC 1.038,000 50,000 25,00", "Total Geral: 50,000 25,00"},
       {"CABO"}},
  };
  RunCases(cases);
}

TEST_F(PeriodReports, ReceiptReportsExportOneRowPerItemUnderTheirTitles) {
  struct Case {
    const char* Action;
    const char* Form;
    std::vector<std::string> Titles;
  };
  const std::vector<std::string> byMaterial = {
      "DATA",    "NUMENTRADA", "NUMNOTA", "NOMEMATERIAL", "NUMMATERIAL", "NUMORIGINAL", "CODBARRA",
      "UNIDADE", "QTD",        "VALOR",   "TOTAL",        "OBS1",        "OBS2"};
  auto with = [&](std::string first) {
    std::vector<std::string> titles = byMaterial;
    titles.insert(titles.begin(), std::move(first));
    return titles;
  };
  const Case cases[] = {
      {"REL3_EntradasPeriodoData",
       "Form300",
       {"DATA", "NUMENTRADA", "NUMNOTA", "NOMEMATERIAL", "NUMMATERIAL", "UNIDADE", "QTD", "VALOR", "TOTAL",
        "OBS1", "OBS2"}},
      {"REL3_EntradasPeriodoMaterial", "Form305", byMaterial},
      {"REL3_EntradasGrupo", "Form310", with("NOMEGRUPO")},
      {"REL3_RelacaoEntradas", "Form312", with("FORNECEDOR")},
      {"REL3_EntradasFornecedor", "Form320", with("T08_FORNECEDOR")},
      {"REL3_EntradasDocumentoEntrada",
       "Form325",
       {"NUMNOTA", "NUMENTRADA", "FORNECEDOR", "DATA", "NOMEMATERIAL", "NUMMATERIAL", "NUMORIGINAL",
        "CODBARRA", "UNIDADE", "QTD", "VALOR", "TOTAL", "OBS1", "OBS2"}},
      {"REL3_ResumoEntradas",
       "Form330",
       {"NOMEMATERIAL", "NUMMATERIAL", "UNIDADE", "ESTQATUAL", "QTD", "VALOR", "TOTAL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Form);
    const TExported file = Export(c.Action, c.Form);
    ExpectTextsInOrder(file.Strings, Titles(c.Titles));
    // One row per receipt item of the period, also in the summary: six items, five with a note number.
    EXPECT_EQ(DataRows(file.Sheet), std::string(c.Form) == "Form325" ? 5 : 6);
  }
}

} // namespace receipt_period_reports_test
} // namespace quendor::testing
