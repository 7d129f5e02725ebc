/*
 * Builds the report of a period's entries, open loans and exits per material, in a plain form and
 * in one divided by material group. MovementParts holds the pieces of three selects,
 * MovementStatement joins them into one UNION ALL, and MovementReport lays out the resulting rows.
 * The layout and the export read the q names given in the selects, so the three must keep the same
 * columns in the same order. Quantities get their sign in the SQL, plus for entries and minus for
 * loans and exits, which makes a plain sum the net movement.
 */
#include "app/reports/movement_reports.h"

namespace quendor {

namespace {

using platform::TTextAlignment;

// One part of the statement: its select list up to qObs2, the group's columns where asked, its kind of
// movement, its tables and its joins up to the period.
struct TMovementPart {
  std::string Select;
  // The total with its sign: negative for an exit, zero for a loan. It is selected only in the
  // report by group, whose value totals need it.
  std::string TotalReal;
  std::string Operation;
  std::string Tables;
  // Ends in "and", because the group's join or the period is appended straight after it.
  std::string Joins;
  std::string Period;
};

std::vector<TMovementPart> MovementParts(TMovementReportKind kind) {
  const bool byGroup = kind == TMovementReportKind::ByGroup;
  const std::string material =
      "Select T04_NomeMaterial, T04_CodBarra, T04_Local, T04_EstqMinimo, T04_Unidade , T04_NumMaterial , ";
  // The parts are entries, loans and exits. A loan counts only while its return date is null, so a
  // returned item leaves no row. Loans have no price or note, and 0.00 and ' ' hold those places
  // so that the columns of the union line up. An entry of 10, an exit of 4 and an open loan of 1
  // sum to 10 - 4 - 1 = 5.
  return {
      {material + "T18_Valor as qValor , T17_Data as qData, T17_NF as qNF , T17_NumEntrada as qNumLcto, "
                  "T18_Qtd as qQuantidade , T18_Total as qTotal, T17_Obs1 as qObs1, T17_Obs2 as qObs2",
       "T18_Total as qTotalReal", byGroup ? "'Entrada'" : "'Entrada       '", "T17_ENT1, T18_ENT2, T04_MATE",
       "T17_Exclusao is Null and T17_Entrada = True and T17_NumEntrada = T18_NumEntrada and T18_NumMaterial "
       "= T04_NumMaterial and",
       "T17_Data >= :P0 and T17_Data <= :P1"},
      {material + "0.00 as qValor , T21_Data as qData, ' ' as qNF , T21_NumEmprest as qNumLcto, (T22_Qtd * "
                  "-1) as qQuantidade , 0.00 as qTotal, T21_Obs1 as qObs1, T21_Obs2 as qObs2",
       "0.00 as qTotalReal", "'Emprést.      '", "T21_EMP1, T22_EMP2, T04_MATE",
       "T21_Exclusao is Null and T22_Devolucao is Null and T21_NumEmprest = T22_NumEmprest and "
       "T22_NumMaterial = T04_NumMaterial and",
       "T21_Data >= :P0 and T21_Data <= :P1"},
      {material + "T20_Valor as qValor , T19_Data as qData, T19_NF as qNF , T19_NumSaida as qNumLcto, "
                  "(T20_Qtd * -1) as qQuantidade, T20_Total as qTotal, T19_Obs1 as qObs1, T19_Obs2 as qObs2",
       "(T20_Total * -1) as qTotalReal", "'Saída         '", "T19_SAI1, T20_SAI2, T04_MATE",
       "T19_Exclusao is Null and T19_Saida = True and T19_NumSaida = T20_NumSaida and T20_NumMaterial = "
       "T04_NumMaterial and",
       "T19_Data >= :P0 and T19_Data <= :P1"},
  };
}

std::vector<TSqlLine> MovementStatement(TMovementReportKind kind) {
  const bool byGroup = kind == TMovementReportKind::ByGroup;
  std::vector<TSqlLine> lines;
  bool first = true;
  // A Where reaches only its own select of the union, so the period, the material, the group and
  // the deactivated filter are repeated for each part. A condition added to one part alone would
  // filter one kind of movement and let the others through.
  for (const TMovementPart& part : MovementParts(kind)) {
    if (!first)
      lines.push_back(Line("UNION ALL"));
    first = false;
    std::string text = part.Select;
    // These columns go after qObs2, so the positions of the earlier ones, and with them the date's
    // position in the Order By, are the same in both reports.
    if (byGroup)
      text += ", " + part.TotalReal + ", T06_NomeGrupo";
    text += " , " + part.Operation + " as qOperacao From " + part.Tables;
    if (byGroup)
      text += ", T06_GRUP";
    text += " Where " + part.Joins;
    if (byGroup)
      text += " T04_NumGrupo = T06_NumGrupo and";
    text += " " + part.Period;
    lines.push_back(Line(text).Bind("P0", "frData1").Bind("P1", "frData2"));
    lines.push_back(
        LineIf("frNumMaterial", "and T04_NumMaterial = :pNumMaterial").Bind("pNumMaterial", "frNumMaterial"));
    if (byGroup)
      lines.push_back(LineIf("frNumGrupo", "and T04_NumGrupo = :pNumGrupo").Bind("pNumGrupo", "frNumGrupo"));
    lines.push_back(LineUnless("CheckBox2", "and T04_Desativado = False"));
  }
  // The 8 is the position of qData: six material columns, then qValor, then the date. A column
  // inserted before the date in the parts would change what this sorts by.
  lines.push_back(Line(byGroup ? "Order By T06_NomeGrupo, T04_NomeMaterial, T04_NumMaterial, 8"
                               : "Order By T04_NomeMaterial, T04_NumMaterial, 8"));
  return lines;
}

const TColumns& MaterialColumns() {
  // Built on the first call and kept from then on, so the references that callers hold stay valid.
  static const TColumns columns({{"Nome do Material", 40},
                                 {"No.Item", 7, TTextAlignment::Right},
                                 {"Cód.Barras", 13},
                                 {"Localização", 11},
                                 {"Estoq.Mínimo", 14, TTextAlignment::Right}});
  return columns;
}

const TColumns& MovementColumns() {
  // The layout addresses these by index: 2 is the quantity, 4 the total, and 6 the movement's
  // number with the note's number beneath it.
  static const TColumns columns({{"Data", 10},
                                 {"Unid.", 5},
                                 {"Quantidade", 14, TTextAlignment::Right},
                                 {"Val.Unitário", 12, TTextAlignment::Right},
                                 {"Total", 14, TTextAlignment::Right},
                                 {"Operação", 14},
                                 {"No./No.Nota", 20}});
  return columns;
}

double LineTop(int line) {
  return 0.5 + line * kLineHeight;
}

// The material's heading, its line and the movements' heading, from `line` on.
std::vector<TElementSpec> MaterialHeading(int line) {
  const TColumns& material = MaterialColumns();
  const TColumns& movement = MovementColumns();
  // Takes up five lines from `line` on, which the height of the header that receives it has to
  // allow for.
  return {material.Heading(LineTop(line)),
          material.Dashes(LineTop(line + 1)),
          material.Field(0, "T04_NomeMaterial", LineTop(line + 2)).Bold(),
          material.Field(1, "T04_NumMaterial", LineTop(line + 2)),
          material.Field(2, "T04_CodBarra", LineTop(line + 2)),
          material.Field(3, "T04_Local", LineTop(line + 2)),
          material.Field(4, "T04_EstqMinimo", LineTop(line + 2)).Quantity(),
          movement.Heading(LineTop(line + 3)),
          movement.Dashes(LineTop(line + 4))};
}

} // namespace

TReportDescription MovementReport(TMovementReportKind kind) {
  const bool byGroup = kind == TMovementReportKind::ByGroup;
  const TColumns& movement = MovementColumns();
  TReportDescription report;
  report.Caption = byGroup ? "Mov. do Material por Grupo" : "Movimentação do Material";
  report.Title =
      byGroup ? "Mov. de Materiais por Grupo no Período de " : "Movimentação de Materiais no Período de ";
  report.TitleWithPeriod = true;
  report.Criteria = {PeriodCriterion(15), CheckBoxCriterion("CheckBox1", "Imprimir observações", false),
                     CheckBoxCriterion("CheckBox2", "Incluir itens desativados", true)};
  if (!byGroup)
    report.Criteria.push_back(CheckBoxCriterion("CheckBox3", "Incluir saldo anterior", false));
  report.Criteria.push_back(MaterialNumberCriterion());
  if (byGroup)
    report.Criteria.push_back(LookupCriterion("frNumGrupo", " Informe o Grupo (opcional) ", "AlteraGrupo"));
  report.FirstFocus = "frNumMaterial";
  report.Statement = MovementStatement(kind);
  report.NotFound = "Movimentação não encontrada para o período solicitado.";

  TLayoutSpec& layout = report.Layout;
  // An exit's qTotal is printed without a sign, so summing it would add exits to entries. By
  // group, the totals therefore sum qTotalReal: an entry of 100 and an exit of 40 print as 100 and
  // 40 and total 60. The other report's statement does not select qTotalReal.
  const char* sumField = byGroup ? "qTotalReal" : "qTotal";
  if (byGroup) {
    TGroupSpec group;
    group.BreakField = "T06_NomeGrupo";
    group.Header.Height = 6;
    group.Header.Elements = {FieldAt("T06_NomeGrupo", 0, 1, 120).Bold()};
    group.Footer.Height = 7;
    group.Footer.Elements = {LabelAt("Total do Grupo:", 0, 1.5, movement.Left(2)),
                             movement.Sum(2, "qQuantidade", 1.5).Quantity(),
                             movement.Sum(4, sumField, 1.5).Value()};
    layout.Groups.push_back(group);
    TGroupSpec material;
    // Breaks on the number, so materials that share a name stay apart; the Order By keeps each
    // one's rows together by putting the number after the name.
    material.BreakField = "T04_NumMaterial";
    material.KeepTogether = true;
    material.Header.Height = 1 + 6 * kLineHeight;
    material.Header.Elements = {LabelAt(std::string(97, '-'), 0, LineTop(0), 186)};
    // The vector returned by the call lives until the loop ends, so its elements can be moved out.
    for (TElementSpec& element : MaterialHeading(1))
      material.Header.Elements.push_back(std::move(element));
    layout.Groups.push_back(material);
  } else {
    TGroupSpec material;
    material.BreakField = "T04_NumMaterial";
    material.Header.Height = 1 + 5 * kLineHeight;
    material.Header.Elements = MaterialHeading(0);
    material.Footer.Height = 7;
    // Only the quantity is totalled per item, and only in this report; by group, the first totals
    // are those of the group's footer.
    material.Footer.Elements = {LabelAt("Total do Item:", 0, 1.5, movement.Left(2)),
                                movement.Sum(2, "qQuantidade", 1.5).Quantity()};
    layout.Groups.push_back(material);
  }
  layout.Detail.Height = 2 * kLineHeight;
  layout.Detail.Elements = {movement.Field(0, "qData"),
                            movement.Field(1, "T04_Unidade"),
                            movement.Field(2, "qQuantidade").Quantity(),
                            movement.Field(3, "qValor").Value(),
                            movement.Field(4, "qTotal").Value(),
                            movement.Field(5, "qOperacao"),
                            movement.Field(6, "qNumLcto"),
                            movement.Field(6, "qNF", kLineHeight)};
  // Starts right below the detail's two lines, the second of which holds the note's number.
  layout.Observations = {"qObs1", "qObs2", 2 * kLineHeight};
  layout.Summary.Height = 8;
  layout.Summary.Elements = {RuleAt(0.5), LabelAt("Total Geral:", 0, 2, movement.Left(2)),
                             movement.Sum(2, "qQuantidade", 2).Quantity()};
  if (byGroup)
    layout.Summary.Elements.push_back(movement.Sum(4, sumField, 2).Value());

  report.OffersExport = true;
  // The group's name is added first so that it becomes the leading column; only the statement by
  // group selects it.
  if (byGroup)
    report.ExportColumns.push_back({"T06_NomeGrupo", "NOMEGRUPO"});
  report.ExportColumns.insert(report.ExportColumns.end(), {{"T04_NomeMaterial", "NOMEMATERIAL"},
                                                           {"T04_NumMaterial", "NUMMATERIAL"},
                                                           {"T04_Unidade", "UNIDADE"},
                                                           {"T04_Local", "LOCAL"},
                                                           {"T04_EstqMinimo", "ESTQMINIMO"},
                                                           {"T04_CodBarra", "CODBARRA"},
                                                           {"qData", "DATA"},
                                                           {"qQuantidade", "QTD"},
                                                           {"qValor", "VALOR"},
                                                           {"qTotal", "TOTAL"},
                                                           {"qOperacao", "OPERACAO"},
                                                           {"qNumLcto", "NUMERO"},
                                                           {"qNF", "NF"},
                                                           {"qObs1", "OBS1"},
                                                           {"qObs2", "OBS2"}});
  return report;
}

} // namespace quendor
